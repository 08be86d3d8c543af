// Models and molecules: PDB and binary forms, TER and CONECT records, search, filters,
// validation and the removal of clashing residues.
#include "NucleotideFixtures.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/Model.h"
#include "molbase/Pdbstream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Adenine 9 of the tRNA under another identifier.
CResidue* adenine(int number, char chain = 'A')
{
  // The copy lives on the heap and the caller owns it. Most tests pass that ownership straight on
  // to a Model with push_back; one that keeps the pointer has to delete it.
  return new CResidue(r_rA, atomsOf(tRNAResidue(kAdenine)), CResId(number, chain));
}

// The ATOM lines of a residue's atoms, as a file would hold them.
std::string atomLines(const AbstractResidue& r, const char* name, int number,
                      std::initializer_list<t_Atom*> without = {}, const char* record = "ATOM  ")
{
  // Pseudo-atoms are skipped because a coordinate file has no line for them. Types listed in
  // without are dropped as well, which is how an incomplete residue is made.
  std::string text;
  for (const CAtom& a : atomsOf(r, without))
    if (!a.GetType()->is_Pseudo())
      text +=
          atomLine(a.GetType()->getPDBRep(), name, 'A', number, a.x, a.y, a.z, ' ', record) + "\n";
  return text;
}

// With conect set, the CONECT records follow the coordinates in the same buffer, from the same
// stream that has just numbered the atoms.
std::string written(const Model& m, bool conect = false)
{
  std::stringbuf buf;
  oPdbstream out(&buf);
  out << m;
  if (conect)
    out.putconect(m);
  return buf.str();
}

// The record names of the text, runs of ATOM lines counted: "ATOM*44 TER".
std::string records(const std::string& text)
{
  // Only ATOM lines are gathered into runs; another record, HETATM included, appears under its own
  // name. A run is put out when a different record ends it, so the order of the records is kept.
  std::istringstream in(text);
  std::string out, last;
  int run = 0;
  auto flush = [&] {
    if (run)
      out += (out.empty() ? "" : " ") + std::string("ATOM*") + std::to_string(run);
    run = 0;
  };
  for (std::string line; std::getline(in, line);) {
    // The record name fills the first six columns and is padded with blanks, so "TER   " and "TER"
    // both come out as TER. The min keeps a shorter line in range.
    std::string name = line.substr(0, std::min<std::size_t>(6, line.size()));
    while (!name.empty() && name.back() == ' ')
      name.pop_back();
    if (name == "ATOM") {
      ++run;
      continue;
    }
    flush();
    out += (out.empty() ? "" : " ") + name;
  }
  // Text that ends in ATOM lines has no later record to end the run, so the last count is put out
  // here.
  flush();
  return out;
}

// A single read into a fresh Model. Text holding several models would need further reads from the
// same stream.
Model readModel(const std::string& text)
{
  std::stringbuf buf(text);
  iPdbstream in(&buf);
  Model m;
  in >> m;
  return m;
}

// Backbone atoms only. dx moves the whole residue along x, so two residues with the same number
// can be told apart by their coordinates.
std::string gly(int number, float dx = 0)
{
  return atomLine(" N  ", "GLY", 'A', number, 1.0f + dx, 2.0f, 3.0f) + "\n" +
         atomLine(" CA ", "GLY", 'A', number, 2.4f + dx, 2.2f, 3.1f) + "\n" +
         atomLine(" C  ", "GLY", 'A', number, 3.0f + dx, 3.5f, 2.6f) + "\n" +
         atomLine(" O  ", "GLY", 'A', number, 2.4f + dx, 4.5f, 2.3f) + "\n";
}
} // namespace

TEST(ModelPdb, ChainsEndWithTER)
{
  // Each adenine writes 22 atoms. A1 and A2 take serials 1 to 44 and their TER takes 45, so B3
  // runs from 46 to 67 and the second TER gets 68. The TER repeats the name, chain and number of
  // the last residue of its chain.
  Model m;
  m.push_back(adenine(1));
  m.push_back(adenine(2));
  m.push_back(adenine(3, 'B'));
  std::string text = written(m);
  EXPECT_EQ(records(text), "ATOM*44 TER ATOM*22 TER");
  EXPECT_NE(text.find("\nTER      45        A A   2 \n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nTER      68        A B   3 \n"), std::string::npos) << text;
  Model one;
  one.push_back(adenine(1));
  EXPECT_EQ(records(written(one)), "ATOM*22 TER");
  // Without residues there is no chain to end, so not even a TER may be written.
  EXPECT_EQ(written(Model()), "");
}

