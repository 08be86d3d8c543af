// The reader: molecules in document order among other children, the identifier and type
// of bases with and without their optional parts, the properties, and what is not RNAML.
#include "helpers.h"

#include "molbase/CException.h"

#include <sstream>

namespace {

class Reader : public RnamlTest {};

const char* nameOf(const t_Residue* type)
{
  return static_cast<const char*>(*type);
}

const char kDocument[] = R"(<?xml version="1.0"?>
<!DOCTYPE rnaml SYSTEM "http://localhost/rnaml/current/rnaml.dtd">
<rnaml version="1.1">
  <reference id="r1"><title>On stems</title></reference>
  <analysis id="a1"><date><year>2001</year></date></analysis>
  <molecule id="first" comment="a hairpin" reference-ids="r1" database-ids="d1 d2">
    <sequence><seq-data>GC</seq-data></sequence>
    <structure>
      <model id="x">
        <base>
          <strand>AB</strand><position>12</position><base-type>G</base-type>
          <insertion>B</insertion>
          <atom><atom-type>P</atom-type><coordinates>1.5 -2.25 3</coordinates></atom>
          <atom><atom-type>C1'</atom-type><coordinates>4 5 6</coordinates></atom>
        </base>
        <base><base-type>C</base-type></base>
      </model>
      <model><base><position>1</position><base-type>U</base-type></base></model>
    </structure>
  </molecule>
  <interactions/>
  <molecule id="second" type="dna"/>
</rnaml>
)";

TEST_F(Reader, MoleculesInDocumentOrderThenNull)
{
  Scratch doc("reader-doc.xml");
  doc.write(kDocument);
  auto molecules = readAll(doc.c_str());
  ASSERT_EQ(molecules.size(), 2u);
  const Molecule& first = *molecules[0];
  EXPECT_STREQ(first.getProperty("id"), "first");
  EXPECT_STREQ(first.getProperty("type"), "rna");
  EXPECT_STREQ(first.getProperty("comment"), "a hairpin");
  EXPECT_STREQ(first.getProperty("reference-ids"), "r1");
  EXPECT_STREQ(first.getProperty("analysis-ids"), "");
  EXPECT_STREQ(first.getProperty("database-ids"), "d1 d2");
  ASSERT_EQ(first.size(), 2u);
  const Model& model = *first.front();
  ASSERT_EQ(model.size(), 2u);

  // Strand "AB" gives chain A; position and insertion as given.
  const AbstractResidue& full = model[0];
  EXPECT_EQ(static_cast<const CResId&>(full), CResId(12, 'A', 'B'));
  // (A base this incomplete is demoted to the misc type of its name by molbase.)
  EXPECT_STREQ(nameOf(full.GetType()), "G");
  std::vector<CAtom> atoms = writtenAtoms(full);
  ASSERT_EQ(atoms.size(), 2u);
  const CAtom* p = full.res(a_P);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x, 1.5f);
  EXPECT_EQ(p->y, -2.25f);
  EXPECT_EQ(p->z, 3.0f);
  EXPECT_EQ(p->GetAltLoc(), ' ');
  EXPECT_NE(full.res(a_C1p), nullptr);

  // No strand, position or insertion; no atoms: still a residue.
  const AbstractResidue& bare = model[1];
  EXPECT_EQ(static_cast<const CResId&>(bare).GetChainId(), ' ');
  EXPECT_EQ(static_cast<const CResId&>(bare).GetResNo(), -1);
  EXPECT_EQ(static_cast<const CResId&>(bare).GetInsertionCode(), ' ');
  EXPECT_STREQ(nameOf(bare.GetType()), "C");
  EXPECT_TRUE(writtenAtoms(bare).empty());

  // A molecule without structure has no models.
  EXPECT_STREQ(molecules[1]->getProperty("id"), "second");
  EXPECT_STREQ(molecules[1]->getProperty("type"), "dna");
  EXPECT_EQ(molecules[1]->getProperty("comment"), nullptr);
  EXPECT_TRUE(molecules[1]->empty());
}

TEST_F(Reader, WhatIsNoRnamlGivesNothing)
{
  Scratch empty("reader-empty.xml"), broken("reader-broken.xml");
  empty.write("<?xml version=\"1.0\"?><rnaml version=\"1.1\"><reference id=\"r\"/></rnaml>");
  broken.write("<rnaml version=\"1.1\"><molecule id=\"m\"><base></molecule></rnaml>");
  std::string pdb = std::string(TEST_DATA_DIR) + "/pdb/1RAW.pdb";
  for (const char* path : {empty.c_str(), broken.c_str(), pdb.c_str()})
    EXPECT_TRUE(readAll(path).empty()) << path;

  // The comparison tool's entry: false with the model untouched, then the PDB reader.
  Model model;
  model.push_back(new CResidue(r_rA, {}, CResId(5)));
  std::string err =
      stderrOf([&] { EXPECT_FALSE(RnamlReader::readFirstModel(pdb.c_str(), model)); });
  ASSERT_EQ(model.size(), 1u);
  EXPECT_EQ(static_cast<const CResId&>(model[0]).GetResNo(), 5);
  EXPECT_FALSE(RnamlReader::readFirstModel("/nonexistent-dir/x.xml", model));
  EXPECT_EQ(model.size(), 1u);

  Scratch doc("reader-first.xml");
  doc.write(kDocument);
  err = stderrOf([&] { EXPECT_TRUE(RnamlReader::readFirstModel(doc.c_str(), model)); });
  ASSERT_EQ(model.size(), 2u);
  EXPECT_EQ(static_cast<const CResId&>(model[0]).GetResNo(), 12);
  EXPECT_TRUE(RnamlReader::readFirstModel(empty.c_str(), model) == false);
}

TEST_F(Reader, AFileThatCannotBeOpenedSaysWhy)
{
  std::string err;
  auto molecules = readAll("/nonexistent-dir/x.xml", &err);
  EXPECT_TRUE(molecules.empty());
  EXPECT_EQ(err, std::string("File /nonexistent-dir/x.xml ") + strerror(ENOENT) + "\n");
  RnamlReader none(static_cast<const char*>(nullptr));
  EXPECT_EQ(none.read(), nullptr);
}

// Texts the lookups cannot take (too long, missing) give uncatalogued types, never an
// overrun of their fixed fields; blanks and line ends around a name are not part of it.
TEST_F(Reader, OddTypeTextsGiveUncataloguedTypes)
{
  Scratch doc("reader-odd.xml");
  doc.write(R"(<rnaml version="1.1"><molecule id="m"><structure><model>
    <base><position>1</position><base-type>ABCDEFGHIJ</base-type>
      <atom><atom-type>ABCDEFGHIJKL</atom-type><coordinates>1 1 1</coordinates></atom>
      <atom><coordinates>2 2 2</coordinates></atom>
    </base>
    <base><position>2</position>
      <atom><atom-type>XYZ1234</atom-type><coordinates>3 3 3</coordinates></atom></base>
    <base><position>3</position><base-type>
      U
    </base-type><atom><atom-type> N3 </atom-type><coordinates>4 4 4</coordinates></atom></base>
  </model></structure></molecule></rnaml>)");
  auto molecules = readAll(doc.c_str());
  ASSERT_EQ(molecules.size(), 1u);
  ASSERT_EQ(molecules[0]->size(), 1u);
  const Model& model = *molecules[0]->front();
  ASSERT_EQ(model.size(), 3u);
  EXPECT_TRUE(model[0].GetType()->is_Misc());
  EXPECT_STREQ(nameOf(model[0].GetType()), "ABC");
  EXPECT_TRUE(model[1].GetType()->is_Misc());
  for (const AbstractResidue* r : {&model[0], &model[1]})
    for (const CAtom& a : writtenAtoms(*r))
      EXPECT_TRUE(a.GetType()->is_Misc()) << static_cast<const char*>(*a.GetType());
  EXPECT_EQ(writtenAtoms(model[0]).size() + writtenAtoms(model[1]).size(), 3u);
  EXPECT_STREQ(nameOf(model[2].GetType()), "U");
  EXPECT_NE(model[2].res(a_N3), nullptr);
}

