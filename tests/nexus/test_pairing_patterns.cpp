// Fitting pairing patterns to a pair's strongest bonds, and the AMBER restraints of a pattern.
#include "RnaFixtures.h"

#include "molbase/CException.h"
#include "nexus/HBondFlow.h"
#include "nexus/PairingPattern.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Finds a table entry by the address of its property, which works because each catalogue property
// is one shared object. The result refers to the entry in gPairingPatterns itself, not to a copy.
// A property with no pattern throws, so a wrong test case stops at the lookup and does not run
// against some other pattern.
const PairingPattern& pattern(const t_Property* p)
{
  for (const PairingPattern* pp : gPairingPatterns)
    if (pp->mProperty == p)
      return *pp;
  throw std::logic_error("no pattern");
}

// Makes each of the four bases on first request and keeps it in a static array for the rest of the
// run. The array owns the residues, so callers must neither delete nor move what they get: later
// cases receive the same object.
AbstractResidue* base(char letter)
{
  static std::unique_ptr<AbstractResidue> made[4];
  // The position in "ACGU" serves twice: as the array slot and, plus one, as the residue number.
  // 'G' is found at 2, so it uses slot 2 and becomes residue 3 of chain A. The letter must be one
  // of these four.
  int i = std::string("ACGU").find(letter);
  if (!made[i])
    made[i] = fixture::makeBase(letter, fixture::Frame::identity(), CResId(i + 1, 'A', ' '));
  return made[i].get();
}

// One candidate bond of a test case. The atoms are given as addresses of the global atom pointers
// and are dereferenced only in the test body, so the case table itself holds no atom value.
struct Bond {
  char donor; // 'r': the reference residue donates, 's': the second residue
  t_Atom* const* d;
  t_Atom* const* h;
  t_Atom* const* a;
  t_Atom* const* lp;
  float flow;
};

// One fitting problem and its answer. The count is given apart from the bond list because the two
// may differ: a case can list three bonds and still let the matcher consider only two.
struct MatchCase {
  const char* what;
  const t_Property* const* pattern;
  char ref;
  char res;
  std::vector<Bond> bonds;
  int count; // mHBondCount
  bool fits;
};

class PatternMatch : public ::testing::TestWithParam<MatchCase> {};

// Builds a PairingInfo by hand from the case, without geometry or a flow computation, so the
// outcome depends only on the listed bonds, their flows and the count.
TEST_P(PatternMatch, Fits)
{
  const MatchCase& c = GetParam();
  // Two residues of one base are two distinct residues.
  std::unique_ptr<AbstractResidue> second(base(c.res)->clone());
  AbstractResidue* ref = base(c.ref);
  AbstractResidue* res = second.get();
  // Owns the bonds, while info.mHBonds holds plain pointers to them. Each record is allocated
  // separately, so those pointers stay valid when this vector grows, and the vector has to live
  // until the last check on info.
  std::vector<std::unique_ptr<HBondFlow>> records;
  PairingInfo info;
  info.mRef = ref;
  info.mRes = res;
  // Taken from the case and not from the number of bonds, since this is the limit some of the
  // cases are about.
  info.mHBondCount = c.count;
  for (const Bond& b : c.bonds) {
    // A bond always runs between the two residues: when the reference donates, the second residue
    // accepts, and the other way round.
    AbstractResidue* donor = b.donor == 'r' ? ref : res;
    AbstractResidue* acceptor = b.donor == 'r' ? res : ref;
    records.emplace_back(new HBondFlow(donor, acceptor, *b.d, *b.h, *b.a, *b.lp));
    records.back()->mFlow = b.flow;
    info.mHBonds.push_back(records.back().get());
  }
  const PairingPattern& p = pattern(*c.pattern);
  // A fit is reported as the pattern's own property and a misfit as null, so one comparison covers
  // both outcomes.
  EXPECT_EQ(p.match(info), c.fits ? *c.pattern : nullptr);
  // The list is left sorted by increasing flow.
  for (std::size_t i = 1; i < info.mHBonds.size(); ++i)
    EXPECT_LE(info.mHBonds[i - 1]->mFlow, info.mHBonds[i]->mFlow);
}

// The three required bonds of XIX (C-G), cytosine N4 to guanine O6, guanine N2 to cytosine O2,
// guanine N1 to cytosine N3, with the residue that donates each.
std::vector<Bond> xix(char cytosine, char guanine)
{
  // The two arguments say which side each base is on. With ('r', 's') the cytosine is the
  // reference and donates the first bond, while the guanine, as second residue, donates the other
  // two; ('s', 'r') describes the same pair seen from the guanine. The flows 0.9, 0.8, 0.95 are
  // deliberately out of order, so the sorting check has something to prove.
  return {{cytosine, &a_N4, &a_2H4, &a_O6, &a_2LP6, 0.9f},
          {guanine, &a_N2, &a_2H2, &a_O2, &a_2LP2, 0.8f},
          {guanine, &a_N1, &a_H1, &a_N3, &a_LP3, 0.95f}};
}

