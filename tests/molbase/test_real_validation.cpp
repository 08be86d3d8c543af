// Real entries through reading and validation: how many nucleotides each model holds before and
// after, which are removed and why, and what becomes of the residues the catalogue lacks.
#include "ResidueTestUtil.h"

#include "molbase/Model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {
struct Entry {
  const char* file;
  unsigned models;
  unsigned nucleotides; // catalogued nucleotides read, in every model
  unsigned kept;        // nucleotides left after validation, in every model
  // The residues validation removes although their name is catalogued, with the verdict.
  std::vector<std::string> demoted;
  // The uncatalogued residue names of the first model, in file order, once each.
  std::vector<std::string> uncatalogued;
};

void PrintTo(const Entry& e, std::ostream* os)
{
  *os << e.file;
}

// Counted by hand from the files: the 5' nucleotide of 1RAW and of the 1EXD chain has no
// phosphate, which every nucleotide set requires; 1EHZ holds its 14 modified nucleotides as
// HETATM records with their own names. Uncatalogued names keep their blanks (" MG").
const Entry kEntries[] = {
    {"1EHZ.pdb",
     1,
     62,
     62,
     {},
     {"2MG", "H2U", "M2G", "OMC", "OMG", "YYG", "PSU", "5MC", "7MG", "5MU", "1MA", " MG", " MN",
      "HOH"}},
    {"1L3D.pdb", 1, 27, 27, {}, {"GTP", "HOH"}},
    {"1RAW.pdb", 10, 36, 35, {"i A1"}, {"AMP"}},
    {"1exd_B_oldnames.pdb", 1, 75, 74, {"i B1"}, {}},
};

unsigned nucleotides(const Model& m)
{
  unsigned n = 0;
  for (const AbstractResidue& r : m)
    n += r.GetType() && r.GetType()->is_NucleicAcid();
  return n;
}

class RealValidation : public ::testing::TestWithParam<Entry> {};
} // namespace

TEST_P(RealValidation, NucleotidesReadAndKept)
{
  const Entry& e = GetParam();
  const std::string path = std::string(TEST_DATA_DIR) + "/pdb/" + e.file;
  izfPdbstream in(path.c_str());
  ASSERT_TRUE(in.good());
  Molecule molecule;
  {
    CaptureGOut quiet;
    in >> molecule;
  }
  ASSERT_EQ(molecule.size(), e.models);
  bool first = true;
  for (Model* m : molecule) {
    ASSERT_EQ(nucleotides(*m), e.nucleotides);
    std::vector<std::string> names, verdicts;
    std::vector<std::string> ids;
    for (const AbstractResidue& r : *m) {
      ids.push_back((const char*)(const CResId&)r);
      std::string name = (const char*)*r.GetType();
      if (r.GetType()->is_Misc() && (names.empty() || names.back() != name))
        names.push_back(name);
    }

    CaptureGOut capture;
    gOut->setThreshold(3);
    m->validate();
    gOut->setThreshold(2);
    const std::string trace = capture.take();
    // Nothing but the trace: no residue misses a critical atom of its base.
    ASSERT_EQ(trace.size(), ids.size()) << trace;
    for (std::size_t i = 0; i < trace.size(); ++i)
      if (trace[i] == 'i')
        verdicts.push_back("i " + ids[i]);
    EXPECT_EQ(verdicts, e.demoted);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), 'n'), long(e.kept));
    EXPECT_EQ(m->size(), e.kept);
    EXPECT_EQ(nucleotides(*m), e.kept);
    if (first) {
      // Uncatalogued names are validated as such ("m") and leave the model.
      std::vector<std::string> distinct;
      for (const std::string& n : names)
        if (std::find(distinct.begin(), distinct.end(), n) == distinct.end())
          distinct.push_back(n);
      EXPECT_EQ(distinct, e.uncatalogued);
      EXPECT_EQ(std::count(trace.begin(), trace.end(), 'm'),
                long(ids.size() - e.kept - e.demoted.size()));
    }
    first = false;
    // Every nucleotide left carries its computed hydrogens and lone pairs.
    for (const AbstractResidue& r : *m) {
      EXPECT_TRUE(r.exists(a_H1p) && r.exists(a_HO3p)) << (const char*)(const CResId&)r;
      EXPECT_TRUE(r.exists(a_LP3) || r.exists(a_1LP4)) << (const char*)(const CResId&)r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RealValidation, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

namespace {
// The modified nucleotides of a chain, by identifier: linked to a neighbour by O3'-P. The GTP
// that starts the 1L3D transcript is one; the AMP bound by the 1RAW aptamer is a ligand.
struct ChainModified {
  const char* file;
  std::vector<std::string> ids;
};

const ChainModified kChainModified[] = {
    {"1EHZ.pdb",
     {"A10", "A16", "A17", "A26", "A32", "A34", "A37", "A39", "A40", "A46", "A49", "A54", "A55",
      "A58"}},
    {"1L3D.pdb", {"A1"}},
    {"1RAW.pdb", {}},
    {"1exd_B_oldnames.pdb", {}},
};

void PrintTo(const ChainModified& c, std::ostream* os)
{
  *os << c.file;
}

class ChainModifiedNucleotides : public ::testing::TestWithParam<ChainModified> {};
} // namespace

TEST_P(ChainModifiedNucleotides, AreFoundAndKeptThroughValidation)
{
  const ChainModified& c = GetParam();
  const std::string path = std::string(TEST_DATA_DIR) + "/pdb/" + c.file;
  izfPdbstream in(path.c_str());
  ASSERT_TRUE(in.good());
  Model model;
  CaptureGOut quiet;
  in >> model;
  const std::set<const AbstractResidue*> found = model.chainModifiedNucleotides();
  std::vector<std::string> ids;
  for (const AbstractResidue& r : model)
    if (found.count(&r))
      ids.push_back((const char*)(const CResId&)r);
  EXPECT_EQ(ids, c.ids);

  // Kept beside the catalogued residues that validation keeps, in their places.
  Model plain(model);
  plain.validate();
  model.validate(found);
  EXPECT_EQ(model.size(), plain.size() + c.ids.size());
  std::vector<std::string> kept;
  for (const AbstractResidue& r : model)
    if (r.GetType()->is_Misc())
      kept.push_back((const char*)(const CResId&)r);
  EXPECT_EQ(kept, c.ids);
}

INSTANTIATE_TEST_SUITE_P(Files, ChainModifiedNucleotides, ::testing::ValuesIn(kChainModified),
                         [](const ::testing::TestParamInfo<ChainModified>& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });
