// Records to XML: the layout of each field, the head attributes, required children, the
// document with its prolog, and the registration of the compiled-in DTD.
#include "helpers.h"

#include <functional>

namespace {

// Tests here build records by hand, convert them to dtdkit trees and compare the printed text with
// literals. A conversion yields a tree apart from the record, so the record and the tree are
// released separately. Since the literals are compared exactly, a change in field order, number
// format or indentation shows up as a failure.
class ToXML : public RnamlTest {};

// Stands "<null>" in for a missing tree, so a failed conversion appears as a readable mismatch and
// not as a crash in the printer.
std::string prettyOf(rnamlOBJECT* record)
{
  dtdkitOBJECT* tree = rnamltoXML(record);
  if (tree == nullptr)
    return "<null>";
  std::string text = pretty(tree);
  // The tree is the caller's to delete, and the text has already been copied out of it.
  dtdkitdelete(tree);
  return text;
}

// The record is made by a function and not stored, so nothing is allocated in the library while
// the table is set up and each test gets a fresh record.
struct LayoutCase {
  const char* name;
  std::function<rnamlOBJECT*()> build;
  const char* xml; // indented
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
  *os << c.name;
}

// Takes the values that nearly every atom case varies. An occupancy of 0 counts as not given: the
// case that passes 0 expects no occupancy element.
rnamlOBJECT* withAtom(float x, float y, float z, float occupancy)
{
  rnamlOBJECT* a = rnamlnewAtom();
  rnamlsetAtomX(a, x);
  rnamlsetAtomY(a, y);
  rnamlsetAtomZ(a, z);
  rnamlsetAtomOccupancy(a, occupancy);
  return a;
}

// Floats are written with six decimals. Most fields left at their defaults are skipped, but a few
// kinds write them regardless: an atom its coordinates, an end its -1, pages their "-1,-1".
const LayoutCase kLayouts[] = {
    {"new atom: coordinates always", [] { return rnamlnewAtom(); },
     "<atom>\n  <coordinates>0.000000 0.000000 0.000000</coordinates>\n</atom>\n"},
    {"atom with coordinates and occupancy", [] { return withAtom(1, 2, 3, 0.5f); },
     "<atom>\n  <coordinates>1.000000 2.000000 3.000000</coordinates>\n"
     "  <occupancy>0.500000</occupancy>\n</atom>\n"},
    {"atom fields in order",
     [] {
       // Y and Z are zero and still written, as the three coordinates form one element, while the
       // zero occupancy is dropped.
       rnamlOBJECT* a = withAtom(-0.5f, 0, 0, 0);
       rnamlsetAtomSerial(a, "12");
       // The apostrophe must come out as a character reference in the text.
       rnamlsetAtomAtomType(a, "C1'");
       rnamlsetAtomTempFactor(a, 20.25f);
       // Charge is set before element but written after it: the order of the output is fixed by
       // the kind of record, not by the order of the calls.
       rnamlsetAtomCharge(a, "-1");
       rnamlsetAtomElement(a, "C");
       return a;
     },
     "<atom serial=\"12\">\n  <atom-type>C1&#39;</atom-type>\n"
     "  <coordinates>-0.500000 0.000000 0.000000</coordinates>\n"
     "  <temp-factor>20.250000</temp-factor>\n  <element>C</element>\n"
     "  <charge>-1</charge>\n</atom>\n"},
    {"base with position and insertion",
     [] {
       rnamlOBJECT* b = rnamlnewBase();
       rnamlsetBasePosition(b, 12);
       // The insertion is a single character, not a string, and is written as one letter of text.
       rnamlsetBaseInsertion(b, 'A');
       return b;
     },
     "<base>\n  <position>12</position>\n  <insertion>A</insertion>\n</base>\n"},
    {"base without insertion",
     [] {
       rnamlOBJECT* b = rnamlnewBase();
       rnamlsetBasePosition(b, 12);
       // Strand is set after the position and yet written first.
       rnamlsetBaseStrand(b, "A");
       rnamlsetBaseBaseType(b, "G");
       return b;
     },
     "<base>\n  <strand>A</strand>\n  <position>12</position>\n  <base-type>G</base-type>\n"
     "</base>\n"},
    {"new date: empty", [] { return rnamlnewDate(); }, "<date/>\n"},
    {"new end: -1", [] { return rnamlnewEnd(); }, "<end>-1</end>\n"},
    {"new pages", [] { return rnamlnewPages(); }, "<pages>-1,-1</pages>\n"},
    {"new free energy: the largest float", [] { return rnamlnewFreeEnergy(); },
     "<free-energy>340282346638528859811704183484516925440.000000</free-energy>\n"},
    {"numbering table with values",
     [] {
       rnamlOBJECT* t = rnamlnewNumberingTable();
       // The length is a field of its own, set here by hand to match the three values added next.
       // In the empty table, where it is not set, no length attribute appears.
       rnamlsetNumberingTableLength(t, 3);
       for (int v : {1, 2, 3})
         rnamladdNumberingTableValue(t, v);
       return t;
     },
     "<numbering-table length=\"3\">1 2 3</numbering-table>\n"},
    {"empty numbering table", [] { return rnamlnewNumberingTable(); }, "<numbering-table/>\n"},
    {"circular sequence",
     [] {
       rnamlOBJECT* s = rnamlnewSequence();
       // A flag of 1 is written as circular="true"; left at 0 the attribute is omitted, as the
       // linear case shows.
       rnamlsetSequenceCircular(s, 1);
       rnamlsetSequenceLength(s, 76);
       rnamlsetSequenceStrand(s, "A");
       return s;
     },
     "<sequence strand=\"A\" length=\"76\" circular=\"true\"/>\n"},
    {"linear sequence", [] { return rnamlnewSequence(); }, "<sequence/>\n"},
    {"dna molecule",
     [] {
       rnamlOBJECT* m = rnamlnewMolecule();
       // A type of dna is written, while a new molecule's default type gives no attribute. The id
       // comes first in the output although it is set second.
       rnamlsetMoleculeType(m, "dna");
       rnamlsetMoleculeId(m, "m1");
       return m;
     },
     "<molecule id=\"m1\" type=\"dna\"/>\n"},
    {"rna molecule", [] { return rnamlnewMolecule(); }, "<molecule/>\n"},
    {"head attributes before the kind's",
     [] {
       rnamlOBJECT* m = rnamlnewModel();
       rnamlsetModelId(m, "model1");
       rnamlsetObjectComment(m, "c");
       // Ids are added one at a time and joined by a blank in a single attribute, so r1 and r2
       // become "r1 r2".
       rnamladdObjectReferenceId(m, "r1");
       rnamladdObjectReferenceId(m, "r2");
       return m;
     },
     "<model comment=\"c\" reference-ids=\"r1 r2\" id=\"model1\"/>\n"},
    {"revision: text and a date in order",
     [] {
       rnamlOBJECT* r = rnamlnewRevision();
       rnamlOBJECT* text = rnamlnewPcData();
       rnamlsetPcDataValue(text, "first");
       // Text and dates go into one list, so the order of these calls is the order in the output.
       // The date follows directly on the text, with no line end that would add to it.
       rnamladdRevisionChild(r, text);
       rnamlOBJECT* date = rnamlnewDate();
       rnamlsetDateYear(date, 2004);
       rnamladdRevisionChild(r, date);
       return r;
     },
     "<revision>first<date>\n    <year>2004</year>\n  </date>\n</revision>\n"},
    {"numbering system flag and nested ranges",
     [] {
       rnamlOBJECT* ns = rnamlnewNumberingSystem();
       rnamlsetNumberingSystemUsedInFile(ns, 1);
       rnamlsetNumberingSystemId(ns, "n1");
       rnamlOBJECT* range = rnamlnewNumberingRange();
       rnamlsetNumberingRangeStart(range, 1);
       rnamlOBJECT* length = rnamlnewLength();
       rnamlsetLengthValue(length, 76);
       // The end of a range accepts a length record as well as an end record, and the element
       // written takes its name from the record: start 1 with length 76.
       rnamlsetNumberingRangeEnd(range, length);
       rnamladdNumberingSystemChild(ns, range);
       return ns;
     },
     "<numbering-system id=\"n1\" used-in-file=\"true\">\n  <numbering-range>\n"
     "    <start>1</start>\n    <length>76</length>\n  </numbering-range>\n"
     "</numbering-system>\n"},
};

class Layout : public ToXML, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, OfOneRecord)
{
  // Holds the outer record alone; its children are reached through it.
  Rec r(GetParam().build());
  EXPECT_EQ(prettyOf(r.get()), GetParam().xml);
}

