// Residues in their three forms: grouped from PDB atom lines and written back, the binary record,
// the dump.
#include "ResidueTestUtil.h"

#include "molbase/Binstream.h"
#include "molbase/CResidue.h"
#include "molbase/Pdbstream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string lines(const std::vector<std::string>& records, const char* end = "\n")
{
  std::string text;
  for (const std::string& r : records)
    text += r + end;
  return text;
}

// Three atoms of a guanine ring and its sugar, enough for completion.
std::vector<std::string> guanine(int number, char chain = 'A', const char* name = "  G")
{
  return {
      atomLine(" C1'", name, chain, number, 65.985f, 50.969f, 21.571f),
      atomLine(" O2'", name, chain, number, 64.686f, 49.016f, 21.194f),
      atomLine(" N9 ", name, chain, number, 67.376f, 50.497f, 21.585f),
      atomLine(" C8 ", name, chain, number, 67.851f, 49.356f, 22.159f),
      atomLine(" C4 ", name, chain, number, 68.446f, 51.117f, 21.026f),
  };
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ResidueFromPdb, ConsecutiveLinesOfOneResidueMakeOneResidue)
{
  struct Row {
    const char* name;
    std::vector<std::string> records;
    std::vector<std::string> residues; // identifier text and type name
  };
  const Row rows[] = {
      {"a change of number starts the next residue", guanine(1) + guanine(2), {"A1 rG", "A2 rG"}},
      {"so does a change of chain", guanine(1) + guanine(1, 'B'), {"A1 rG", "B1 rG"}},
      {"and of residue name", guanine(1) + guanine(1, 'A', "  A"), {"A1 rG", "A1 rA"}},
      {"a TER line does not split a residue",
       [] {
         std::vector<std::string> g = guanine(1);
         g.insert(g.begin() + 2, "TER   ");
         return g;
       }(),
       {"A1 rG"}},
      {"ENDMDL ends the residue",
       guanine(1) + std::vector<std::string>{"ENDMDL"} + guanine(1),
       {"A1 rG", "A1 rG"}},
      {"END ends the input",
       guanine(1) + std::vector<std::string>{"END   "} + guanine(2),
       {"A1 rG"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CaptureGOut capture;
    std::vector<std::string> got;
    for (const auto& r : readResidues(lines(row.records)))
      got.push_back(std::string((const char*)static_cast<const CResId&>(*r)) + " " +
                    (const char*)*r->GetType());
    EXPECT_EQ(got, row.residues);
    EXPECT_EQ(capture.take(), "");
  }
}

TEST(ResidueFromPdb, TheReaderHandsOverTheFirstAtomOfTheNextResidue)
{
  std::stringbuf buf(lines(guanine(1) + guanine(2) + std::vector<std::string>{"ENDMDL"}));
  iPdbstream in(&buf);
  CResidue first, second, none;
  in >> first;
  ASSERT_NE(in.GetKeptAtom(), nullptr);
  EXPECT_EQ(in.GetKeptAtom()->GetType(), a_C1p);
  EXPECT_EQ(in.GetCurrentResId(), CResId(2, 'A'));
  in >> second;
  EXPECT_EQ(in.GetKeptAtom(), nullptr);
  EXPECT_TRUE(in.IsENDMDL());
  EXPECT_EQ(in.GetCurrentResidueType(), nullptr);
  EXPECT_EQ(first.size(), 7u);
  EXPECT_EQ(second.size(), 7u);
  EXPECT_EQ(static_cast<const CResId&>(second), CResId(2, 'A'));
  in >> none;
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(in.eof());
}

// Alternate locations, a duplicated atom, a short line, a pseudo-atom and a lone pair from the
// file, a HETATM ion and CRLF line ends.
TEST(ResidueFromPdb, SmallFixture)
{
  const std::string text =
      "HEADER    A SMALL FIXTURE\r\n"
      "ATOM      1  C1'A  G A   1      65.985  50.969  21.571  0.50 20.00           C\r\n"
      "ATOM      2  C1'B  G A   1      66.100  51.000  21.600  0.50 20.00           C\r\n"
      "ATOM      3  O2'   G A   1      64.686  49.016  21.194  1.00 20.00           O\r\n"
      "ATOM      4  N9    G A   1      67.376  50.497  21.585  1.00 20.00           N\r\n"
      "ATOM      5  N9    G A   1      99.000  99.000  99.000  1.00 20.00           N\r\n"
      "ATOM      6  C8    G A   1      67.851  49.356  22.159  1.00 20.00           C\r\n"
      "ATOM      7  C4    G A   1      68.446  51.117\r\n"
      "ATOM      8  C4    G A   1      68.446  51.117  21.026  1.00 20.00           C\r\n"
      "ATOM      9  PSY   G A   1       0.000   0.000   0.000\r\n"
      "ATOM     10  LP1   G A   1       0.000   0.000   0.000\r\n"
      "HETATM   11 MG    MG A 101      10.000  11.000  12.000  1.00 30.00          MG\r\n"
      "HETATM   12 MG    MG A 101      10.500  11.500  12.500  1.00 30.00          MG\r\n"
      "TER      13       MG A 101\r\n"
      "END\r\n";
  CaptureGOut capture;
  const auto residues = readResidues(text);
  ASSERT_EQ(residues.size(), 2u);

  const CResidue& g = *residues[0];
  EXPECT_EQ(g.GetType(), r_rG);
  EXPECT_EQ(static_cast<const CResId&>(g), CResId(1, 'A'));
  const std::vector<const t_Atom*> want = {a_C1p, a_O2p, a_C4, a_C8, a_N9, a_PSY, a_PSZ};
  std::vector<const t_Atom*> got;
  for (auto it = g.begin(); it != g.end(); ++it)
    got.push_back(it->GetType());
  EXPECT_EQ(got, want);
  EXPECT_FLOAT_EQ(g.res(a_C1p)->x, 65.985f); // the first alternate location
  EXPECT_EQ(g.res(a_C1p)->GetAltLoc(), 'A');
  EXPECT_NEAR(g.res(a_N9)->x, 67.376f, 1e-4f);           // the first of the duplicates
  EXPECT_NEAR(*g.res(a_PSY) | *g.res(a_N9), 1.f, 1e-4f); // made, not read

  // An ion: an uncatalogued residue, whose duplicates only completion reports.
  const CResidue& mg = *residues[1];
  EXPECT_TRUE(mg.GetType()->is_Misc());
  EXPECT_STREQ((const char*)*mg.GetType(), " MG");
  EXPECT_EQ(mg.size(), 1u);
  EXPECT_FLOAT_EQ(mg.res(a_MG)->z, 12.f);

  EXPECT_EQ(capture.take(), "Duplicate atoms A1:N9 in residue type G.\n"
                            "CResidue: Duplicated atom [N9] in residue A1.\n"
                            "CResidue: Duplicated atom [MG] in residue A101.\n");
}

TEST(ResidueFromPdb, WrittenResiduesAreAtomRecords)
{
  CaptureGOut capture;
  const auto residues = readResidues(lines(guanine(7, 'B')));
  ASSERT_EQ(residues.size(), 1u);
  CResidue& g = *residues[0];
  g.insert(CAtom(1, 2, 3, a_H8)); // a hydrogen is written, the pseudo-atoms are not
  std::ostringstream sink;
  oPdbstream out(sink.rdbuf());
  out << g;
  out.TER();
  const std::string want =
      "ATOM      1  C1*   G B   7      65.985  50.969  21.571                          \n"
      "ATOM      2  O2*   G B   7      64.686  49.016  21.194                          \n"
      "ATOM      3  C4    G B   7      68.446  51.117  21.026                          \n"
      "ATOM      4  C8    G B   7      67.851  49.356  22.159                          \n"
      "ATOM      5  H8    G B   7       1.000   2.000   3.000                          \n"
      "ATOM      6  N9    G B   7      67.376  50.497  21.585                          \n"
      "TER       7        G B   7 \n";
  EXPECT_EQ(sink.str(), want);
  // Every copy of an atom knows the serial it was written with.
  EXPECT_EQ(g.res(a_N9)->GetSerial(), 6);
  EXPECT_EQ(g.ref(a_N9)->GetSerial(), 6);
  EXPECT_EQ((*g.find(a_N9)).GetSerial(), 6);
}

// Many lines of one residue identifier: each type's first atom is kept and each duplicate is
// reported as it is read, both for Residue and CResidue and whether the residue comes first or
// after another one (the atom handed over opens it).
TEST(ResidueFromPdb, RepeatedAtomNamesOfOneResidueKeepTheFirstOfEach)
{
  std::vector<std::string> records = guanine(1);
  std::vector<std::string> repeats;
  for (int round = 0; round < 200; ++round)
    for (const char* name : {" N9 ", " C8 ", " C4 "})
      repeats.push_back(atomLine(name, "  G", 'A', 2, float(round), 0.f, 0.f));
  records = records + guanine(2) + repeats;
  CaptureGOut capture;
  const auto residues = readResidues<Residue>(lines(records));
  ASSERT_EQ(residues.size(), 2u);
  const Residue& second = *residues[1];
  EXPECT_EQ(second.GetType(), r_rG);
  EXPECT_EQ(second.size(), residues[0]->size());
  EXPECT_NEAR(second.res(a_N9)->x, 67.376f, 1e-4f);
  EXPECT_NEAR(second.res(a_C4)->x, 68.446f, 1e-4f);
  // Two lines per duplicate, the reader's then completion's, in the order of the lines.
  const std::string all = capture.take();
  std::istringstream said(all);
  std::vector<std::string> messages;
  for (std::string line; std::getline(said, line);)
    messages.push_back(line);
  ASSERT_EQ(messages.size(), 2u * repeats.size());
  EXPECT_EQ(messages[0], "Duplicate atoms A2:N9 in residue type G.");
  EXPECT_EQ(messages[1], "Residue: Duplicated atom [N9] in residue A2.");
  EXPECT_EQ(messages[2], "Duplicate atoms A2:C8 in residue type G.");
  EXPECT_EQ(messages.back(), "Residue: Duplicated atom [C4] in residue A2.");
}

// A reader that fails without reaching the end of its input (a file that did not open, no
// buffer, a failed state) gives no residue and returns: it must not keep asking for atoms.
TEST(ResidueFromPdb, AReaderThatCannotReadGivesNoResidue)
{
  TempDir dir;
  izfPdbstream missing(dir.path("missing.pdb").c_str());
  iPdbstream unbuffered(nullptr);
  std::stringbuf text(lines(guanine(1)));
  iPdbstream failed(&text);
  failed.setstate(std::ios_base::failbit);
  iPdbstream* readers[] = {&missing, &unbuffered, &failed};
  for (iPdbstream* in : readers) {
    ASSERT_FALSE(in->good());
    ASSERT_FALSE(in->eof());
    CResidue r;
    *in >> r;
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(in->GetKeptAtom(), nullptr);
  }
}

// ---- binary record --------------------------------------------------------

std::string binary(const AbstractResidue& r)
{
  std::stringbuf buf;
  oBinstream out(&buf);
  out << r;
  return buf.str();
}

TEST(ResidueRecord, RoundTripKeepsTheHeavyAtoms)
{
  CaptureGOut capture;
  auto residues = readResidues(lines(guanine(12)));
  CResidue& g = *residues[0];
  g.Transform(CTransfo(0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3));
  g.insert(CAtom(70, 50, 20, a_H8));
  g.insert_local(CAtom(0, 0, 1, a_LP7));
  std::stringbuf buf(binary(g));
  iBinstream in(&buf);
  CResidue back;
  in >> back;
  ASSERT_TRUE(in.good());
  EXPECT_EQ(back.GetType(), r_rG);
  EXPECT_EQ(static_cast<const CResId&>(back), CResId(12, 'A'));
  EXPECT_EQ(back.size(), g.size() - 2); // no H8, no LP7
  EXPECT_FALSE(back.exists(a_H8) || back.exists(a_LP7));
  for (auto it = back.begin(); it != back.end(); ++it) {
    const CAtom* before = g.res(it->GetType());
    ASSERT_NE(before, nullptr);
    EXPECT_NEAR(it->x, before->x, 1e-4f);
    EXPECT_NEAR(it->y, before->y, 1e-4f);
    EXPECT_NEAR(it->z, before->z, 1e-4f);
  }
  const float* p = static_cast<const CTransfo&>(back).data();
  const float* q = static_cast<const CTransfo&>(g).data();
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(p[i], q[i], 1e-4f) << i;
  EXPECT_EQ(capture.take(), "");

  // A record read into a Residue is the same residue.
  std::stringbuf again(binary(g));
  iBinstream in2(&again);
  Residue other;
  in2 >> other;
  EXPECT_EQ(binary(other), binary(back));
}

TEST(ResidueRecord, BytesOfTheRecord)
{
  CaptureGOut capture;
  CResidue r(r_rA, {CAtom(1, 2, 3, a_P), CAtom(0, 0, 0, a_C1p), CAtom(1, 0, 0, a_H1p)},
             CResId(12, 'A'));
  r.setType(r_rA); // completion made it uncatalogued: it misses its base
  const std::string bytes = binary(r);
  const std::string head("\x00\x00\x00\x0C\x00\x41\x00\x20\x00\x00\x00\x0E\x00\x00\x00\x02", 16);
  EXPECT_EQ(bytes.substr(0, 16), head);
  EXPECT_EQ(bytes.size(), 16u + 2 * (12 + 4 + 2)); // C1' and P: point, type code, alt loc
}

TEST(ResidueRecord, AnEmptyRecordGivesAnUncataloguedResidue)
{
  CaptureGOut capture;
  const std::string bytes("\x00\x00\x00\x05\x00\x42\x00\x20\x00\x00\x00\x0E\x00\x00\x00\x00", 16);
  std::stringbuf buf(bytes);
  iBinstream in(&buf);
  CResidue r;
  in >> r;
  EXPECT_TRUE(in.good());
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(static_cast<const CResId&>(r), CResId(5, 'B'));
  EXPECT_TRUE(r.GetType()->is_Misc());
  EXPECT_STREQ((const char*)*r.GetType(), "rA");
  EXPECT_EQ(capture.take(), "Residue rA-B5 is missing one or more critical atoms.\n");
}

TEST(ResidueRecord, TruncatedRecordsFailCleanly)
{
  CaptureGOut capture;
  auto residues = readResidues(lines(guanine(12)));
  const std::string bytes = binary(*residues[0]);
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::stringbuf buf(bytes.substr(0, cut));
    iBinstream in(&buf);
    CResidue r;
    in >> r;
    EXPECT_TRUE(in.fail());
    EXPECT_LE(r.size(), residues[0]->size());
  }
  // A count far beyond the atoms that follow reads those atoms and fails.
  std::string huge = bytes;
  huge.replace(12, 4, std::string("\x7F\xFF\xFF\xFF", 4));
  std::stringbuf buf(huge);
  iBinstream in(&buf);
  CResidue r;
  in >> r;
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(r.size(), residues[0]->size());
  // Atom types the reader does not know are dropped with a message, not stored untyped.
  std::string unknown = bytes;
  unknown.replace(16 + 12, 4, std::string("\x00\x00\x00\x77", 4));
  std::stringbuf ubuf(unknown);
  iBinstream uin(&ubuf);
  capture.take();
  uin >> r;
  EXPECT_TRUE(uin.good());
  EXPECT_EQ(r.size(), residues[0]->size() - 1);
  EXPECT_EQ(capture.take(), "CResidue: Atom without a type dropped in residue A12.\n");
}

TEST(ResidueDump, ShowsBothFramesOrThePlacedAtoms)
{
  CaptureGOut capture;
  const std::string text = lines(guanine(12));
  std::ostringstream c, r;
  c << *readResidues<CResidue>(text)[0];
  r << *readResidues<Residue>(text)[0];
  const std::vector<std::string> cl = [&] {
    std::vector<std::string> v;
    std::istringstream in(c.str());
    for (std::string l; std::getline(in, l);)
      v.push_back(l);
    return v;
  }();
  ASSERT_EQ(cl.size(), 1 + 1 + 7 + 4 + 1 + 7u);
  EXPECT_EQ(cl[0], "rG(A12) type=rG:");
  EXPECT_EQ(cl[1], "REFERENTIAL atoms");
  EXPECT_EQ(cl[13], "PLACED atoms");
  EXPECT_EQ(cl[14], "    65.985     50.969     21.571 C1*  ");
  EXPECT_EQ(r.str(), "rG(A12) type=rG:\n" + c.str().substr(c.str().find("    65.985")));
}

// ---- real structures ------------------------------------------------------

// What the ATOM and HETATM records of a file hold, counted without the library: a residue for
// each run of lines with the same residue name and identifier (a model starts a new run), and
// in it one atom per distinct atom name.
struct Census {
  unsigned residues = 0;
  unsigned atoms = 0;
};

Census census(const std::string& text)
{
  Census c;
  std::istringstream in(text);
  std::string key;
  std::set<std::string> names;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.compare(0, 6, "ENDMDL") == 0)
      key.clear();
    if (line.size() < 54 || (line.compare(0, 6, "ATOM  ") && line.compare(0, 6, "HETATM")))
      continue;
    const std::string k = line.substr(17, 3) + line.substr(21, 1) +
                          std::to_string(std::atoi(line.substr(22, 4).c_str())) +
                          line.substr(26, 1);
    if (k != key) {
      key = k;
      ++c.residues;
      c.atoms += unsigned(names.size());
      names.clear();
    }
    std::string name;
    for (char ch : line.substr(12, 4))
      if (ch != ' ')
        name += char(ch == '\'' ? '*' : std::toupper((unsigned char)ch));
    names.insert(name);
  }
  c.atoms += unsigned(names.size());
  return c;
}

