// The misc type registries on several threads: one type per name whoever asks first, the
// gate passed only before a type is made, and a gate that refuses makes nothing. Messages
// go to each thread's own stream.
#include "molbase/AtomType.h"
#include "molbase/Messagestream.h"
#include "molbase/MiscTypeRegistry.h"
#include "molbase/ResidueType.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(MiscTypeRegistry, ThreadsAskingTogetherShareOneTypePerName)
{
  const int kThreads = 8, kNames = 40;
  std::vector<std::vector<t_Residue*>> residues(kThreads);
  std::vector<std::vector<t_Atom*>> atoms(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < kNames; ++k) {
        // Each thread walks the names from another start, so that every name is asked for
        // first by several threads at once.
        const int name = (k + t * 5) % kNames;
        residues[t].push_back(GetMiscResidueType(("Z" + std::to_string(name)).c_str()));
        const std::string atom = "QZ" + std::to_string(name);
        atoms[t].push_back(GetMiscAtomType(atom.c_str(), atom.c_str()));
      }
    });
  for (std::thread& t : threads)
    t.join();
  std::set<unsigned> residuePlaces, atomPlaces;
  for (int k = 0; k < kNames; ++k) {
    t_Residue* r = GetMiscResidueType(("Z" + std::to_string(k)).c_str());
    const std::string atom = "QZ" + std::to_string(k);
    t_Atom* a = GetMiscAtomType(atom.c_str(), atom.c_str());
    residuePlaces.insert(r->getPlace());
    atomPlaces.insert(a->getPlace());
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(residues[t][std::size_t((k - t * 5 + 5 * kNames) % kNames)], r) << k;
      EXPECT_EQ(atoms[t][std::size_t((k - t * 5 + 5 * kNames) % kNames)], a) << k;
    }
  }
  // Every type made has a place of its own.
  EXPECT_EQ(residuePlaces.size(), std::size_t(kNames));
  EXPECT_EQ(atomPlaces.size(), std::size_t(kNames));
}

struct CountingGate : MiscTypeGate {
  int passed = 0;
  bool refuse = false;
  void Pass() override
  {
    ++passed;
    if (refuse)
      throw std::string("refused");
  }
};

TEST(MiscTypeRegistry, TheGateComesBeforeEveryNewTypeOnly)
{
  CountingGate gate;
  MiscTypeGate* saved = SetMiscTypeGate(&gate);
  t_Atom* made = GetMiscAtomType("QGATE1", "QGATE1");
  EXPECT_EQ(gate.passed, 1);
  EXPECT_EQ(GetMiscAtomType("QGATE1", "QGATE1"), made);
  EXPECT_EQ(gate.passed, 1); // found: the gate is not asked again

  gate.refuse = true;
  EXPECT_THROW(GetMiscResidueType("QGR"), std::string);
  EXPECT_EQ(gMiscResidueString.count("QGR"), 0u);
  // Another thread has no gate.
  t_Residue* elsewhere = nullptr;
  std::thread([&] { elsewhere = GetMiscResidueType("QGR"); }).join();
  ASSERT_NE(elsewhere, nullptr);
  EXPECT_EQ(GetMiscResidueType("QGR"), elsewhere); // found: the refusing gate is not asked
  EXPECT_EQ(SetMiscTypeGate(saved), &gate);
}

TEST(MessageStream, EachThreadWritesToItsOwnStream)
{
  std::stringbuf mine;
  Messagestream stream(&mine);
  Messagestream* saved = gOut;
  gOut = &stream;
  Messagestream* seen = nullptr;
  std::thread([&] { seen = gOut; }).join();
  gOut->setLevel(2) << "here";
  gOut = saved;
  EXPECT_EQ(seen, &out);
  EXPECT_EQ(mine.str(), "here");
}

} // namespace