TEST(ModelPdb, ConectLinksConsecutiveResiduesOfAChain)
{
  Model m;
  m.push_back(adenine(1));
  m.push_back(adenine(2));
  m.push_back(adenine(4));
  m.push_back(adenine(5, 'B'));
  // B6 follows B5 in number and chain, so the missing phosphorus is the one thing that keeps this
  // pair from being linked.
  CResidue* noPhosphate = new CResidue(r_rA, atomsOf(tRNAResidue(kAdenine), {a_P}), CResId(6, 'B'));
  m.push_back(noPhosphate);
  std::string text = written(m, true);
  // O3' is the ninth atom written of a residue, P the twelfth; residue 2 starts at serial 23.
  // A4 follows A2 with a gap, B5 starts a chain, B6 has no P: one record.
  std::string conect = text.substr(text.find("CONECT"));
  // P of residue 2 has serial 22 + 12 = 34, and serials are right-aligned in five columns. As the
  // text runs from the first CONECT to the end, the equality also shows that no second record
  // follows.
  EXPECT_EQ(conect, "CONECT    9   34\n");
}

TEST(ModelPdb, TwoModelsReadOneAfterTheOtherAndWrittenBackNumbered)
{
  const std::string file = "MODEL        1\n" + gly(1) + gly(2) + "ENDMDL\nMODEL        2\n" +
                           gly(1, 10) + "ENDMDL\nEND   \n";
  std::stringbuf buf(file);
  iPdbstream in(&buf);
  // Each read stops at the end of its own model, so the next one starts with the following MODEL
  // record. The third finds nothing but END and leaves its model empty.
  Model first, second, third;
  in >> first >> second >> third;
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_TRUE(third.empty());
  // N of gly stands at x = 1, and the second model was shifted by 10, hence 11.
  EXPECT_NEAR(second[0].res(a_N)->x, 11.0f, 1e-5);
  EXPECT_EQ(first[1].GetType(), r_GLY);

  std::stringbuf again(file);
  iPdbstream in2(&again);
  Molecule molecule;
  // Reading a molecule replaces its properties as well as its models, so a value set beforehand
  // must be gone.
  molecule.setProperty("name", "stale");
  in2 >> molecule;
  // Unlike the single reads above, one read of a Molecule takes in the models up to the end, and
  // the END record adds no empty third one.
  ASSERT_EQ(molecule.size(), 2u);
  EXPECT_EQ(molecule.getProperty("name"), nullptr);
  std::stringbuf out;
  oPdbstream pdb(&out);
  pdb << molecule;
  EXPECT_EQ(records(out.str()), "MODEL ATOM*8 TER ENDMDL MODEL ATOM*4 TER ENDMDL");
  EXPECT_EQ(out.str().substr(0, 15), "MODEL        1\n");
  EXPECT_NE(out.str().find("\nMODEL        2\n"), std::string::npos);

  // One model: no MODEL records.
  Molecule single;
  single.push_back(new Model(first));
  std::stringbuf one;
  oPdbstream pdb1(&one);
  pdb1 << single;
  EXPECT_EQ(records(one.str()), "ATOM*8 TER");
  std::stringbuf none;
  oPdbstream pdb0(&none);
  pdb0 << Molecule();
  EXPECT_EQ(none.str(), "");
}

TEST(ModelPdb, ReadingReplacesTheResidues)
{
  // Text input replaces what the model held: A1 and A2 give way to A7. Binary input, in the round
  // trip below, adds to it instead.
  Model m = readModel(gly(1) + gly(2));
  ASSERT_EQ(m.size(), 2u);
  std::stringbuf buf(gly(7));
  iPdbstream in(&buf);
  in >> m;
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(((const CResId&)m[0]).GetResNo(), 7);
}

