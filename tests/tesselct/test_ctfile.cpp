// The CT file reader: the fixtures, pair tags, refused and truncated files, reloading, the text
// forms and the binary form.
#include "CtTestUtil.h"

#include "molbase/Binstream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using cttest::fixture;
using cttest::load;
using cttest::read;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {
// Bases count from 1 to size(). Asking for a tag also stores it in mPairTags, so this changes the
// object: a check on tags still at 'U' has to run before this call.
std::string tags(CTFile& ct)
{
  std::string s;
  for (int i = 1; i <= ct.size(); ++i)
    s += ct.getPairTag(i);
  return s;
}

// Slot 0 of mSequence is a placeholder and is skipped. The vector must hold at least that slot,
// because begin() + 1 on an empty one is undefined; call this only after a successful read.
std::string sequence(const CTFile& ct)
{
  return std::string(ct.mSequence.begin() + 1, ct.mSequence.end());
}

std::string displayed(const CTFile& ct)
{
  std::ostringstream os;
  ct.display(os);
  return os.str();
}

std::string dumped(const CTFile& ct)
{
  std::ostringstream os;
  os << ct;
  return os.str();
}

// Header and base lines in the layout mfold writes; "$" stands for the header.
const char* kHeader = "    4  dG = -1.50  [initially  -2.00]  tiny\n";

// The default header announces 4 bases, so a text with fewer lines is refused unless it brings a
// header of its own.
std::string withHeader(const std::string& lines, const char* header = kHeader)
{
  return header + lines;
}

// G C A U, pairs 1-4 and 2-3.
const char* kTinyLines = "1 G 0 2 4 1\n"
                         "2 C 1 3 3 2\n"
                         "3 G 2 4 2 3\n"
                         "4 C 3 0 1 4\n";
} // namespace

// In the expected tags W is a Watson-Crick pair, B a G-U wobble and N an unpaired base. In
// twostem.ct base 11 (G) pairs with base 20 (U), hence the B at both places.
TEST(CTFile, ReadsTheFixtures)
{
  struct Case {
    const char* file;
    const char* name;
    float deltaG, initialDeltaG;
    const char* sequence;
    const char* tags;
  };
  const Case cases[] = {
      {"hairpin.ct", "hairpin", -3.9f, -4.2f, "GGCGAAAGCC", "WWWNNNNWWW"},
      {"twostem.ct", "twostem", -5.1f, -5.8f, "GCUUCGAGCAGACUUCGGUU", "WWNNNNNWWNBWWNNNNWWB"},
      {"multibranch.ct", "multibranch", -8.3f, -9.0f, "GCAGGAAAAACCAAGAGUUCGAAUUCAAGC",
       "WWNWWNNNNNWWNNWWBNNNNNNBWWNNWW"},
  };
  for (const Case& c : cases) {
    CTFile ct;
    ASSERT_EQ(load(ct, fixture(c.file)), "") << c.file;
    EXPECT_TRUE(ct.isLoaded());
    EXPECT_EQ(*ct.mFileName, fixture(c.file));
    EXPECT_EQ(*ct.mSeqName, c.name);
    EXPECT_FLOAT_EQ(ct.mDeltaG, c.deltaG);
    EXPECT_FLOAT_EQ(ct.mInitialDeltaG, c.initialDeltaG);
    EXPECT_EQ(sequence(ct), c.sequence) << c.file;
    const int n = ct.size();
    // The per-base vectors have n + 1 entries, so that a base number from the file is used
    // directly as an index.
    ASSERT_EQ(ct.mNeighbours.size(), size_t(n + 1));
    ASSERT_EQ(ct.mPartners.size(), size_t(n + 1));
    // Reading leaves the tags at 'U', not yet worked out. This must stand before the tags() call
    // below, which fills them in.
    EXPECT_EQ(std::string(ct.mPairTags.begin() + 1, ct.mPairTags.end()), std::string(n, 'U'));
    EXPECT_EQ(tags(ct), c.tags) << c.file;
    for (int i = 1; i <= n; ++i) {
      // A base lists the one before it and the one after it, with 0 for a missing side: base 1 of
      // the hairpin has {0, 2} and base 10 has {9, 0}.
      EXPECT_EQ(ct.mNeighbours[i], (std::vector<int>{i - 1, i < n ? i + 1 : 0})) << c.file << i;
      EXPECT_EQ(ct.mNumbering.at(i), i);
      // Partner 0 means unpaired. Any other partner has to point back, or tagging one end of a
      // pair would mark the wrong base at the other.
      const int p = ct.mPartners[i][0];
      if (p) {
        EXPECT_EQ(ct.mPartners[p][0], i) << c.file << " base " << i;
      }
    }
  }
}

// In the first case 1-6 is G-U and gives B at both ends, while 2-5 (C-G) and 3-4 (A-U) give W,
// hence BWWWWB. K is left for pairs that are neither; letter case counts, so g-C is K too.
TEST(CTFile, PairTags)
{
  struct Case {
    const char* what;
    std::string text;
    const char* tags;
  };
  const Case cases[] = {
      {"a wobble closes the stem",
       withHeader("1 G 0 2 6 1\n2 C 1 3 5 2\n3 A 2 4 4 3\n4 U 3 5 3 4\n5 G 4 6 2 5\n6 U 5 0 1 6\n",
                  "6 dG = 0 [initially 0] gu\n"),
       "BWWWWB"},
      {"lower case pairs are other pairs",
       withHeader("1 g 0 2 2 1\n2 C 1 0 1 2\n", "2 dG = 0 [initially 0] lc\n"), "KK"},
      {"a purine pair", withHeader("1 A 0 2 2 1\n2 G 1 0 1 2\n", "2 dG = 0 [initially 0] ag\n"),
       "KK"},
      {"Watson-Crick both ways", withHeader(kTinyLines), "WWWW"},
  };
  for (const Case& c : cases) {
    CTFile ct;
    ASSERT_EQ(read(ct, c.text), "") << c.what;
    EXPECT_EQ(tags(ct), c.tags) << c.what;
  }

  // Asking one partner tags both.
  CTFile ct;
  // A fresh object is needed here, since tags() has already tagged the others in full. Base 3
  // pairs with 2, so both become W and base 1 stays at U.
  ASSERT_EQ(read(ct, withHeader(kTinyLines)), "");
  EXPECT_EQ(ct.getPairTag(3), 'W');
  EXPECT_EQ(ct.mPairTags[2], 'W');
  EXPECT_EQ(ct.mPairTags[1], 'U');
}

TEST(CTFile, PairTagRangeAndInactiveObject)
{
  CTFile ct;
  // Returns the text of the exception, or an empty string when the index was accepted.
  auto message = [&](int i) -> std::string {
    try {
      ct.getPairTag(i);
    } catch (CException& e) {
      return e.GetMessage();
    }
    return "";
  };
  // The inactive state is reported ahead of the range: on an object without bases index 1 would be
  // out of range as well.
  EXPECT_EQ(message(1), "Error: CTFile object is inactive.");
  ASSERT_EQ(read(ct, withHeader(kTinyLines)), "");
  EXPECT_EQ(message(0), "Error: index 0 out of sequence range [1,4]\n");
  EXPECT_EQ(message(5), "Error: index 5 out of sequence range [1,4]\n");
  // The index is printed as an unsigned 32-bit number, so -1 appears as 4294967295.
  EXPECT_EQ(message(-1), "Error: index 4294967295 out of sequence range [1,4]\n");
  EXPECT_EQ(message(4), "");
}

// Every refused text gives its message, leaves the object not loaded, and a good text read
// afterwards loads as if nothing had happened.
TEST(CTFile, RefusedTexts)
{
  // The two general messages tell a bad header from bad base lines. A partner out of range has a
  // message of its own that names the base and the sequence range.
  const std::string corrupted = "Fatal Error: corrupted ct file.";
  const std::string header = "Fatal Error: corrupted ct file header.";
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"lines numbered 1, 2, 4", withHeader("1 G 0 2 4 1\n2 C 1 3 3 2\n4 C 3 0 1 4\n"), corrupted},
      {"fewer lines than the header says", withHeader("1 G 0 2 4 1\n2 C 1 3 3 2\n"), corrupted},
      {"a line broken off", withHeader("1 G 0 2 4 1\n2 C 1 3 3 2\n3 G 2"), corrupted},
      {"a column that is no number", withHeader("1 G 0 2 4 1\n2 C 1 x 3 2\n"), corrupted},
      {"a column beyond the int range", withHeader("1 G 0 99999999999 4 1\n"), corrupted},
      {"an empty file", "", header},
      {"a header without a count", "dG = -1 [initially -2] x\n", header},
      {"a header without energies", "4 dG = x\n", header},
      {"a header without the name", "4 dG = -1.5 [initially -2.0]", header},
      {"a header word of 256 characters",
       withHeader(kTinyLines,
                  ("4 dG = -1.5 [initially -2.0] " + std::string(256, 'n') + "\n").c_str()),
       header},
      {"a partner beyond the sequence",
       withHeader("1 G 0 2 5 1\n2 C 1 3 3 2\n3 G 2 4 2 3\n4 C 3 0 1 4\n"),
       "Fatal Error: base 1 pairs with 5, outside the sequence range [1,4]."},
      {"a negative partner", withHeader("1 G 0 2 -3 1\n"),
       "Fatal Error: base 1 pairs with -3, outside the sequence range [1,4]."},
  };
  for (const Case& c : cases) {
    // The refused text and the good one go into the same object, so anything left over from the
    // first would show in the second.
    CTFile ct;
    EXPECT_EQ(read(ct, c.text), c.message) << c.what;
    EXPECT_FALSE(ct.isLoaded()) << c.what;
    // Without a loaded file there is nothing to build from, and the result is null rather than an
    // exception.
    EXPECT_EQ(ct.buildResidueStats(nullptr, nullptr, nullptr), nullptr);
    ASSERT_EQ(read(ct, withHeader(kTinyLines)), "") << c.what;
    EXPECT_EQ(sequence(ct), "GCGC") << c.what;
    // Four bases and slot 0 make five entries. Lines accepted before the refusal, two in several
    // cases, must not be counted in.
    EXPECT_EQ(ct.mPartners.size(), 5u) << c.what;
    EXPECT_EQ(tags(ct), "WWWW") << c.what;
  }

  // A header word of exactly 255 characters is still a name.
  CTFile ct;
  // One character less than the refused word of 256. The count of 0 calls for no base lines, so
  // the text may end right after the name, even without a newline.
  const std::string name(255, 'n');
  EXPECT_EQ(read(ct, "0 dG = 0 [initially 0] " + name), "");
  EXPECT_EQ(*ct.mSeqName, name);
}

TEST(CTFile, FilesThatCannotBeRead)
{
  // One object goes through all three loads, so each starts from what the failure before it left
  // behind.
  CTFile ct;
  const std::string missing = fixture("no-such.ct");
  EXPECT_EQ(load(ct, missing),
            "Fatal Error: failed to open \"" + missing + "\":\n\tNo such file or directory");
  // The name is recorded even when the file cannot be opened.
  EXPECT_EQ(*ct.mFileName, missing);
  EXPECT_FALSE(ct.isLoaded());
  EXPECT_EQ(load(ct, fixture("truncated.ct")), "Fatal Error: corrupted ct file.");
  EXPECT_FALSE(ct.isLoaded());
  // What the truncated file left is not carried into the next load.
  ASSERT_EQ(load(ct, fixture("hairpin.ct")), "");
  EXPECT_EQ(sequence(ct), "GGCGAAAGCC");
}

TEST(CTFile, LoadingAgainReplacesTheFileData)
{
  CTFile ct;
  // The chain id is set by the caller and does not come from the file, so it has to survive the
  // second load.
  ct.mChainId = 'B';
  ASSERT_EQ(load(ct, fixture("hairpin.ct")), "");
  // The caller owns the returned statistics. They are built here only for their effect on the
  // object: mGraph gets one node per base and mEdgeCounter moves on to 10.
  delete ct.buildResidueStats(nullptr, nullptr, nullptr);
  delete ct.buildConnectStats(nullptr, nullptr);
  EXPECT_EQ(ct.mGraph.nodeCount(), 10);
  EXPECT_EQ(ct.mEdgeCounter, 10);

  ASSERT_EQ(load(ct, fixture("twostem.ct")), "");
  EXPECT_EQ(*ct.mSeqName, "twostem");
  EXPECT_EQ(ct.size(), 20);
  // The graph and the edge counter belong to the replaced file. Nodes kept from it would mix 10
  // old bases with the 20 new ones.
  EXPECT_EQ(ct.mGraph.nodeCount(), 0);
  EXPECT_EQ(ct.mEdgeCounter, 1);
  EXPECT_EQ(ct.mChainId, 'B');

  // A direct read needs an object that is not loaded.
  std::istringstream again(withHeader(kTinyLines));
  // Unlike load(), which replaces the data, readCT() throws on a loaded object and leaves its 20
  // bases alone. Without ADD_FAILURE a call that did not throw would pass unnoticed.
  try {
    ct.readCT(again);
    ADD_FAILURE() << "read into a loaded object";
  } catch (CException& e) {
    EXPECT_STREQ(e.GetMessage(), "Fatal Error: CTFile object is already loaded.");
  }
  EXPECT_EQ(ct.size(), 20);
}

