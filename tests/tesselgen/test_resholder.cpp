// The residue holder: filling it from a sequence through the set cache, its records, and the
// models and PDB records made of placed-residue sets.
#include "GenFixtures.h"
#include "tesseldb/CDatabase.h"
#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/CSetCache.h"

#include "molbase/CException.h"
#include "molbase/ResidueType.h"

namespace {
// A database holding the template conformation of each RNA nucleotide (G1, C2, A5, U6 of
// 1EHZ under the template file names) and a decoy of each from another file.
class SequenceTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    AddConfo(1, "CGXIX.pdb.gz");
    AddConfo(2, "CGXIX.pdb.gz");
    AddConfo(5, "AUXX.pdb.gz");
    AddConfo(6, "AUXX.pdb.gz");
    for (int n : {1, 2, 5, 6})
      AddConfo(n, "1EHZ.pdb");
  }
  void AddConfo(int number, const char* file)
  {
    CResL* label = new CResL;
    label->SetFileName(getMiscProperty(file));
    label->SetResidue(TrnaResidue(number));
    db.confos.push_back(label);
  }
  std::string Error(bool dna, const char* letters)
  {
    try {
      holder.AddSequence(db, cache, dna, 1, letters, 'A');
    } catch (CLibException& e) {
      std::ostringstream os;
      os << e;
      return os.str();
    }
    return "";
  }

  CDatabase db;
  CSetCache cache;
  CResHolder holder;
};

TEST_F(SequenceTest, OneTemplateCopyPerLetterNumberedOnTheChain)
{
  holder.AddSequence(db, cache, false, 1, "ACGU", 'A');
  ASSERT_EQ(holder.size(), 4u);
  const t_Residue* types[] = {r_rA, r_rC, r_rG, r_rU};
  const int sources[] = {5, 2, 1, 6};
  int k = 0;
  for (const AbstractResidue& r : holder) {
    EXPECT_EQ(Text(r), "A" + std::to_string(k + 1));
    EXPECT_EQ(r.GetType(), types[k]);
    // The coordinates are those of the template, not of the decoy.
    const AbstractResidue& source = TrnaResidue(sources[k]);
    EXPECT_EQ(r.res(a_C1p)->x, source.res(a_C1p)->x);
    ++k;
  }
  // Numbers follow the first number, on the statement's chain.
  holder.AddSequence(db, cache, false, 10, "G", 'B');
  EXPECT_EQ(Text(*holder.back()), "B10");
}

TEST_F(SequenceTest, LettersThatNameNoNucleotideOfTheKindAreRefused)
{
  struct Case {
    bool dna;
    const char* letters;
    const char* message;
    std::size_t kept;
  } cases[] = {
      {false, "T", "Residue type 'T' unknown in RNA.", 0},
      {true, "U", "Residue type 'U' unknown in DNA.", 0},
      {false, "Z", "Unknown residue type Z.", 0},
      {false, "GCT", "Residue type 'T' unknown in RNA.", 2},
  };
  for (const Case& c : cases) {
    holder.clear();
    EXPECT_EQ(Error(c.dna, c.letters), c.message) << c.letters;
    EXPECT_EQ(holder.size(), c.kept) << c.letters;
  }
}

TEST_F(SequenceTest, MissingOrSeveralTemplatesAreReported)
{
  MessageCapture messages(2);
  // No DNA template at all: a warning, then the error.
  EXPECT_EQ(Error(true, "A"),
            "Init set size = 0.\nNo template of A: the templates are the residues of the database "
            "files CGXIX.pdb.gz (C, G) and AUXX.pdb.gz (A, U), and AUXX.pdb.gz holds no DNA A; "
            "add it under that name: add_pdb ( \"AUXX.pdb.gz\" ) with its folder in "
            "TESSEL_PDB_DIR.");
  EXPECT_NE(messages.Text().find(": Strange, init set with size= 0\n"), std::string::npos);
  EXPECT_EQ(messages.Text().rfind("tessel:src/CResHolder.cpp:", 0), 0u);
  // The template file added under another name: the message names that one too.
  CDatabase elsewhere;
  CResL* label = new CResL;
  label->SetFileName(getMiscProperty("pdb/CGXIX.pdb.gz"));
  label->SetResidue(TrnaResidue(1));
  elsewhere.confos.push_back(label);
  holder.clear();
  try {
    holder.AddSequence(elsewhere, cache, false, 1, "G", 'A');
    ADD_FAILURE() << "no error";
  } catch (CLibException& e) {
    std::ostringstream os;
    os << e;
    EXPECT_EQ(os.str(), "Init set size = 0.\nNo template of G: the templates are the residues of "
                        "the database files CGXIX.pdb.gz (C, G) and AUXX.pdb.gz (A, U), and "
                        "CGXIX.pdb.gz holds no RNA G; add it under that name: add_pdb ( "
                        "\"CGXIX.pdb.gz\" ) with its folder in TESSEL_PDB_DIR. The database holds "
                        "pdb/CGXIX.pdb.gz, which is not that name.");
  }
  // Two templates: a warning, and the first is taken.
  AddConfo(3, "CGXIX.pdb.gz");
  holder.clear();
  CSetCache fresh;
  holder.AddSequence(db, fresh, false, 1, "G", 'A');
  EXPECT_NE(messages.Text().find(": Strange, init set with size= 2\n"), std::string::npos);
  ASSERT_EQ(holder.size(), 1u);
  EXPECT_EQ(holder.front()->res(a_C1p)->x, TrnaResidue(1).res(a_C1p)->x);
}