TEST(ModelBinary, RoundTripKeepsResiduesInOrder)
{
  // The identifiers are deliberately out of order, so a reader or writer that sorted them would be
  // noticed.
  Model m;
  m.push_back(adenine(3));
  m.push_back(adenine(1, 'B'));
  m.push_back(adenine(12));
  std::stringbuf buf;
  oBinstream out(&buf);
  out << m;
  iBinstream in(&buf);
  Model back;
  // A99 is there before the read and must stay in front: the binary form appends, giving 1 + 3 = 4
  // residues.
  back.push_back(adenine(99));
  in >> back;
  EXPECT_TRUE(in.good());
  ASSERT_EQ(back.size(), 4u);
  const char* ids[] = {"A99", "A3", "B1", "A12"};
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_STREQ((const char*)(const CResId&)back[i], ids[i]);
    EXPECT_EQ(back[i].GetType(), r_rA);
  }
  // Residue i of the source is at i + 1 in back, behind A99. The atoms compared include the
  // pseudo-atom a_PSY, which the PDB form leaves out.
  for (unsigned i = 0; i < 3; ++i)
    for (t_Atom* t : {a_P, a_C1p, a_N6, a_PSY})
      EXPECT_NEAR(*back[i + 1].res(t) | *m[i].res(t), 0, 1e-4);

  // The model's factory makes what it reads.
  std::stringbuf again;
  oBinstream out2(&again);
  out2 << m;
  iBinstream in2(&again);
  // The factory given to the constructor is replaced before the read, so the residues must come
  // from the second one. A copy of the model must carry a factory of that same kind.
  Model other(new CResidueFM);
  other.setResidueFM(new ResidueFM);
  in2 >> other;
  ASSERT_EQ(other.size(), 3u);
  EXPECT_NE(dynamic_cast<Residue*>(&other[0]), nullptr);
  EXPECT_NE(dynamic_cast<ResidueFM*>(Model(other).getResidueFM()), nullptr);
}

TEST(ModelBinary, AHostileCountReadsWhatIsThere)
{
  std::stringbuf buf;
  oBinstream out(&buf);
  // The count is written by hand in front of a single residue. The read has to go by the bytes
  // that arrive: it keeps the one whole residue and ends with the stream failed, without needing
  // room for two thousand million.
  out << 2000000000;
  // This residue is written directly and goes into no model, so it needs an owner here.
  std::unique_ptr<CResidue> one(adenine(1));
  out << *one;
  iBinstream in(&buf);
  Model m;
  in >> m;
  EXPECT_EQ(m.size(), 1u);
  EXPECT_TRUE(in.fail());
}

// Hands out the bytes it holds, then fails as a connection cut mid-record does: by throwing.
class CutConnection : public std::stringbuf {
public:
  explicit CutConnection(const std::string& bytes) : std::stringbuf(bytes, std::ios::in) {}

protected:
  // The base returns end of file once its bytes are used up, and that is turned into an exception.
  // Bulk reads get here too, since the default xsgetn and uflow refill through underflow.
  int_type underflow() override
  {
    const int_type c = std::stringbuf::underflow();
    if (traits_type::eq_int_type(c, traits_type::eof()))
      throw std::runtime_error("connection reset");
    return c;
  }
};

TEST(ModelBinary, AStreamThatThrowsMidResidueLeaksNothing)
{
  Model whole;
  whole.push_back(adenine(1));
  whole.push_back(adenine(2));
  std::stringbuf buf;
  oBinstream out(&buf);
  out << whole;
  const std::string bytes = buf.str();
  // Cut inside the second residue's atoms, and inside the first one's header.
  for (std::size_t cut : {bytes.size() - 7, std::size_t(9)}) {
    SCOPED_TRACE(cut);
    CutConnection cutOff(bytes.substr(0, cut));
    iBinstream in(&cutOff);
    // Standard input functions catch what a buffer throws and set badbit. They pass the exception
    // on only if badbit is in this mask, so without the line the throw would end inside the
    // stream.
    in.exceptions(std::ios::badbit);
    Model m;
    EXPECT_THROW(in >> m, std::exception);
    // At most the first residue can be complete at either cut. The one being read when the
    // exception came must not turn up in the model.
    EXPECT_LE(m.size(), 1u);
  }
}

