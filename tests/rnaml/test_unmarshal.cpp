// The unmarshaller: reading rules, round trips through the marshaller, validation
// against the compiled-in DTD only, and documents that are broken or misplaced.
#include "helpers.h"

#include <fcntl.h>
#include <stdint.h>
#include <unistd.h>
#include <zlib.h>

#include <vector>

namespace {

// Tests here turn XML text into a record tree through unmarshalText, then walk the tree with the
// librnaml getters. The tree belongs to the returned Read, so pointers taken from it are good only
// while that Read is alive. A failed read shows as a null root, which is why tests assert on the
// root before they walk.
class Unmarshal : public RnamlTest {};

// Names an external DTD by a relative path. Having the DOCTYPE here lets the same text be read
// with or without validation.
const char kProlog[] = "<?xml version=\"1.0\"?>\n<!DOCTYPE rnaml SYSTEM \"rnaml.dtd\">\n";

// Wraps a body in the prolog and a root element. The line end after the root's end tag is part of
// the result, so code that cuts the text has to look for the end tag and not use the string's
// length.
std::string doc(const std::string& body)
{
  // The explicit std::string is needed: two character arrays cannot be joined with +.
  return kProlog + std::string("<rnaml version=\"1.1\">") + body + "</rnaml>\n";
}

// The first child record of a list.
rnamlOBJECT* first(dtdkitOBJECT* list)
{
  // The list's first field leads to a leading pair that holds no member, so the first real member
  // is the head of that pair's tail. Nothing checks for an empty list: the caller must know that
  // there is a member.
  return reinterpret_cast<rnamlOBJECT*>(
      dtdkitgetPairHead(dtdkitgetPairTail(list->field[0].record)));
}

// Copies the members' pointers into a vector so that tests can index and count them. The records
// themselves stay in the list, so the vector must not outlive the tree.
std::vector<rnamlOBJECT*> membersOf(dtdkitOBJECT* list)
{
  std::vector<rnamlOBJECT*> out;
  dtdkitOBJECT* it = dtdkitnewIterator(list);
  while (dtdkithasNext(it))
    out.push_back(reinterpret_cast<rnamlOBJECT*>(dtdkitnext(it)));
  // The iterator is a separate object from the list; deleting it leaves the members usable.
  dtdkitdelete(it);
  return out;
}

// The first base of the first model of the first molecule.
rnamlOBJECT* firstBase(rnamlOBJECT* root)
{
  // Every level must have at least one member, since first() does not test for an empty list. The
  // structure is a single field of the molecule, while models and bases are lists.
  rnamlOBJECT* molecule = first(rnamlgetRnamlChildren(root));
  rnamlOBJECT* model = first(rnamlgetStructureModels(rnamlgetMoleculeStructure(molecule)));
  return first(rnamlgetModelBases(model));
}

// Gives the smallest nesting in which firstBase() can find the base, so a test need only spell out
// the base's own children.
std::string inBase(const std::string& base)
{
  return doc("<molecule id=\"m\"><structure><model><base>" + base +
             "</base></model></structure></molecule>");
}

// One base shows the different treatment of its leaves: strings keep their blanks, a number is
// parsed from the text around it, and the insertion becomes a single character.
TEST_F(Unmarshal, BaseFieldsAndTheirText)
{
  // The blanks and line ends are deliberate input: "\n 12 \n" has to give 12, while " A " has to
  // stay three characters long.
  Read r = unmarshalText(inBase("<strand> A </strand><position>\n 12 \n</position>"
                                "<base-type>G</base-type><insertion>A</insertion>"));
  ASSERT_NE(r.root, nullptr) << r.err;
  rnamlOBJECT* base = firstBase(r.root.get());
  EXPECT_STREQ(rnamlgetBaseStrand(base), " A "); // text kept as it is
  EXPECT_EQ(rnamlgetBasePosition(base), 12);     // numbers skip blanks
  EXPECT_STREQ(rnamlgetBaseBaseType(base), "G");
  EXPECT_EQ(rnamlgetBaseInsertion(base), 'A');
  // The document has no alt-loc, so the field keeps the value that stands for absence, -1.
  EXPECT_EQ(rnamlgetBaseAltLoc(base), -1);
}

// Three inputs that differ in what text was last seen when the empty leaf is met. The order of the
// leaves matters: swapping position and strand changes the strand from NULL to the blanks in front
// of it.
TEST_F(Unmarshal, EmptyLeafTakesThePendingText)
{
  // Right after another leaf there is none: the strand is cleared.
  Read after = unmarshalText(inBase("<position>1</position><strand/>"));
  ASSERT_NE(after.root, nullptr);
  EXPECT_EQ(rnamlgetBaseStrand(firstBase(after.root.get())), nullptr);
  // After the text before its start tag, that text.
  Read text = unmarshalText(inBase("\n  <strand/><position>1</position>"));
  ASSERT_NE(text.root, nullptr);
  EXPECT_STREQ(rnamlgetBaseStrand(firstBase(text.root.get())), "\n  ");
  // A number without text is left absent.
  Read number = unmarshalText(inBase("<position/>"));
  ASSERT_NE(number.root, nullptr);
  EXPECT_EQ(rnamlgetBasePosition(firstBase(number.root.get())), -1);
}

// Two atoms of one base, the first with many fields and the second with one, show that values of
// the first do not displace the second and that list order follows the document.
TEST_F(Unmarshal, AtomsInDocumentOrder)
{
  // A single coordinates leaf carries three numbers separated by blanks, which are split over X, Y
  // and Z: "1.5 -2 0.25" gives 1.5, -2 and 0.25.
  Read r = unmarshalText(inBase("<position>1</position>"
                                "<atom serial=\"7\"><atom-type>P</atom-type>"
                                "<coordinates>1.5 -2 0.25</coordinates><occupancy> 0.5 </occupancy>"
                                "<charge>+1</charge></atom>"
                                "<atom><atom-type>OP1</atom-type></atom>"));
  ASSERT_NE(r.root, nullptr);
  std::vector<rnamlOBJECT*> atoms = membersOf(rnamlgetBaseAtoms(firstBase(r.root.get())));
  ASSERT_EQ(atoms.size(), 2u);
  EXPECT_STREQ(rnamlgetAtomSerial(atoms[0]), "7");
  EXPECT_STREQ(rnamlgetAtomAtomType(atoms[0]), "P");
  // Exact comparison is sound here because 1.5, -2, 0.25 and 0.5 have exact binary forms. A value
  // such as 0.1 would need the float suffix at least.
  EXPECT_EQ(rnamlgetAtomX(atoms[0]), 1.5f);
  EXPECT_EQ(rnamlgetAtomY(atoms[0]), -2.0f);
  EXPECT_EQ(rnamlgetAtomZ(atoms[0]), 0.25f);
  EXPECT_EQ(rnamlgetAtomOccupancy(atoms[0]), 0.5f);
  // The charge is a string, so its plus sign survives.
  EXPECT_STREQ(rnamlgetAtomCharge(atoms[0]), "+1");
  EXPECT_STREQ(rnamlgetAtomAtomType(atoms[1]), "OP1");
}

// A revision has mixed content, so loose text must become records of its own, placed among the
// element children at the point where it was read.
TEST_F(Unmarshal, RevisionKeepsTextAndDatesInOrder)
{
  Read r = unmarshalText(doc("<revision>before<date><year>2004</year></date>after</revision>"));
  ASSERT_NE(r.root, nullptr);
  std::vector<rnamlOBJECT*> children =
      membersOf(rnamlgetRevisionChildren(first(rnamlgetRnamlChildren(r.root.get()))));
  // Three members: the text before the date, the date, and the text after it. The year's text must
  // not show up as a fourth.
  ASSERT_EQ(children.size(), 3u);
  EXPECT_STREQ(rnamlgetPcDataValue(children[0]), "before");
  EXPECT_EQ(rnamlgetDateYear(children[1]), 2004);
  EXPECT_STREQ(rnamlgetPcDataValue(children[2]), "after");
}

// Where an element may occur two or three times, the record has numbered fields instead of a list.
// The reader must fill the first free one, so the tests use different values per occurrence to
// reveal a swap or an overwrite.
TEST_F(Unmarshal, RepeatedChildrenFillTheirSlotsInOrder)
{
  const std::string baseId = "<base-id><position>%</position></base-id>";
  // Puts the number in place of the percent sign in a copy of the template, so id(2) is a base-id
  // whose position is 2.
  auto id = [&](int n) {
    std::string s = baseId;
    s.replace(s.find('%'), 1, std::to_string(n));
    return s;
  };
  // The base-ids and atom-types of the distance constraint alternate, so each kind must be counted
  // apart: P is the first atom-type although it is the second child.
  Read r = unmarshalText(
      doc("<molecule id=\"m\"><structure><model><str-annotation>"
          "<distance-constraint>" +
          id(1) + "<atom-type>P</atom-type>" + id(2) +
          "<atom-type>N1</atom-type><mean>4</mean><range>0.5</range></distance-constraint>"
          "<base-triple><base-pair><base-id-5p>" +
          id(1) + "</base-id-5p><base-id-3p>" + id(2) +
          "</base-id-3p></base-pair><base-pair-id ref=\"p2\"/><base-pair-id ref=\"p3\"/>"
          "</base-triple>"
          "<base-stack>" +
          id(3) + id(4) +
          "</base-stack>"
          "<pseudoknot><helix-id ref=\"h1\"/><helix-id ref=\"h2\"/></pseudoknot>"
          "</str-annotation></model></structure></molecule>"));
  ASSERT_NE(r.root, nullptr) << r.err;
  rnamlOBJECT* molecule = first(rnamlgetRnamlChildren(r.root.get()));
  rnamlOBJECT* model = first(rnamlgetStructureModels(rnamlgetMoleculeStructure(molecule)));
  std::vector<rnamlOBJECT*> annotations =
      membersOf(rnamlgetStrAnnotationChildren(rnamlgetModelStrAnnotation(model)));
  // The four annotations of different kinds share one list, and the indexes below rely on their
  // order in the text: constraint, triple, stack, pseudoknot.
  ASSERT_EQ(annotations.size(), 4u);
  rnamlOBJECT* dc = annotations[0];
  EXPECT_EQ(rnamlgetBaseIdPosition(rnamlgetDistanceConstraintBaseId1(dc)), 1);
  EXPECT_EQ(rnamlgetBaseIdPosition(rnamlgetDistanceConstraintBaseId2(dc)), 2);
  EXPECT_STREQ(rnamlgetDistanceConstraintAtomType1(dc), "P");
  EXPECT_STREQ(rnamlgetDistanceConstraintAtomType2(dc), "N1");
  EXPECT_EQ(rnamlgetDistanceConstraintMean(dc), 4.0f);
  EXPECT_EQ(rnamlgetDistanceConstraintRange(dc), 0.5f);
  rnamlOBJECT* triple = annotations[1];
  // A slot of a triple can hold a whole pair or a reference to one. The pair comes first here, and
  // the two references take slots 2 and 3.
  EXPECT_TRUE(rnamlisBasePair(rnamlgetBaseTripleChild1(triple)));
  EXPECT_STREQ(rnamlgetBasePairIdRef(rnamlgetBaseTripleChild2(triple)), "p2");
  EXPECT_STREQ(rnamlgetBasePairIdRef(rnamlgetBaseTripleChild3(triple)), "p3");
  EXPECT_EQ(rnamlgetBaseIdPosition(rnamlgetBaseStackBaseId2(annotations[2])), 4);
  EXPECT_STREQ(rnamlgetHelixIdRef(rnamlgetPseudoknotHelixId1(annotations[3])), "h1");
  EXPECT_STREQ(rnamlgetHelixIdRef(rnamlgetPseudoknotHelixId2(annotations[3])), "h2");
}

// Gathers the attribute rules: strings copied, flags turned into 0 or 1, lengths into numbers, and
// a table's text into a list of integers.
TEST_F(Unmarshal, AttributesFlagsAndNumberingTables)
{
  Read r = unmarshalText(
      doc("<molecule id=\"m\" type=\"dna\" reference-ids=\"r1 r2\" comment=\"c\">"
          "<sequence circular=\"yes\" length=\"3\" strand=\"A\">"
          "<numbering-system id=\"n1\" used-in-file=\"false\">"
          "<numbering-table length=\"3\">1 2\n\t3</numbering-table></numbering-system>"
          "<numbering-system id=\"n2\" used-in-file=\"true\"/>"
          "<seq-data>ACG</seq-data></sequence></molecule>"));
  ASSERT_NE(r.root, nullptr) << r.err;
  rnamlOBJECT* molecule = first(rnamlgetRnamlChildren(r.root.get()));
  EXPECT_STREQ(rnamlgetMoleculeType(molecule), "dna");
  EXPECT_STREQ(rnamlgetObjectComment(molecule), "c");
  EXPECT_EQ(dtdkitsize(rnamlgetObjectReferenceIds(molecule)), 1); // whole, unsplit
  // The string form is a separate allocation which the caller must free; the list it was made from
  // remains in the molecule.
  char* ids = rnamlgetObjectReferenceIdsString(molecule);
  EXPECT_STREQ(ids, "r1 r2");
  free(ids);
  rnamlOBJECT* sequence = first(rnamlgetMoleculeSequences(molecule));
  EXPECT_EQ(rnamlgetSequenceCircular(sequence), 0); // only "true" sets it
  EXPECT_EQ(rnamlgetSequenceLength(sequence), 3);
  EXPECT_STREQ(rnamlgetSeqDataValue(rnamlgetSequenceSeqData(sequence)), "ACG");
  std::vector<rnamlOBJECT*> systems = membersOf(rnamlgetSequenceNumberingSystems(sequence));
  ASSERT_EQ(systems.size(), 2u);
  EXPECT_EQ(rnamlgetNumberingSystemUsedInFile(systems[0]), 0);
  EXPECT_EQ(rnamlgetNumberingSystemUsedInFile(systems[1]), 1);
  rnamlOBJECT* table = first(rnamlgetNumberingSystemChildren(systems[0]));
  // The children of a numbering system can be tables or ranges, so the kind is asserted before the
  // values are fetched.
  ASSERT_TRUE(rnamlisNumberingTable(table));
  std::vector<int> values;
  // This list stores plain integers in place of record pointers. They must be cast back through
  // intptr_t and never dereferenced. The text "1 2\n\t3" gives three members, as any blank
  // separates them.
  for (rnamlOBJECT* v : membersOf(rnamlgetNumberingTableValues(table)))
    values.push_back(static_cast<int>(reinterpret_cast<intptr_t>(v)));
  EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
}

// One rejected document. The name serves to identify it in test output.
struct Broken {
  const char* name;
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the same namespace as
// Broken. Without it the parameter would be printed as raw bytes.
void PrintTo(const Broken& b, std::ostream* os)
{
  *os << b.name;
}

// Some entries are not well-formed XML, such as the mismatched tag or the repeated attribute.
// Others are well-formed but put an element where its parent record has no place for it, such as a
// year directly under the root. Both sorts must end in the same way. Building the entries during
// start-up works because kProlog is a constant array, ready before doc() first runs.
const Broken kBroken[] = {
    {"empty input", ""},
    {"not XML", "ATOM      1  P     G A   1      1.0  2.0  3.0\n"},
    {"root element molecule", std::string(kProlog) + "<molecule id=\"m\"/>"},
    {"atom directly in a model",
     doc("<molecule id=\"m\"><structure><model><atom/></model></structure></molecule>")},
    {"leaf under the wrong record", doc("<molecule id=\"m\"><position>1</position></molecule>")},
    {"leaf at the root", doc("<year>2004</year>")},
    {"text record under the wrong record", doc("<title>t</title>")},
    {"rnaml inside a molecule", doc("<molecule id=\"m\"><rnaml version=\"1.1\"/></molecule>")},
    {"mismatched end tag", doc("<molecule id=\"m\"></structure>")},
    {"syntax error", doc("<molecule id=\"m\"><<</molecule>")},
    {"garbage after the root", doc("") + "<extra/>"},
    {"repeated attribute", doc("<molecule id=\"m\" id=\"n\"/>")},
};

// Adds the table entry as a parameter to the same fixture, so each broken document runs as a test
// of its own.
class BrokenDocument : public Unmarshal, public ::testing::WithParamInterface<Broken> {};

TEST_P(BrokenDocument, GivesNoRoot)
{
  Read r = unmarshalText(GetParam().text);
  EXPECT_EQ(r.root, nullptr);
  // The parser leaves its tree in this global. It must be null after a failure, or a later reader
  // could pick up a partial tree.
  EXPECT_EQ(dtdkitast, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Unmarshal, BrokenDocument, ::testing::ValuesIn(kBroken));

// Calls the parser directly first, then the unmarshaller on the same text, so that the low-level
// signals and the public result are checked against each other.
TEST_F(Unmarshal, ParseFailuresAreFailuresWhateverTheParserBuilt)
{
  // dtdkitparse tells a failure by its result and by leaving no tree: both give NULL.
  for (const char* text : {"<rnaml version=\"1.1\"><molecule id=\"m\">",    // 1: cut short
                           "<rnaml version=\"1.1\"></molecule></rnaml>"}) { // 2: mismatch
    // fmemopen takes a writable buffer, so the literal is copied into a string that outlives the
    // stream.
    std::string s = text;
    FILE* f = fmemopen(&s[0], s.size(), "r");
    dtdkitin = dtdkitnewFileInputStreamFILE(f);
    // Starts as success, so the check for a non-zero result can pass only if the parser has set
    // it.
    int result = 0;
    stderrOf([&] { result = dtdkitparse(); });
    EXPECT_NE(result, 0) << text;
    EXPECT_EQ(dtdkitast, nullptr) << text;
    // The wrapper is deleted while the FILE under it is still open, and the global is cleared so
    // that no later parse reads from a deleted stream. The FILE is closed last, by the test that
    // opened it.
    dtdkitdeleteInputStream(dtdkitin);
    dtdkitin = nullptr;
    fclose(f);
    EXPECT_EQ(unmarshalText(s).root, nullptr) << text;
  }
}

// A good document, a bad one, then a good one again: state kept between reads must not let the
// second return the first's root, nor hinder the third.
TEST_F(Unmarshal, AbandonedDocumentNeverGivesAnEarlierRoot)
{
  Read good = unmarshalText(doc("<molecule id=\"m\"/>"));
  ASSERT_NE(good.root, nullptr);
  // The molecule is accepted and the misplaced atom comes after it, so reading is given up with
  // records already begun.
  Read bad = unmarshalText(doc("<molecule id=\"m\"><atom/></molecule>"));
  EXPECT_EQ(bad.root, nullptr);
  EXPECT_EQ(rnamlgetRoot(), nullptr);
  Read again = unmarshalText(doc("<molecule id=\"n\"/>"));
  ASSERT_NE(again.root, nullptr);
  // Comparing addresses means something only because the first root is still held; had it been
  // freed, the new one could lawfully land at the same address.
  EXPECT_NE(again.root.get(), good.root.get());
}

// A fuller document: records of most kinds in the places RNAML gives them.
const std::string kFull = doc(
    "<molecule id=\"m1\" comment=\"tRNA\" database-ids=\"e1\">"
    "<identity><name>tRNA-Phe</name><taxonomy><domain>Eukarya</domain><species>yeast</species>"
    "</taxonomy></identity>"
    "<sequence strand=\"A\" length=\"4\"><numbering-system id=\"n1\" used-in-file=\"true\">"
    "<numbering-range><start>1</start><end>4</end></numbering-range>"
    "<numbering-range><start>5</start><length>2</length></numbering-range></numbering-system>"
    "<numbering-system id=\"n2\"><numbering-table length=\"2\">1 3</numbering-table>"
    "</numbering-system><seq-data>GCGG</seq-data><seq-annotation><modification><base-id>"
    "<position>2</position></base-id><modified-type>m2G</modified-type></modification>"
    "<segment><seg-name>acceptor</seg-name><base-id-5p><base-id><position>1</position></base-id>"
    "</base-id-5p><length>3</length></segment></seq-annotation></sequence>"
    "<structure><model id=\"x1\"><model-info><method>X-ray</method><resolution>1.93</resolution>"
    "<free-energy>-12.5</free-energy><free-energy>-3</free-energy></model-info>"
    "<base><strand>A</strand><position>1</position><base-type>G</base-type><alt-loc>B</alt-loc>"
    "<atom serial=\"1\"><atom-type>P</atom-type><coordinates>1.5 2.25 -3</coordinates>"
    "<temp-factor>20.5</temp-factor><seg-id>S</seg-id><element>P</element></atom></base>"
    "<base><position>2</position></base>"
    "<str-annotation><base-conformation><base-id><molecule-id ref=\"m1\"/><model-id ref=\"x1\"/>"
    "<position>1</position></base-id><pucker>C3'-endo</pucker><glycosyl>anti</glycosyl>"
    "<base-torsion-angles><alpha>-68.5</alpha><chi>-160</chi><nu4>12.25</nu4>"
    "</base-torsion-angles></base-conformation>"
    "<base-pair><base-id-5p><base-id><position>1</position></base-id></base-id-5p><base-id-3p>"
    "<base-id><position>2</position></base-id></base-id-3p><edge-5p>W</edge-5p>"
    "<bond-orientation>c</bond-orientation></base-pair>"
    "<helix id=\"h1\"><base-id-5p><base-id><position>1</position></base-id></base-id-5p>"
    "<base-id-3p><base-id><position>2</position></base-id></base-id-3p><length>1</length></helix>"
    "<single-strand><segment><base-id-5p><base-id><position>1</position></base-id></base-id-5p>"
    "<base-id-3p><base-id><position>2</position></base-id></base-id-3p></segment></single-strand>"
    "<surface-constraint><base-id><position>1</position></base-id><atom-type>N1</atom-type>"
    "<surface-value>0.75</surface-value></surface-constraint></str-annotation>"
    "<secondary-structure-display><ss-base-coord><base-id><position>1</position></base-id>"
    "<coordinates>10 20.5</coordinates></ss-base-coord></secondary-structure-display>"
    "</model></structure></molecule>"
    "<molecule-class><identity><name>tRNAs</name></identity><molecule-id ref=\"m1\"/>"
    "<consensus-molecule><alignment-id ref=\"al1\"/><molecule id=\"c1\"/></consensus-molecule>"
    "<alignment id=\"al1\"><ali-sequence><molecule-id ref=\"m1\"/><seq-data>GC-GG</seq-data>"
    "</ali-sequence></alignment></molecule-class>"
    "<interactions><str-annotation/></interactions>"
    "<reference id=\"r1\"><author><person><first-name>A.</first-name><last-name>B</last-name>"
    "<affiliation>Lab</affiliation></person></author><title>On tRNA</title>"
    "<journal>J</journal><date><day>3</day><month>4</month><year>2004</year></date>"
    "<pubmed-id>123</pubmed-id><book-title>Book</book-title><editor>E</editor>"
    "<volume>12</volume><issue>3</issue><pages>100,110</pages><path><url>http://x/y</url>"
    "</path></reference>"
    "<database-entry id=\"e1\"><database>PDB</database><entry>1EHZ</entry><path><file>1ehz.pdb"
    "</file></path></database-entry>"
    "<analysis id=\"an1\"><program><prog-name>tessel</prog-name><prog-version>3</prog-version>"
    "<reference id=\"r2\"/></program><date><year>2005</year></date></analysis>"
    "<revision>first revision</revision>");

// Indented output puts line ends and blanks between elements, which mixed content (a
// revision holding a date) would read back as text: the document has none.
TEST_F(Unmarshal, RoundTripThroughTheMarshaller)
{
  // The second argument asks for validation, so the empty error text below says that the document
  // fits the DTD as well as that it was read.
  Read r = unmarshalText(kFull, true);
  ASSERT_NE(r.root, nullptr);
  EXPECT_EQ(r.err, ""); // valid against the compiled-in DTD
  // Molecule, molecule-class, interactions, reference, database-entry, analysis and revision:
  // seven children of the root.
  EXPECT_EQ(dtdkitsize(rnamlgetRnamlChildren(r.root.get())), 7);
  std::string written = marshalText(r.root.get(), true, true);
  Read back = unmarshalText(written, true);
  ASSERT_NE(back.root, nullptr);
  EXPECT_EQ(back.err, "");
  EXPECT_TRUE(rnamlequals(r.root.get(), back.root.get()));
  // Writing the re-read tree must give the same text again, a second check beside record equality
  // that nothing shifted on the way.
  EXPECT_EQ(marshalText(back.root.get(), true), written);
}

TEST_F(Unmarshal, EveryTruncationOfADocumentFailsCleanly)
{
  // Shows first that the whole text can be read, so that the failures below come from the cut
  // alone.
  ASSERT_NE(unmarshalText(kFull).root, nullptr);
  // Cut before the root's end tag is complete, the document is not whole.
  size_t end = kFull.rfind("</rnaml>") + strlen("</rnaml>");
  // Steps by 7 to keep the run short, so one length in seven is tried, from the empty text
  // upwards. The bound leaves out the trailing line end, since a document lacking just that is
  // still complete.
  for (size_t n = 0; n < end; n += 7)
    EXPECT_EQ(unmarshalText(kFull.substr(0, n)).root, nullptr) << n;
}

// Compares a tree read from a compressed file with one read from the same text in memory, so the
// compression must leave no trace in the records.
TEST_F(Unmarshal, GzipInput)
{
  std::string path = std::string(BUILD_DIR) + "/rnaml-gzip-test.xml.gz";
  gzFile gz = gzopen(path.c_str(), "wb");
  gzwrite(gz, kFull.data(), static_cast<unsigned>(kFull.size()));
  gzclose(gz);
  int fd = open(path.c_str(), O_RDONLY);
  dtdkitINPUTSTREAM* in = dtdkitnewGZIPInputStreamFD(fd);
  Rec u(rnamlnewUnmarshaller());
  Rec root(rnamlunmarshallUnmarshallerStream(u.get(), in));
  // The stream is closed and deleted once the tree is built; the comparison below then shows that
  // the tree does not depend on it.
  dtdkitcloseGZIPInputStream(in);
  dtdkitdeleteGZIPInputStream(in);
  unlink(path.c_str());
  Read plain = unmarshalText(kFull);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(rnamlequals(root.get(), plain.root.get()));
}

TEST_F(Unmarshal, BadArguments)
{
  Rec u(rnamlnewUnmarshaller());
  Rec notOne(rnamlnewMarshaller());
  // Library calls do not reset errno on success, so it is cleared before each attempt; otherwise
  // EINVAL from an earlier one could satisfy the check.
  errno = 0;
  EXPECT_EQ(rnamlunmarshallUnmarshaller(u.get(), nullptr), nullptr);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  // The stream argument is a real one here, so the wrong kind of record is the sole reason for
  // refusal.
  EXPECT_EQ(rnamlunmarshallUnmarshaller(notOne.get(), stdin), nullptr);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  // A string object of dtdkit where an input stream is expected: the kind of the object is
  // checked, beyond its being non-null.
  Owned notAStream(S("x"));
  EXPECT_EQ(rnamlunmarshallUnmarshallerStream(u.get(), notAStream.get()), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(Unmarshal, MakingOneSwitchesReportsOnAndSettingsAreRecords)
{
  // The option word is shared by the process, so this test depends on it being zero before the
  // first unmarshaller is made.
  EXPECT_EQ(dtdkitUserOptions, 0);
  Rec u(rnamlnewUnmarshaller());
  // Both low bits must be set; the mask leaves other bits open.
  EXPECT_EQ(dtdkitUserOptions & 3, 3);
  // The setter returns what it stored, and 5 is kept as given, not reduced to 1.
  EXPECT_EQ(rnamlsetUnmarshallerValidating(u.get(), 5), 5);
  Rec copy(rnamlclone(u.get()));
  EXPECT_TRUE(rnamlequalsUnmarshaller(u.get(), copy.get()));
  // Changing the copy must leave the original at 5, which is what makes the two unequal
  // afterwards.
  rnamlsetUnmarshallerValidating(copy.get(), 0);
  EXPECT_FALSE(rnamlequals(u.get(), copy.get()));
  Rec m(rnamlnewMarshaller());
  // Given a record of another kind, the setter stores nothing it could report and returns 0, not
  // the value passed.
  EXPECT_EQ(rnamlsetUnmarshallerValidating(m.get(), 1), 0);
  EXPECT_FALSE(rnamlequals(u.get(), m.get()));
}

} // namespace
