// The residue-type lattice: t_Residue, the catalogued rt_ classes and their r_ singletons, rt_Misc.
#ifndef MOLBASE_RESIDUETYPE_H
#define MOLBASE_RESIDUETYPE_H

#include <cstring>
#include <map>
#include <ostream>

class iBinstream;
class oBinstream;

// Byte-wise order of NUL-terminated texts, bytes taken as unsigned; a text orders before
// every longer text that it begins.
struct less_string {
  bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// A residue type. Every catalogued class has exactly one object, made by MolBaseInit and
// reached through its r_ singleton; types are compared by pointer and never copied or freed.
// Each type carries its place in the order of making: the 40 catalogued types hold 1 to 40
// in the order of the catalogue, misc types follow in the order in which they are made.
class t_Residue {
public:
  virtual ~t_Residue();

  virtual operator const char*() const;
  virtual const char* getPDBRep() const = 0;
  virtual char getOneLetterRep() const = 0;

  // clang-format off
  virtual bool is_Misc() const { return false; }
#define RESIDUE_TYPE(id, bases, name, pdb, oneLetter, code) virtual bool is_##id() const { return false; }
#include "molbase/ResidueCatalogue.def"
#undef RESIDUE_TYPE

  // Whether this type is t's class or derives from it (t must not be null).
  bool is(const t_Residue* t) const { return t->describe(this); }
  // Whether x is of this type's class or derives from it; false for null.
  virtual bool describe(const t_Residue* x) const { return x != nullptr; }
  // clang-format on

  virtual oBinstream& Binoutput(oBinstream& os) const;

  // clang-format off
  unsigned getPlace() const { return mPlace; }
  // clang-format on

  t_Residue(const t_Residue&) = delete;
  t_Residue& operator=(const t_Residue&) = delete;

protected:
  explicit t_Residue(unsigned place) : mPlace(place) {}

private:
  unsigned mPlace;
};

// Orders residue types by their making, never by address.
struct less_residue_type {
  bool operator()(const t_Residue* a, const t_Residue* b) const
  {
    return a->getPlace() < b->getPlace();
  }
};

#define MOLBASE_RT_UNPAREN(...) __VA_ARGS__
#define RESIDUE_TYPE(id, bases, name, pdb, oneLetter, code)                                        \
  class rt_##id : MOLBASE_RT_UNPAREN bases {                                                       \
  public:                                                                                          \
    rt_##id();                                                                                     \
    ~rt_##id() override;                                                                           \
    operator const char*() const override;                                                         \
    const char* getPDBRep() const override;                                                        \
    char getOneLetterRep() const override;                                                         \
    bool is_##id() const override { return true; }                                                 \
    bool describe(const t_Residue* x) const override;                                              \
    oBinstream& Binoutput(oBinstream& os) const override;                                          \
  };
#include "molbase/ResidueCatalogue.def"
#undef RESIDUE_TYPE
#undef MOLBASE_RT_UNPAREN

// A residue type for a name outside the catalogue: one per name, made on demand and kept in
// gMiscResidueString. Its name is also its PDB name; it is a kind of every other misc type.
class rt_Misc : public virtual t_Residue {
public:
  static constexpr int kCode = 22;
  static constexpr unsigned kNameMax = 3;

  rt_Misc();
  // Takes the first three characters of name (not null) and registers the new type under
  // them, replacing a type registered there before.
  explicit rt_Misc(const char* name);
  // A copy is not registered.
  rt_Misc(const rt_Misc& other);
  rt_Misc& operator=(const rt_Misc& other);
  ~rt_Misc() override;

  operator const char*() const override { return mName; }
  const char* getPDBRep() const override { return mName; }
  char getOneLetterRep() const override { return 'X'; }
  bool is_Misc() const override { return true; }
  bool describe(const t_Residue* x) const override;
  oBinstream& Binoutput(oBinstream& os) const override;

private:
  char mName[kNameMax + 1];
};

// The registry of misc residue types, by name. It lives to the end of the process, and so do
// the types it holds.
typedef std::map<const char*, t_Residue*, less_string> MiscResidueMap;
extern MiscResidueMap& gMiscResidueString;

// The type for an uncatalogued name: the one registered under its first three characters,
// else a new misc type (which registers itself under them). One type per name, however often
// it is asked for.
t_Residue* GetMiscResidueType(const char* name);

// The 40 singletons: null until MolBaseInit.
#define RESIDUE_TYPE(id, bases, name, pdb, oneLetter, code) extern t_Residue* r_##id;
#include "molbase/ResidueCatalogue.def"
#undef RESIDUE_TYPE

// Makes the 40 singletons in their order; called by MolBaseInit.
void MakeResidueTypes();

// The singleton of a catalogued code (2 to 21, 23 to 42), else null.
t_Residue* ResidueTypeOfCode(int code);

// Writes the type's code (and a misc type's name); the type must not be null.
oBinstream& operator<<(oBinstream& os, const t_Residue* t);
// Reads a type: a catalogued code gives its singleton, 22 and a name the misc type of that
// name, any other code null. A stored name of more than 255 characters fails the stream.
iBinstream& operator>>(iBinstream& is, t_Residue*& t);
// The type's name, nothing else; the type must not be null.
std::ostream& operator<<(std::ostream& os, const t_Residue* t);

#endif