TEST(ModelFind, ByIdentifierAndByResidueAndAtomText)
{
  // Text lookups accept repeated, leading and trailing colons, and * for a prime. A third part, an
  // overlong atom name, a residue not in the model or an atom the residue lacks, such as H8 here,
  // gives a default-constructed iterator.
  Model m;
  m.push_back(adenine(9));
  m.push_back(adenine(10));
  EXPECT_EQ(m.find(CResId(10, 'A')) - m.begin(), 1);
  EXPECT_TRUE(m.find(CResId(10, 'B')) == m.end());
  const struct {
    const char* text;
    t_Atom** type; // null: no atom
  } cases[] = {
      {"A9:O3'", &a_O3p},        {"A10:O3*", &a_O3p},   {"A9::C1'", &a_C1p}, {":A9:N6:", &a_N6},
      {"A9", nullptr},           {"A9:O3':P", nullptr}, {"B9:O3'", nullptr}, {"A9:H8", nullptr},
      {"A9:C1'C1'C1'", nullptr}, {"", nullptr},         {"::", nullptr},
  };
  const Model& cm = m;
  for (const auto& c : cases) {
    // The const and the plain overload are run on the same text, so that the two cannot drift
    // apart.
    AbstractResidue::ResidueIterator it = m.find(c.text);
    AbstractResidue::ResidueConstIterator cit = cm.find(c.text);
    if (c.type) {
      ASSERT_FALSE(it == AbstractResidue::ResidueIterator()) << c.text;
      EXPECT_EQ(it->GetType(), *c.type) << c.text;
      EXPECT_EQ(cit->GetType(), *c.type) << c.text;
    } else {
      EXPECT_TRUE(it == AbstractResidue::ResidueIterator()) << c.text;
      EXPECT_TRUE(cit == AbstractResidue::ResidueConstIterator()) << c.text;
    }
  }
  // The residue of A10's atom is A10.
  EXPECT_NEAR(*m.find("A10:P") | *m[1].res(a_P), 0, 1e-6);
}

TEST(ModelList, OwnershipIndexingAndOrder)
{
  Model m;
  m.push_back(adenine(5));
  m.insert(m.begin(), *adenine(2, 'B'));
  Model::model_iterator second = m.insert(m.end(), 1, adenine(7));
  // A count of zero inserts nothing, so the null pointer is never stored and the result is the end
  // position, index 3.
  EXPECT_EQ(m.insert(m.end(), 0u, static_cast<AbstractResidue*>(nullptr)) - m.begin(), 3);
  AbstractResidue* once = adenine(8);
  // One pointer cannot fill two places, or the model would own the same residue twice. The call
  // throws before taking it, so the residue still belongs to the caller, who deletes it.
  EXPECT_THROW(m.insert(m.end(), 2u, once), CFatalIntLibException);
  delete once;
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(second - m.begin(), 2);
  EXPECT_STREQ((const char*)(const CResId&)m[0], "B2");
  EXPECT_THROW(m[3], CFatalIntLibException);
  // Identifier order: chain before number.
  Model::model_iterator a5 = std::next(m.begin());
  // The iterators compare the residues they point at, not their places in the list. B2 is first
  // and A5 second, yet a5 is less because chain A comes before B.
  EXPECT_TRUE(a5 < m.begin());
  EXPECT_FALSE(m.begin() < a5);

  // Copy, assignment and clone each hold residues of their own: erasing from m leaves them at
  // three, and the addresses differ. Assigning a model to itself must not clear it first.
  Model copy(m);
  Model assigned;
  assigned = m;
  m.erase(m.begin());
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_EQ(assigned.size(), 3u);
  EXPECT_NE(&copy[0], &assigned[0]);
  assigned = assigned;
  EXPECT_EQ(assigned.size(), 3u);
  std::unique_ptr<Model> cloned(copy.clone());
  EXPECT_EQ(cloned->size(), 3u);
}

TEST(ModelFilters, KeepAndRemoveByKind)
{
  // One residue of each kind: amino acid 1, nucleotide 2, water 3, which is neither. The filters
  // change the model in place, so each case builds a new one.
  auto make = [] {
    Model m = readModel(gly(1));
    m.push_back(adenine(2));
    m.push_back(new CResidue(GetMiscResidueType("HOH"), {CAtom(0, 0, 0, a_O)}, CResId(3)));
    return m;
  };
  // Water separates the two sorts of filter: a keep filter drops it along with the other kind,
  // while a remove filter lets it stay.
  const struct {
    void (Model::*filter)();
    std::vector<int> left;
  } cases[] = {
      {&Model::keepNucleicAcid, {2}},
      {&Model::keepAminoAcid, {1}},
      {&Model::removeNucleicAcid, {1, 3}},
      {&Model::removeAminoAcid, {2, 3}},
  };
  for (const auto& c : cases) {
    Model m = make();
    (m.*c.filter)();
    std::vector<int> left;
    for (const AbstractResidue& r : m)
      left.push_back(((const CResId&)r).GetResNo());
    EXPECT_EQ(left, c.left);
  }
}