INSTANTIATE_TEST_SUITE_P(ToXML, Layout, ::testing::ValuesIn(kLayouts));

// A text record turns into character data, not an element, and a value that was never set becomes
// an empty string, not a null one.
TEST_F(ToXML, PcDataIsCharacterData)
{
  Rec text(rnamlnewPcData());
  dtdkitOBJECT* data = rnamltoXMLPcData(text.get());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->kind, dtdkitKindCharData);
  EXPECT_STREQ(dtdkitgetStringStr(dtdkitgetCharDataString(data)), "");
  dtdkitdelete(data);
}

// A failure anywhere below the top must discard the whole tree, not leave a gap in it, and must be
// reported once however deep it lies.
TEST_F(ToXML, MissingRequiredChildrenAndUnwritableRecordsFailTheWholeTree)
{
  struct Case {
    const char* name;
    std::function<rnamlOBJECT*()> build;
  } cases[] = {
      {"path without child", [] { return rnamlnewPath(); }},
      {"base triple with two children",
       [] {
         // Two of the three slots are filled, so the missing third is what makes the triple
         // unwritable.
         rnamlOBJECT* t = rnamlnewBaseTriple();
         rnamlsetBaseTripleChild1(t, rnamlnewBasePair());
         rnamlsetBaseTripleChild2(t, rnamlnewBasePairId());
         return t;
       }},
      {"root holding a marshaller record",
       [] {
         rnamlOBJECT* root = rnamlnewRnaml();
         // The molecule is writable and comes first, so part of the output already exists when the
         // marshaller record is refused.
         rnamladdRnamlChild(root, rnamlnewMolecule());
         rnamladdRnamlChild(root, rnamlnewMarshaller());
         return root;
       }},
      {"database entry deep inside a root, its path empty",
       [] {
         rnamlOBJECT* root = rnamlnewRnaml();
         rnamlOBJECT* entry = rnamlnewDataBaseEntry();
         // The empty path lies two levels below the root. The failure passes up through the entry,
         // and neither level may add a second report.
         rnamlsetDataBaseEntryPath(entry, rnamlnewPath());
         rnamladdRnamlChild(root, entry);
         return root;
       }},
  };
  for (const Case& c : cases) {
    Rec r(c.build());
    std::string text;
    std::string err = stderrOf([&] { text = xmlOf(r.get()); });
    EXPECT_EQ(text, "<null>") << c.name;
    EXPECT_EQ(countReports(err, "librnaml/object", "Invalid rnaml structure."), 1) << c.name;
    // The first line end must be the last character, so the output is one line. Empty output would
    // also pass this test, because both sides wrap to the same value; the count above is what
    // rules that out.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.name << ": one report, nothing else";
  }
  // The document of a root that cannot be written is none either.
  Rec root(rnamlnewRnaml());
  rnamladdRnamlChild(root.get(), rnamlnewUnmarshaller());
  dtdkitOBJECT* document = nullptr;
  stderrOf([&] { document = rnamltoXMLDocument(root.get()); });
  EXPECT_EQ(document, nullptr);
}

TEST_F(ToXML, GenericConversionReportsWhatIsNoElement)
{
  Rec marshaller(rnamlnewMarshaller());
  for (rnamlOBJECT* r : {static_cast<rnamlOBJECT*>(nullptr), marshaller.get()}) {
    // Starts as a non-null dummy, so finding null afterwards proves that the conversion returned
    // it.
    dtdkitOBJECT* tree = reinterpret_cast<dtdkitOBJECT*>(1);
    std::string err = stderrOf([&] { tree = rnamltoXML(r); });
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(countReports(err, "librnaml/object", "Invalid rnaml structure."), 1);
  }
  // The kind's own conversion of another kind is silent.
  Rec atom(rnamlnewAtom());
  // Asking whether an atom is a base is answered with null alone; the report belongs to the
  // generic conversion.
  std::string err = stderrOf([&] { EXPECT_EQ(rnamltoXMLBase(atom.get()), nullptr); });
  EXPECT_EQ(err, "");
}

TEST_F(ToXML, HeadAttributesNeedARecordAndAnElement)
{
  Rec atom(rnamlnewAtom());
  rnamlsetObjectComment(atom.get(), "c");
  // With either argument missing the call must do nothing. Both such calls come before the first
  // print, which still shows a bare element, and the last call shows that the same atom does have
  // an attribute to write.
  rnamltoXMLObjectAttributes(atom.get(), nullptr);
  Owned element(dtdkitnewElementWithName("x"));
  rnamltoXMLObjectAttributes(nullptr, element.get());
  EXPECT_EQ(compact(element.get()), "<x/>");
  rnamltoXMLObjectAttributes(atom.get(), element.get());
  EXPECT_EQ(compact(element.get()), "<x comment=\"c\"/>");
}

// A small document, byte for byte as the marshaller prints it, both ways.
rnamlOBJECT* smallDocument()
{
  rnamlOBJECT* root = rnamlnewRnaml();
  rnamlsetRnamlVersion(root, "1.1");
  rnamlOBJECT* molecule = rnamlnewMolecule();
  rnamlsetMoleculeId(molecule, "molecule1");
  rnamladdRnamlChild(root, molecule);
  rnamlOBJECT* structure = rnamlnewStructure();
  rnamlsetMoleculeStructure(molecule, structure);
  rnamlOBJECT* model = rnamlnewModel();
  rnamlsetModelId(model, "model1");
  rnamladdStructureModel(structure, model);
  rnamlOBJECT* base = rnamlnewBase();
  rnamlsetBaseStrand(base, "A");
  rnamlsetBasePosition(base, 1);
  rnamlsetBaseBaseType(base, "G");
  // The base is attached before its atom is added below, and the atom still appears in the
  // expected text: lists hold the record itself, not a copy taken at this moment.
  rnamladdModelBase(model, base);
  rnamlOBJECT* atom = rnamlnewAtom();
  rnamlsetAtomAtomType(atom, "P");
  rnamlsetAtomX(atom, 1.5f);
  rnamlsetAtomY(atom, -2.0f);
  rnamlsetAtomZ(atom, 0.25f);
  rnamladdBaseAtom(base, atom);
  return root;
}

