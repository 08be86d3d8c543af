// The pairing-pattern table and the face-template definitions, printed line by line and compared
// with listings transcribed independently.
#include "nexus/Faces.h"
#include "nexus/PairingPattern.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// The non-comment lines of a listing under tests/data/catalogue/.
std::vector<std::string> listing(const char* file)
{
  // Blank lines are kept and take part in the comparison; only lines starting with '#' are
  // dropped. A file that cannot be opened is reported without stopping, and the empty result then
  // makes every printed row differ.
  std::ifstream in(std::string(TEST_DATA_DIR) + "/catalogue/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line))
    if (line.empty() || line[0] != '#')
      lines.push_back(line);
  return lines;
}

void expectSameLines(const std::vector<std::string>& got, const std::vector<std::string>& want)
{
  // Runs to the end of the longer list, so a missing or surplus row shows up as "(none)" against
  // its counterpart. The reported number counts compared lines, not lines of the file, where
  // comments come in between.
  for (std::size_t i = 0; i < got.size() || i < want.size(); ++i) {
    std::string g = i < got.size() ? got[i] : "(none)";
    std::string w = i < want.size() ? want[i] : "(none)";
    EXPECT_EQ(g, w) << "line " << i + 1;
  }
}

std::string name(const t_Atom* a)
{
  return static_cast<const char*>(*a);
}

// Called once for the required and once for the optional bonds of a pattern. The bonds keep their
// table order and are joined by "; ", each as direction, donor/hydrogen, acceptor/lone pair. A
// pattern with none of the wanted kind gives "-", so the column is never empty.
std::string bonds(const PairingPattern& p, bool optional)
{
  std::string s;
  for (std::size_t i = 0; i < p.mHBonds.size(); ++i) {
    if (p.mOptional[i] != optional)
      continue;
    const HBond& b = p.mHBonds[i];
    if (!s.empty())
      s += "; ";
    s += std::string(1, p.mDirections[i]) + " " + name(b.getDonor()) + "/" + name(b.getHydro()) +
         " " + name(b.getAcceptor()) + "/" + name(b.getLonePair());
  }
  return s.empty() ? "-" : s;
}

// The row number is part of each line, so the order of gPairingPatterns is checked along with its
// contents.
TEST(PairingTables, PatternsMatchTheListing)
{
  std::vector<std::string> got;
  int row = 0;
  for (const PairingPattern* p : gPairingPatterns) {
    std::ostringstream line;
    line << ++row << " | pt_" << static_cast<const char*>(*p->mProperty) << " | "
         << static_cast<const char*>(*p->mType1) << " | " << static_cast<const char*>(*p->mType2)
         << " | " << bonds(*p, false) << " | " << bonds(*p, true);
    got.push_back(line.str());
  }
  expectSameLines(got, listing("pairing_patterns.txt"));
}

TEST(PairingTables, PatternInvariants)
{
  int optional = 0;
  for (const PairingPattern* p : gPairingPatterns) {
    // The three lists are parallel, one entry per bond. A mismatch has to stop the test here
    // because the loop below indexes them together.
    ASSERT_EQ(p->mHBonds.size(), p->mOptional.size());
    ASSERT_EQ(p->mHBonds.size(), p->mDirections.size());
    int required = 0;
    // While only required bonds have been seen, their running count equals the index. For
    // required, optional, required the third bond has index 2 but a count of 1, and the check
    // fails. This order is what lets mRequired stand for the length of the leading part.
    for (std::size_t i = 0; i < p->mOptional.size(); ++i) {
      if (p->mOptional[i])
        ++optional;
      else
        EXPECT_EQ(int(i), required++) << *p->mProperty << ": a required bond after an optional";
    }
    EXPECT_EQ(p->mRequired, required) << *p->mProperty;
  }
  EXPECT_EQ(optional, 24);
}

TEST(PairingTables, FaceTemplatesMatchTheListing)
{
  std::vector<std::string> got;
  // Starts at a value different from the printed type letters, so the first row opens a new group
  // at position 1.
  char type = 0;
  int position = 0;
  for (unsigned i = 0; i < gFaceTemplateRowCount; ++i) {
    const FaceTemplateRow& r = gFaceTemplateRows[i];
    // Positions count within a run of equal types and restart when the type changes, so the rows
    // of one type must stay together in the table.
    position = r.type == type ? position + 1 : 1;
    type = r.type;
    std::ostringstream line;
    line << r.type << " | " << position << " | a_" << name(*r.atom) << " | "
         << (r.midpoint ? "a_" + name(*r.midpoint) : std::string("-")) << " | pt_"
         << static_cast<const char*>(**r.face);
    got.push_back(line.str());
  }
  expectSameLines(got, listing("face_templates.txt"));
}
} // namespace
