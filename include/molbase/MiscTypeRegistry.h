// The registries of misc atom and residue types on several threads: one lock, and a gate that
// orders the making of new types.
#ifndef MOLBASE_MISCTYPEREGISTRY_H
#define MOLBASE_MISCTYPEREGISTRY_H

#include <mutex>

// Types get their places (and atoms of misc types their order in a residue) in the order the
// types are made. Threads that read files side by side name a gate, passed before each new
// type they make, so that the types come in the order one thread reading the files in turn
// would make them. Finding a type never passes the gate; catalogued names never lock.
class MiscTypeGate {
public:
  virtual ~MiscTypeGate() = default;
  // Returns once the calling thread may make a new type; may throw to abandon the read, and
  // nothing is made then.
  virtual void Pass() = 0;
};

// Names the calling thread's gate (null: none, the default of every thread); returns the one
// it replaces.
MiscTypeGate* SetMiscTypeGate(MiscTypeGate* gate);

namespace molbase_detail {
// Held around every reading and writing of gMiscAtomString, gMiscResidueString and the misc
// places; recursive, as a misc type registers itself while it is made under it.
std::recursive_mutex& MiscTypeMutex();
// The calling thread's gate, null for none.
MiscTypeGate* CurrentMiscTypeGate();

// The registered type found by find, else one made by make after the calling thread's gate.
template <class Find, class Make> auto FindOrMakeMiscType(Find find, Make make) -> decltype(find())
{
  if (MiscTypeGate* gate = CurrentMiscTypeGate()) {
    {
      std::lock_guard<std::recursive_mutex> lock(MiscTypeMutex());
      if (auto found = find())
        return found;
    }
    gate->Pass(); // unlocked: the threads it waits for make their types meanwhile
  }
  std::lock_guard<std::recursive_mutex> lock(MiscTypeMutex());
  if (auto found = find())
    return found;
  return make();
}
} // namespace molbase_detail

#endif