TEST(ModelValidate, SmallFixture)
{
  // Five residues with different fates: A1 is complete, A2 lacks N6, GLY 3 is plain, ALA 4 carries
  // the terminal OXT and HXT, and HOH 5 is neither nucleotide nor amino acid.
  const CResidue& a = tRNAResidue(kAdenine);
  const std::string file = atomLines(a, "A", 1) + atomLines(a, "A", 2, {a_N6}) + gly(3) +
                           atomLine(" N  ", "ALA", 'A', 4, 5.0f, 2.0f, 3.0f) + "\n" +
                           atomLine(" CA ", "ALA", 'A', 4, 6.4f, 2.2f, 3.1f) + "\n" +
                           atomLine(" C  ", "ALA", 'A', 4, 7.0f, 3.5f, 2.6f) + "\n" +
                           atomLine(" O  ", "ALA", 'A', 4, 6.4f, 4.5f, 2.3f) + "\n" +
                           atomLine(" CB ", "ALA", 'A', 4, 7.0f, 1.0f, 3.9f) + "\n" +
                           atomLine(" OXT", "ALA", 'A', 4, 8.2f, 3.6f, 2.5f) + "\n" +
                           atomLine(" HXT", "ALA", 'A', 4, 8.5f, 4.5f, 2.4f) + "\n" +
                           atomLine(" O  ", "HOH", 'A', 5, 20.0f, 20.0f, 20.0f, ' ', "HETATM") +
                           "\n";
  Model m = readModel(file);
  ASSERT_EQ(m.size(), 5u);
  CaptureGOut capture;
  gOut->setThreshold(3);
  m.validate();
  gOut->setThreshold(2);
  // One letter per residue, in order: n for A1, the message and m for A2, a for GLY and for ALA, m
  // for the water. The two marked m are those missing from the list below.
  EXPECT_EQ(capture.take(), "nResidue rA-A2 is missing one or more critical atoms.\nmaam");
  std::vector<std::string> left;
  for (const AbstractResidue& r : m)
    left.push_back(std::string((const char*)*r.GetType()) + "-" + (const char*)(const CResId&)r);
  EXPECT_EQ(left, (std::vector<std::string>{"rA-A1", "GLY-A3", "ALA-A4"}));
  // ALA was read with seven atoms; without OXT and HXT it keeps N, CA, C, O and CB.
  EXPECT_EQ(m[2].size(), 5u);
  EXPECT_FALSE(m[2].exists(a_OXT) || m[2].exists(a_HXT) || m[2].exists(a_PSAZ));

  // The written nucleotide has its computed hydrogens and no lone pair or pseudo-atom.
  std::string text = written(m);
  // 34 atoms of the nucleotide, 4 of GLY and 5 of ALA make 43. The nucleotide holds five more in
  // memory, which are not written. A single TER follows, since the three residues share chain A.
  EXPECT_EQ(records(text), "ATOM*43 TER");
  EXPECT_EQ(m[0].size(), 34u + 3 + 2);
  for (const char* name : {" H8 ", "1H6 ", "HO2*", " H1*"})
    EXPECT_NE(text.find(std::string(name) + "   A A   1"), std::string::npos) << name;
  for (const char* name : {"LP", "PSY", "PSZ", "PSAZ"})
    EXPECT_EQ(text.find(name), std::string::npos) << name;

  // Validating again moves nothing.
  m.validate();
  // Hydrogens that were added the first time must be neither doubled nor shifted by a second run.
  EXPECT_EQ(written(m), text);
}