unsigned storedAtoms(const AbstractResidue& r)
{
  unsigned n = 0;
  for (auto it = r.begin(new no_pse_lp_atom_set); it != r.end(); ++it)
    ++n;
  return n;
}

class RealStructures : public ::testing::TestWithParam<const char*> {};

TEST_P(RealStructures, ReadAsTheirRecordsSayAndWriteBackTheSameCoordinates)
{
  const std::string path = std::string(TEST_DATA_DIR) + "/pdb/" + GetParam();
  CaptureGOut capture;
  izfPdbstream file(path.c_str());
  ASSERT_TRUE(file.good());
  const auto residues = readResidues(file);
  const Census want = census(slurp(path));
  unsigned atoms = 0;
  for (const auto& r : residues)
    atoms += storedAtoms(*r);
  EXPECT_EQ(residues.size(), want.residues);
  EXPECT_EQ(atoms, want.atoms);

  // Written, gzip-compressed, and read again: the same residues at the same places.
  TempDir dir;
  const std::string copy = dir.path("copy.pdb.gz");
  {
    ozfPdbstream out(copy.c_str());
    for (const auto& r : residues)
      out << *r;
    out.close();
  }
  izfPdbstream in(copy.c_str());
  const auto again = readResidues(in);
  ASSERT_EQ(again.size(), residues.size());
  for (std::size_t i = 0; i < residues.size(); ++i) {
    const CResidue& a = *residues[i];
    const CResidue& b = *again[i];
    ASSERT_EQ(static_cast<const CResId&>(a), static_cast<const CResId&>(b)) << i;
    ASSERT_EQ(a.GetType(), b.GetType()) << i;
    ASSERT_EQ(a.size(), b.size()) << i;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const CAtom* other = b.res(it->GetType());
      ASSERT_NE(other, nullptr);
      EXPECT_LE(*it | *other, 2e-3f) << i << " " << (const char*)*it->GetType();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RealStructures,
                         ::testing::Values("1EHZ.pdb", "1L3D.pdb", "1RAW.pdb",
                                           "1exd_B_oldnames.pdb"));

} // namespace