TEST(CTFile, OffsetAndNaturalNumbering)
{
  // Columns numbered from 101, natural numbers as the molecule counts them.
  CTFile ct;
  // The offset must be set before reading, because it is subtracted from the neighbour and partner
  // columns as they are read: 104 - 100 gives partner 4 for base 1.
  ct.mOffset = 100;
  ASSERT_EQ(read(ct, withHeader("1 G 100 102 104 31\n2 C 101 103 103 32\n"
                                "3 G 102 104 102 40\n4 C 103 0 101 38\n")),
            "");
  EXPECT_EQ(ct.mNeighbours[1], (std::vector<int>{0, 2}));
  EXPECT_EQ(ct.mNeighbours[4], (std::vector<int>{3, -100})); // 0 is shifted too
  EXPECT_EQ(ct.mPartners[1][0], 4);
  EXPECT_EQ(ct.mPartners[3][0], 2);
  // The last column is stored as it stands, without the offset. The entry {0, 0} belongs to the
  // placeholder slot.
  EXPECT_EQ(ct.mNumbering, (std::map<int, int>{{0, 0}, {1, 31}, {2, 32}, {3, 40}, {4, 38}}));

  // The constructor takes the offset along with the path. Base 1 of the hairpin pairs with 10 in
  // the file, so an offset of 1 makes it 9.
  CTFile fromPath(fixture("hairpin.ct").c_str(), 1);
  EXPECT_EQ(fromPath.mOffset, 1);
  EXPECT_EQ(fromPath.mPartners[1][0], 9);
}

TEST(CTFile, DisplayAndDump)
{
  CTFile ct;
  EXPECT_EQ(displayed(ct), "inactive CTFile object.\n");
  // The dump of an inactive object writes nothing to its own stream and warns on stderr, so stderr
  // has to be captured first.
  CaptureStderr();
  EXPECT_EQ(dumped(ct), "");
  EXPECT_EQ(GetCapturedStderr(), "Warning: trying to dump empty CTFile object\n");

  ASSERT_EQ(read(ct, withHeader(kTinyLines)), "");
  // Tags base 1 and its partner 4 only, which is why the display shows WUUW: displaying does not
  // work out the missing tags.
  ct.getPairTag(1);
  EXPECT_EQ(displayed(ct), "CT file:  \n"
                           "Sequence: tiny\n"
                           "deltaG:   -1.5 / -2\n"
                           "\n"
                           "GCGC\n"
                           "\n"
                           "WUUW\n"
                           "\n"
                           "{0 2 }{1 3 }{2 4 }{3 0 }\n"
                           "\n"
                           "{4 }{3 }{2 }{1 }\n");
  EXPECT_EQ(dumped(ct), "    4\tdg = -1.5\t[initially    -2]\ttiny\n"
                        "    1 G       0    2    4    1\n"
                        "    2 C       1    3    3    2\n"
                        "    3 G       2    4    2    3\n"
                        "    4 C       3    0    1    4\n");

  // A count of 0 is a valid file. The object is active, so the full layout is shown with its
  // sections empty.
  CTFile empty;
  ASSERT_EQ(read(empty, "0 dG = 0 [initially 0] none\n"), "");
  EXPECT_EQ(displayed(empty), "CT file:  \nSequence: none\ndeltaG:   0 / 0\n\n\n\n\n\n\n\n\n");
}

TEST(CTFile, DumpReadsBack)
{
  CTFile ct;
  // The energy has more digits than the dump keeps: six significant ones turn -12.3456789 into
  // -12.3457. The natural numbers 11 to 16 are there to show that they are lost.
  ASSERT_EQ(read(ct, "5 dG = -12.3456789 [initially -13.25] renumbered\n"
                     "1 G 0 2 5 11\n2 G 1 3 0 12\n3 A 2 4 0 14\n4 A 3 5 0 15\n5 C 4 0 1 16\n"),
            "");
  CTFile back;
  ASSERT_EQ(read(back, dumped(ct)), "");
  EXPECT_EQ(back.mSequence, ct.mSequence);
  EXPECT_EQ(back.mNeighbours, ct.mNeighbours);
  EXPECT_EQ(back.mPartners, ct.mPartners);
  EXPECT_EQ(*back.mSeqName, "renumbered");
  EXPECT_FLOAT_EQ(back.mDeltaG, -12.3457f);
  EXPECT_FLOAT_EQ(back.mInitialDeltaG, -13.25f);
  // The dump puts the position in the last column, so the numbering comes back as 1 to 5.
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(back.mNumbering.at(i), i);
}