TEST(ModelClashes, TheGreaterIdentifierOfAClashingPairGoes)
{
  auto residue = [](int number, std::vector<CAtom> atoms) {
    return new CResidue(GetMiscResidueType("CLS"), atoms, CResId(number, 'A'));
  };
  // The limit lies between 0.79 and 0.80, the latter no longer counting as a clash. Two hydrogens
  // may come closer, as the last case shows with 0.5.
  const struct {
    const char* what;
    float gap;
    bool reversed;
    bool hydrogens;
    std::vector<int> left;
    const char* report;
  } cases[] = {
      {"0.79 apart", 0.79f, false, false, {1}, "Rejecting A2 because of clashes with A1\n"},
      {"0.79 apart, greater first",
       0.79f,
       true,
       false,
       {1},
       "Rejecting A2 because of clashes with A1\n"},
      {"0.80 apart", 0.80f, false, false, {1, 2}, ""},
      {"hydrogens 0.5 apart", 0.5f, false, true, {1, 2}, ""},
  };
  for (const auto& c : cases) {
    t_Atom* t = c.hydrogens ? a_H1p : a_C1p;
    // The heavy atoms of the hydrogen case stay 3 Å apart.
    float heavy = c.hydrogens ? 3.0f : c.gap;
    Model m;
    AbstractResidue* first = residue(1, {CAtom(0, 0, 0, t), CAtom(-1.5f, 0, 0, a_C2p)});
    // The second atoms point away from each other. With a gap of 0.79 they are at x = -1.5 and
    // 2.29, so the pair at 0 and 0.79 is the only close one.
    AbstractResidue* second = residue(2, {CAtom(c.gap, 0, 0, t), CAtom(heavy + 1.5f, 0, 0, a_C2p)});
    // This case uses two residues of its own, with the carbons 6.5 apart and just the hydrogens
    // close. The pair built above goes into no model and is therefore deleted.
    if (c.hydrogens) {
      m.push_back(residue(1, {CAtom(0, 0, 0, a_H1p), CAtom(-3.0f, 0, 0, a_C2p)}));
      m.push_back(residue(2, {CAtom(0.5f, 0, 0, a_H1p), CAtom(3.5f, 0, 0, a_C2p)}));
      delete first;
      delete second;
    } else if (c.reversed) {
      // With A2 first in the list it is still A2 that goes: the identifier decides, not the place.
      m.push_back(second);
      m.push_back(first);
    } else {
      m.push_back(first);
      m.push_back(second);
    }
    CaptureGOut capture;
    gOut->setThreshold(3);
    m.removeClashes();
    gOut->setThreshold(2);
    EXPECT_EQ(capture.take(), c.report) << c.what;
    std::vector<int> left;
    for (const AbstractResidue& r : m)
      left.push_back(((const CResId&)r).GetResNo());
    EXPECT_EQ(left, c.left) << c.what;
  }
}

TEST(ModelClashes, OfThreeMutuallyClashingResiduesTheFirstStays)
{
  // The C1' atoms are at x = 0.3, 0.1 and 0.2 and the C2' atoms coincide, so each of the three
  // pairs clashes.
  Model m;
  for (int number : {3, 1, 2})
    m.push_back(new CResidue(GetMiscResidueType("CLS"),
                             {CAtom(0.1f * number, 0, 0, a_C1p), CAtom(0, 5, 0, a_C2p)},
                             CResId(number, 'A')));
  // A residue without atoms takes part in no pair.
  m.push_back(new CResidue);
  CaptureGOut capture;
  gOut->setThreshold(3);
  m.removeClashes();
  gOut->setThreshold(2);
  // A3 is reported against A2 although A2 has itself been rejected. The pairs are thus compared in
  // full, and a rejected residue still counts as a partner.
  EXPECT_EQ(capture.take(), "Rejecting A2 because of clashes with A1\n"
                            "Rejecting A3 because of clashes with A1\n"
                            "Rejecting A3 because of clashes with A2\n");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(((const CResId&)m[0]).GetResNo(), 1);
  EXPECT_TRUE(m[1].empty());
}

TEST(Molecule, PropertiesAndTextForm)
{
  // Setting a name again replaces its value, so three calls leave two properties. The pointer
  // returned shows the new value.
  Molecule mol;
  EXPECT_EQ(mol.getProperty("name"), nullptr);
  mol.setProperty("name", "first");
  const char* stored = mol.setProperty("name", "second");
  EXPECT_STREQ(stored, "second");
  mol.setProperty("author", "me");
  EXPECT_EQ(mol.getProperties().size(), 2u);
  EXPECT_STREQ(mol.getProperty("name"), "second");
  Model* m = new Model;
  m->push_back(adenine(1));
  mol.push_back(m);
  Molecule copy(mol);
  // Emptying the model of the original must not reach the copy, which has to hold models of its
  // own.
  mol.front()->clear();
  EXPECT_EQ(copy.front()->size(), 1u);
  std::ostringstream text;
  text << Molecule(copy);
  std::ostringstream model;
  model << *copy.front();
  // Properties are listed by name, not in the order they were set: author comes first though it
  // was added last. The text of each model follows, with a newline after it.
  EXPECT_EQ(text.str(), "MOLECULE: \n  author = me\n  name = second\n" + model.str() + "\n");
}