// One base of one atom, whose coordinates are the text given.
std::string oneAtom(const std::string& coordinates)
{
  return "<rnaml version=\"1.1\"><molecule id=\"m\"><structure><model><base>"
         "<strand>B</strand><position>7</position><base-type>G</base-type>"
         "<atom><atom-type>P</atom-type><coordinates>" +
         coordinates + "</coordinates></atom></base></model></structure></molecule></rnaml>";
}

// As the PDB reader refuses them: a coordinate taken as 0, NaN or infinity would pass for data.
TEST_F(Reader, CoordinatesThatAreNotThreeFiniteNumbersAreRefused)
{
  Scratch doc("reader-coordinates.xml");
  for (const char* bad : {"nan 0 0", "abc", "1 2", "", "1e39 0 0", "0 -inf 0", "1 2 3 4", "1 2 3x",
                          "0x1p3 0 0", "1,5 2 3"}) {
    SCOPED_TRACE(std::string("\"") + bad + "\"");
    doc.write(oneAtom(bad));
    RnamlReader reader(doc.c_str());
    std::string message;
    stderrOf([&] {
      try {
        std::unique_ptr<Molecule> m(reader.read());
        ADD_FAILURE() << "read";
      } catch (const CLibException& e) {
        std::ostringstream text;
        text << e;
        message = text.str();
      }
    });
    EXPECT_EQ(message, "File " + doc.path() +
                           ": the coordinates of atom P of residue B7 are not three finite "
                           "numbers");
  }
  // Numbers between blanks and line ends, in any decimal form, are read as they stand.
  doc.write(oneAtom("\n  -1.5e1\t2.  .25 \n"));
  auto molecules = readAll(doc.c_str());
  ASSERT_EQ(molecules.size(), 1u);
  ASSERT_EQ(molecules[0]->size(), 1u);
  const std::vector<CAtom> atoms = writtenAtoms((*molecules[0]->front())[0]);
  ASSERT_EQ(atoms.size(), 1u);
  EXPECT_FLOAT_EQ(atoms[0].x, -15.0f);
  EXPECT_FLOAT_EQ(atoms[0].y, 2.0f);
  EXPECT_FLOAT_EQ(atoms[0].z, 0.25f);
}

// Residue names of three characters are looked up like shorter ones: a whole guanosine named
// "GUA" or "RG5" is a catalogued G; only a longer name is cut to an uncatalogued type.
TEST_F(Reader, ThreeLetterBaseTypesAreLookedUp)
{
  std::unique_ptr<Molecule> raw = readPdb(std::string(TEST_DATA_DIR) + "/pdb/1RAW.pdb");
  ASSERT_FALSE(raw->empty());
  Molecule one;
  one.push_back(new Model);
  one.front()->push_back((*raw->front())[0].clone());
  ASSERT_TRUE((*one.front())[0].GetType()->is_G());
  Scratch written("reader-g1.xml"), renamed("reader-g1-renamed.xml");
  {
    RnamlWriter writer(written.c_str());
    ASSERT_FALSE(writer.write(one));
  }
  const std::string text = written.contents();
  const std::string tag = "<base-type>G</base-type>";
  ASSERT_NE(text.find(tag), std::string::npos);
  for (const char* name : {"GUA", "RG5", "  G", "GUAN"}) {
    SCOPED_TRACE(name);
    std::string changed = text;
    changed.replace(changed.find(tag), tag.size(),
                    std::string("<base-type>") + name + "</base-type>");
    renamed.write(changed);
    auto molecules = readAll(renamed.c_str());
    ASSERT_EQ(molecules.size(), 1u);
    const t_Residue* type = (*molecules[0]->front())[0].GetType();
    if (std::string(name) == "GUAN") {
      EXPECT_TRUE(type->is_Misc());
      EXPECT_STREQ(nameOf(type), "GUA");
    } else {
      EXPECT_FALSE(type->is_Misc()) << nameOf(type);
      EXPECT_TRUE(type->is_G()) << nameOf(type);
    }
  }
}

} // namespace