// The count limits the fit to the strongest bonds. In the case with flows 0.3, 0.9 and 0.85, a
// count of 2 admits only the two N6 bonds and the required N3 bond at 0.3 is left out, so XX
// fails; a count of 3 admits it and XX fits. XIX needs three bonds and so fails at 2 even though
// all three are listed. The last case has a count of 1 over an empty list, which must give null.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternMatch,
    ::testing::Values(MatchCase{"XIX direct, the cytosine as reference", &p_XIX, 'C', 'G',
                                xix('r', 's'), 3, true},
                      MatchCase{"XIX swapped, the guanine as reference", &p_XIX, 'G', 'C',
                                xix('s', 'r'), 3, true},
                      MatchCase{"XIX with two candidates only", &p_XIX, 'C', 'G', xix('r', 's'), 2,
                                false},
                      MatchCase{"XX",
                                &p_XX,
                                'A',
                                'U',
                                {{'r', &a_N6, &a_1H6, &a_O4, &a_2LP4, 0.9f},
                                 {'s', &a_N3, &a_H3, &a_N1, &a_LP1, 0.9f}},
                                2,
                                true},
                      MatchCase{"XX with the adenine bond donated by the uracil",
                                &p_XX,
                                'A',
                                'U',
                                {{'s', &a_N6, &a_1H6, &a_O4, &a_2LP4, 0.9f},
                                 {'s', &a_N3, &a_H3, &a_N1, &a_LP1, 0.9f}},
                                2,
                                false},
                      MatchCase{"XX whose second bond is only the third strongest",
                                &p_XX,
                                'A',
                                'U',
                                {{'s', &a_N3, &a_H3, &a_N1, &a_LP1, 0.3f},
                                 {'r', &a_N6, &a_1H6, &a_O4, &a_2LP4, 0.9f},
                                 {'r', &a_N6, &a_2H6, &a_O4, &a_1LP4, 0.85f}},
                                2,
                                false},
                      MatchCase{"the same with three candidates",
                                &p_XX,
                                'A',
                                'U',
                                {{'s', &a_N3, &a_H3, &a_N1, &a_LP1, 0.3f},
                                 {'r', &a_N6, &a_1H6, &a_O4, &a_2LP4, 0.9f},
                                 {'r', &a_N6, &a_2H6, &a_O4, &a_1LP4, 0.85f}},
                                3,
                                true},
                      MatchCase{"XX given the uracil first",
                                &p_XX,
                                'U',
                                'A',
                                {{'s', &a_N6, &a_1H6, &a_O4, &a_2LP4, 0.9f},
                                 {'r', &a_N3, &a_H3, &a_N1, &a_LP1, 0.9f}},
                                2,
                                true},
                      MatchCase{"III without its optional bonds",
                                &p_III,
                                'G',
                                'G',
                                {{'r', &a_N1, &a_H1, &a_O6, &a_2LP6, 0.7f},
                                 {'s', &a_N1, &a_H1, &a_O6, &a_2LP6, 0.7f}},
                                2,
                                true},
                      MatchCase{"I, two adenines",
                                &p_I,
                                'A',
                                'A',
                                {{'s', &a_N6, &a_1H6, &a_N1, &a_LP1, 0.6f},
                                 {'r', &a_N6, &a_1H6, &a_N1, &a_LP1, 0.8f}},
                                2,
                                true},
                      MatchCase{"37, one bond either way",
                                &p_37,
                                'A',
                                'A',
                                {{'s', &a_N6, &a_1H6, &a_N1, &a_LP1, 0.9f}},
                                1,
                                true},
                      MatchCase{"XX for the wrong bases",
                                &p_XX,
                                'G',
                                'C',
                                {{'r', &a_N6, &a_1H6, &a_O4, &a_2LP4, 0.9f},
                                 {'s', &a_N3, &a_H3, &a_N1, &a_LP1, 0.9f}},
                                2,
                                false},
                      MatchCase{"no bond at all", &p_37, 'A', 'A', {}, 1, false}),
    [](const ::testing::TestParamInfo<MatchCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so everything
      // else becomes an underscore: "I, two adenines" turns into "I__two_adenines". The results
      // must stay distinct, so two descriptions may not differ in punctuation alone.
      std::string n;
      for (const char* p = info.param.what; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

// Always uses residue A2 for the first type and B5 for the second. In the expected texts the iat
// entries therefore show directly which side an atom was taken from.
std::string restraints(const t_Property* p, const t_Residue* t1, const t_Residue* t2)
{
  std::ostringstream out;
  pattern(p).DumpAmberRestraint(out, CResId(2, 'A', ' '), CResId(5, 'B', ' '), t1, t2);
  return out.str();
}

// Each required bond gives two blocks: a distance between donor and acceptor, then an angle
// through donor, hydrogen and acceptor. The two bonds of XX thus make four blocks. The texts are
// compared character by character, so spacing and number format count too.
TEST(PairingPattern, AmberRestraints)
{
  EXPECT_EQ(restraints(p_XX, r_rA, r_rU), " XX A - U\n"
                                          " &rst iresid=1,\n"
                                          "      iat(1)=A2, iat(2)=B5,\n"
                                          "      atnam(1)= 'N6', atnam(2)= 'O4',\n"
                                          "      r1= 1.0, r2= 1.5, r3= 3.0, r4= 5.0,\n"
                                          "      rk2=0.0, rk3=32.0\n"
                                          " &end\n"
                                          " &rst iresid=1,\n"
                                          "      iat(1)=A2, iat(2)=A2, iat(3)=B5,\n"
                                          "      atnam(1)= 'N6', atnam(2)= 'H61', atnam(3)= 'O4',\n"
                                          "      r1= 150, r2= 170, r3= 190, r4= 210,\n"
                                          "      rk2=20.0, rk3=20.0\n"
                                          " &end\n"
                                          " &rst iresid=1,\n"
                                          "      iat(1)=B5, iat(2)=A2,\n"
                                          "      atnam(1)= 'N3', atnam(2)= 'N1',\n"
                                          "      r1= 1.0, r2= 1.5, r3= 3.0, r4= 5.0,\n"
                                          "      rk2=0.0, rk3=32.0\n"
                                          " &end\n"
                                          " &rst iresid=1,\n"
                                          "      iat(1)=B5, iat(2)=B5, iat(3)=A2,\n"
                                          "      atnam(1)= 'N3', atnam(2)= 'H3', atnam(3)= 'N1',\n"
                                          "      r1= 150, r2= 170, r3= 190, r4= 210,\n"
                                          "      rk2=20.0, rk3=20.0\n"
                                          " &end\n");
  // Given the uracil first, the same bonds with the donors found on the other side.
  std::string swapped = restraints(p_XX, r_rU, r_rA);
  EXPECT_NE(swapped.find("      iat(1)=B5, iat(2)=A2,\n      atnam(1)= 'N6'"), std::string::npos)
      << swapped;
  // Equal types take the swapped orientation: V's first bond is donated by the second residue.
  std::string v = restraints(p_V, r_rA, r_rA);
  // Only the title and the first block are compared, by cutting the text at the first end mark.
  EXPECT_EQ(v.substr(0, v.find(" &end")), " V A - A\n"
                                          " &rst iresid=1,\n"
                                          "      iat(1)=B5, iat(2)=A2,\n"
                                          "      atnam(1)= 'N6', atnam(2)= 'N7',\n"
                                          "      r1= 1.0, r2= 1.5, r3= 3.0, r4= 5.0,\n"
                                          "      rk2=0.0, rk3=32.0\n");
  // Optional bonds are never written: XIV has two required bonds and two optional ones.
  std::string xiv = restraints(p_XIV, r_rC, r_rC);
  // Two required bonds with a distance and an angle each make 4 blocks; writing the optional bonds
  // as well would make 8.
  std::size_t blocks = 0;
  for (std::size_t at = xiv.find("&rst"); at != std::string::npos; at = xiv.find("&rst", at + 1))
    ++blocks;
  EXPECT_EQ(blocks, 4u);
}

TEST(PairingPattern, RestraintsForTypesThatDoNotFit)
{
  // Declared outside the try block so that what was written before the exception can still be
  // examined afterwards.
  std::ostringstream out;
  try {
    // G with C matches neither A, U nor U, A, so no orientation is left to try.
    pattern(p_XX).DumpAmberRestraint(out, CResId(2, 'A', ' '), CResId(5, 'B', ' '), r_rG, r_rC);
    FAIL() << "no exception";
  } catch (const CException& e) {
    std::ostringstream message;
    message << e;
    EXPECT_EQ(message.str(), "Pairing type XX does not fit residue types rG, rC (A, U expected)");
  }
  // The title goes out before the types are checked, so it remains in the stream when the call
  // throws. A caller that catches the exception has this line in its output.
  EXPECT_EQ(out.str(), " XX A - U\n");
}
} // namespace