TEST(CTFile, CopyAndAssignment)
{
  CTFile source;
  source.mChainId = 'S';
  ASSERT_EQ(load(source, fixture("hairpin.ct")), "");
  delete source.buildResidueStats(nullptr, nullptr, nullptr);

  // Copy construction takes over the whole state, including the chain id and the built graph.
  // Assignment, below, takes only the file data.
  CTFile copy(source);
  EXPECT_EQ(copy.mChainId, 'S');
  EXPECT_EQ(copy.mGraph.nodeCount(), 10);
  EXPECT_EQ(*copy.mFileName, *source.mFileName);

  CTFile target;
  target.mChainId = 'T';
  ASSERT_EQ(read(target, withHeader(kTinyLines)), "");
  // Set after the read, so it does not shift the tiny text. It only has to outlast the assignment.
  target.mOffset = 7;
  // Gives the target a graph of its own; otherwise a node count of 0 after the assignment would
  // prove nothing.
  delete target.buildResidueStats(nullptr, nullptr, nullptr);
  target = source;
  EXPECT_EQ(target.mChainId, 'T');
  EXPECT_EQ(target.mOffset, 7);
  EXPECT_EQ(target.mGraph.nodeCount(), 0); // cleared with the old file
  EXPECT_EQ(sequence(target), "GGCGAAAGCC");
  EXPECT_EQ(*target.mSeqName, "hairpin");
  EXPECT_TRUE(target.isLoaded());
  // Assigning to itself must not clear the data before it is copied.
  target = target;
  EXPECT_EQ(target.size(), 10);
}

TEST(CTFile, BinaryForm)
{
  CTFile ct;
  ASSERT_EQ(load(ct, fixture("twostem.ct")), "");
  // Only base 11 and its partner 20 are tagged before writing. The record therefore holds both set
  // and unset tags, and the comparison shows that they are stored as they are.
  ct.getPairTag(11);
  std::stringbuf buffer;
  oBinstream out(&buffer);
  out << ct;
  ASSERT_TRUE(out);
  const std::string record = buffer.str();

  std::stringbuf in1(record);
  iBinstream in(&in1);
  CTFile back;
  back.mChainId = 'C';
  // Reading the record into a loaded object replaces its data, unlike readCT(), and keeps the
  // chain id.
  ASSERT_EQ(read(back, withHeader(kTinyLines)), "");
  in >> back;
  ASSERT_TRUE(in);
  EXPECT_TRUE(back.isLoaded());
  EXPECT_EQ(*back.mFileName, *ct.mFileName);
  EXPECT_EQ(*back.mSeqName, "twostem");
  EXPECT_FLOAT_EQ(back.mDeltaG, ct.mDeltaG);
  EXPECT_EQ(back.mSequence, ct.mSequence);
  EXPECT_EQ(back.mNeighbours, ct.mNeighbours);
  EXPECT_EQ(back.mPartners, ct.mPartners);
  EXPECT_EQ(back.mPairTags, ct.mPairTags);
  EXPECT_EQ(back.mPairTags[11], 'B');
  // The natural numbering is not part of the record; only the placeholder entry remains.
  EXPECT_EQ(back.mNumbering, (std::map<int, int>{{0, 0}}));
  // Without the numbering the residue ids carry the positions.
  std::unique_ptr<TslResidueStat> residues(back.buildResidueStats(nullptr, nullptr, nullptr));
  // Items count from 0, so item 19 is base 20.
  EXPECT_EQ(residues->items->at(19)->first->number, 20);
  EXPECT_EQ(residues->items->at(19)->first->chain, 'C');

  // Every cut of the record, and a partner spoiled, fail the read and leave nothing loaded.
  for (size_t cut = 0; cut < record.size(); ++cut) {
    std::stringbuf part(record.substr(0, cut));
    iBinstream is(&part);
    CTFile spoiled;
    is >> spoiled;
    EXPECT_FALSE(is) << cut;
    EXPECT_FALSE(spoiled.isLoaded()) << cut;
    EXPECT_TRUE(spoiled.mSequence.empty()) << cut;
  }
  std::string bad = record;
  // The partner of base 1 (9) is the last int of its two-int list; make it 21.
  const std::string nine("\0\0\0\1\0\0\0\x09", 8);
  size_t at = bad.find(nine);
  ASSERT_NE(at, std::string::npos);
  // 21 is one past the 20 bases, the smallest partner that is out of range.
  bad[at + 7] = 21;
  std::stringbuf badBuffer(bad);
  iBinstream is(&badBuffer);
  CTFile spoiled;
  is >> spoiled;
  EXPECT_FALSE(is);
  EXPECT_FALSE(spoiled.isLoaded());

  CTFile inactive;
  std::stringbuf sink;
  oBinstream os(&sink);
  // Writing an inactive object in binary form throws, where the text dump only warns.
  EXPECT_THROW(os << inactive, CException);
}