TEST_F(SequenceTest, EmptySequenceAsksNothing)
{
  holder.AddSequence(db, cache, false, 1, "", 'A');
  EXPECT_TRUE(holder.empty());
  EXPECT_EQ(cache.GetResCount(), 0u);
}

class HolderTest : public ::testing::Test {
protected:
  LabelKeeper labels;
  CResHolder holder;
};

TEST_F(HolderTest, AddResidueRenumbersAValidatedCopy)
{
  // A residue read without its hydrogens gets them back from validation.
  std::unique_ptr<AbstractResidue> bare(TrnaResidue(5).clone());
  bare->erase(a_H1p);
  ASSERT_FALSE(bare->exists(a_H1p));
  CResL label;
  label.SetResidue(*bare);
  holder.AddResidue(label, 40, 'C');
  const AbstractResidue& r = *holder.front();
  EXPECT_EQ(Text(r), "C40");
  EXPECT_TRUE(r.exists(a_H1p));
  // The label keeps its own residue.
  EXPECT_EQ(Text(label.GetResidue()), "A5");
}

TEST_F(HolderTest, FindResiduesOfAnotherModelByIdentifier)
{
  FillFromTrna(holder, labels, {1, 2, 3});
  CResHolder other;
  FillFromTrna(other, labels, {2, 9});
  std::vector<Model::model_iterator> found =
      holder.FindResidues(ResidueSet{At(other, 2), At(other, 9)});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(found[0] == At(holder, 2));
  EXPECT_TRUE(found[1] == holder.end());
}

TEST_F(HolderTest, RecordReadBackAppendsAndValidates)
{
  FillFromTrna(holder, labels, {2, 3});
  std::string bytes = Encoded([&](oBinstream& os) { os << holder; });
  CResHolder copy;
  FillFromTrna(copy, labels, {9});
  std::stringbuf sb(bytes);
  iBinstream in(&sb);
  copy.Read(in);
  ASSERT_EQ(copy.size(), 3u);
  EXPECT_EQ(Ids(ResidueSet{At(copy, 9), At(copy, 3), At(copy, 2)}), "A2 A3 A9");
  EXPECT_NEAR(At(copy, 2)->res(a_C1p)->x, At(holder, 2)->res(a_C1p)->x, 1e-3);
  EXPECT_TRUE(At(copy, 2)->exists(a_H1p));

  // A truncated record adds nothing.
  for (std::size_t cut : {std::size_t(2), bytes.size() / 2, bytes.size() - 1}) {
    std::stringbuf part(bytes.substr(0, cut));
    iBinstream partIn(&part);
    EXPECT_THROW(copy.Read(partIn), CLibException) << cut;
    EXPECT_EQ(copy.size(), 3u);
  }
}

TEST_F(HolderTest, ModelsOfPlacedResiduesAreCopiesInIdentifierOrder)
{
  FillFromTrna(holder, labels, {3, 1, 2});
  ResidueSet set{At(holder, 3), At(holder, 1)};
  Model m = MakeModel(set);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(Text(*m.front()), "A1");
  EXPECT_EQ(Text(*m.back()), "A3");
  float before = At(holder, 1)->res(a_C1p)->x;
  m.front()->Transform(CTransfo(1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0));
  EXPECT_EQ(At(holder, 1)->res(a_C1p)->x, before);

  // The binary set form is a model record.
  std::string bytes = Encoded([&](oBinstream& os) { os << set; });
  std::stringbuf sb(bytes);
  iBinstream in(&sb);
  Model back;
  in >> back;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(Text(*back.back()), "A3");
  EXPECT_EQ(Encoded([&](oBinstream& os) { os << ResidueSet(); }), std::string(4, '\0'));
}

// The record names of a PDB text, one letter per residue start and "T" per TER.
std::string Layout(const std::string& pdb)
{
  std::istringstream in(pdb);
  std::string line, layout, last;
  while (std::getline(in, line)) {
    if (line.rfind("TER", 0) == 0) {
      layout += "T";
      last.clear();
    } else if (line.rfind("ATOM", 0) == 0) {
      std::string residue = line.substr(21, 6);
      if (residue != last)
        layout += line[21];
      last = residue;
    } else {
      layout += "?";
    }
  }
  return layout;
}

TEST_F(HolderTest, PdbRecordsOfASetEndEachChainWithTer)
{
  FillFromTrna(holder, labels, {1, 2});
  holder.AddResidue(*labels.Res(TrnaResidue(3)), 1, 'B');
  struct Case {
    ResidueSet set;
    const char* layout;
  } cases[] = {
      {ResidueSet{At(holder, 1), At(holder, 2), At(holder, 1, 'B')}, "AATBT"},
      {ResidueSet{At(holder, 2)}, "AT"},
      {ResidueSet{}, ""},
  };
  for (const Case& c : cases) {
    std::stringbuf sb;
    oPdbstream out(&sb);
    out << c.set;
    EXPECT_EQ(Layout(sb.str()), c.layout);
  }
  // The holder itself: the model, then the CONECT records of its O3'-P links.
  std::stringbuf sb;
  oPdbstream out(&sb);
  out << holder;
  EXPECT_NE(sb.str().find("\nCONECT"), std::string::npos);
}
} // namespace