TEST_F(ToXML, DocumentWithItsPrologByteForByte)
{
  Rec root(smallDocument());
  // Built from the library's constant so that the two expected texts share it; the next check pins
  // the constant itself.
  const std::string doctype = std::string("<!DOCTYPE rnaml SYSTEM \"") + rnamlDTDURL + "\">";
  EXPECT_STREQ(rnamlDTDURL, "http://localhost/rnaml/current/rnaml.dtd");
  // The same root is written twice, indented here and compact below, so writing must leave the
  // records unchanged.
  EXPECT_EQ(marshalText(root.get(), true),
            "<?xml version=\"1.0\"?>\n\n" + doctype +
                "\n"
                "<rnaml version=\"1.1\">\n"
                "  <molecule id=\"molecule1\">\n"
                "    <structure>\n"
                "      <model id=\"model1\">\n"
                "        <base>\n"
                "          <strand>A</strand>\n"
                "          <position>1</position>\n"
                "          <base-type>G</base-type>\n"
                "          <atom>\n"
                "            <atom-type>P</atom-type>\n"
                "            <coordinates>1.500000 -2.000000 0.250000</coordinates>\n"
                "          </atom>\n"
                "        </base>\n"
                "      </model>\n"
                "    </structure>\n"
                "  </molecule>\n"
                "</rnaml>\n");
  // Compact, as dtdkit's compact writer ends content and the prolog.
  EXPECT_EQ(marshalText(root.get(), false),
            "<?xml version=\"1.0\"?>" + doctype +
                "\n\n<rnaml version=\"1.1\"><molecule id=\"molecule1\"><structure><model "
                "id=\"model1\"><base><strand>A\n</strand><position>1\n</position><base-type>G\n"
                "</base-type><atom><atom-type>P\n</atom-type><coordinates>1.500000 -2.000000 "
                "0.250000\n</coordinates>\n</atom>\n</base>\n</model>\n</structure>\n</molecule>\n"
                "</rnaml>\n");
}

// A document needs a root record: a molecule or null gives none. The prolog, by contrast, can be
// built without any record, and the caller deletes it.
TEST_F(ToXML, DocumentOnlyOfARoot)
{
  Rec molecule(rnamlnewMolecule());
  EXPECT_EQ(rnamltoXMLDocument(molecule.get()), nullptr);
  EXPECT_EQ(rnamltoXMLDocument(nullptr), nullptr);
  dtdkitOBJECT* prolog = rnamlbuildProlog();
  ASSERT_NE(prolog, nullptr);
  EXPECT_EQ(dtdkitsize(dtdkitgetPrologMisc1(prolog)), 0);
  EXPECT_EQ(dtdkitsize(dtdkitgetPrologMisc2(prolog)), 0);
  dtdkitOBJECT* doctype = dtdkitgetPrologDtdDecl(prolog);
  EXPECT_STREQ(dtdkitgetStringStr(dtdkitgetDocTypeDeclName(doctype)), "rnaml");
  // No declarations are written inside the DOCTYPE; it names the DTD by its address alone.
  EXPECT_EQ(dtdkitsize(dtdkitgetDocTypeDeclMarkupDecl(doctype)), 0);
  dtdkitdelete(prolog);
}

// Registration is state of the process, so this test needs the DTD to be unregistered when it
// starts, which the first check confirms.
TEST_F(ToXML, InitialisationRegistersTheDTDOnce)
{
  Owned name(S("rnaml"));
  EXPECT_EQ(dtdkitgetStaticDTD(name.get()), nullptr);
  // The second call must neither report anything nor add a second entry: the version list below
  // holds "1.1" once.
  std::string err = stderrOf([] {
    rnamlinit();
    rnamlinit();
  });
  EXPECT_EQ(err, "");
  dtdkitOBJECT* versions = dtdkitgetStaticDTD(name.get());
  ASSERT_NE(versions, nullptr);
  EXPECT_EQ(textsOf(versions), (std::vector<std::string>{"1.1"}));
  dtdkitOBJECT* structure = dtdkitgetValidatorStructure("rnaml", "1.1");
  // Pins the number of entries obtained from the compiled-in DTD, so a change to the DTD that adds
  // or drops one has to be reflected here.
  EXPECT_EQ(dtdkitsize(structure), 124);
  dtdkitdelete(structure);
}

} // namespace
