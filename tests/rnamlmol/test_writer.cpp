// The writer: a ten-model NMR ensemble written, checked by xmllint against the DTD of the
// compiled-in tables and read back atom for atom, plain and through gzip; what a written
// base holds; molecule ids, missing models and empty id lists.
#include "helpers.h"

#include "rnamlcxx/Streams.h"

#include <cmath>

namespace {

// Tests RnamlWriter by round trip: structures come in through readPdb or readAll, are written to
// scratch files, and the text is searched for the elements it should hold. The ensemble test also
// reads its files back and compares them with the source through expectSameModels, while
// xmllintStatus adds a second judgement against the DTD. The writer's calls return false on
// success and true on failure. Each writer that produces a file lives in a block of its own, which
// ends before the file is read.
class Writer : public RnamlTest {};

const std::string k1raw = std::string(TEST_DATA_DIR) + "/pdb/1RAW.pdb";

// Whether xmllint takes the document as valid against the DTD text of the tables.
int xmllintStatus(const std::string& document)
{
  // The version probe tells a missing xmllint (-1) from a document that fails validation (a
  // positive status).
  int status = 0;
  runProgram({"/usr/bin/xmllint", "--version"}, &status);
  if (status != 0)
    return -1;
  Scratch dtd("writer-rnaml.dtd");
  // The text is allocated with malloc for the caller, hence free rather than delete.
  char* text = buildrnaml_1_1Text();
  dtd.write(text);
  free(text);
  runProgram({"/usr/bin/xmllint", "--noout", "--nonet", "--dtdvalid", dtd.path(), document},
             &status);
  return status;
}

// Residue for residue, atom for atom: identifiers, types and written atoms within 1e-5.
void expectSameModels(const Molecule& want, const Molecule& got)
{
  // A failed ASSERT returns from this helper only, and the calling test goes on. The sizes must
  // match before the walk, because g and r advance without end checks of their own.
  ASSERT_EQ(got.size(), want.size());
  auto g = got.begin();
  for (const Model* w : want) {
    const Model& model = **g++;
    ASSERT_EQ(model.size(), w->size());
    auto r = model.begin();
    for (const AbstractResidue& expected : *w) {
      const AbstractResidue& actual = *r++;
      EXPECT_EQ(static_cast<const CResId&>(actual), static_cast<const CResId&>(expected));
      // An uncatalogued residue (the AMP of 1RAW) is written with its one-letter code X.
      if (expected.GetType()->is_Misc())
        EXPECT_TRUE(actual.GetType()->is_Misc());
      else
        EXPECT_EQ(actual.GetType(), expected.GetType());
      // Both sides go through the same filter, so atoms the writer leaves out on purpose do not
      // count as lost.
      std::vector<CAtom> a = writtenAtoms(actual), e = writtenAtoms(expected);
      ASSERT_EQ(a.size(), e.size()) << static_cast<const CResId&>(expected);
      for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].GetType(), e[i].GetType());
        EXPECT_NEAR(a[i].x, e[i].x, 1e-5);
        EXPECT_NEAR(a[i].y, e[i].y, 1e-5);
        EXPECT_NEAR(a[i].z, e[i].z, 1e-5);
      }
    }
  }
}

TEST_F(Writer, AnEnsembleWrittenValidatesAndReadsBack)
{
  std::unique_ptr<Molecule> ensemble = readPdb(k1raw);
  ASSERT_EQ(ensemble->size(), 10u);
  ensemble->setProperty("id", "1raw");
  int pseudo = 0, hydrogens = 0;
  for (const AbstractResidue& r : *ensemble->front())
    for (auto it = r.begin(); it != r.end(); ++it) {
      pseudo += it->GetType()->is_Pseudo() || it->GetType()->is_LonePair();
      hydrogens += it->GetType()->is_Hydrogen();
    }
  ASSERT_GT(pseudo, 0); // the filter has something to leave out
  ASSERT_GT(hydrogens, 0);

  Scratch plain("writer-1raw.xml"), packed("writer-1raw.xml.gz");
  {
    RnamlWriter writer(plain.c_str());
    EXPECT_FALSE(writer.write(*ensemble));
    EXPECT_FALSE(writer.close());
  }
  {
    // The writer prints into the gzip stream, which compresses into the file stream beneath it.
    auto* gzip = new rnaml::GZIPOutputStream(new rnaml::FileOutputStream(packed.c_str()));
    RnamlWriter writer(new rnaml::PrintStream(gzip));
    EXPECT_FALSE(writer.write(*ensemble));
    EXPECT_FALSE(writer.close());
  }
  std::string text = plain.contents();
  EXPECT_EQ(countOf(text, "<molecule id=\"molecule1\">"), 1);
  // The unclosed prefix matches every model id, whatever its number. The next check pins the last
  // one to model10.
  EXPECT_EQ(countOf(text, "<model id=\"model"), 10);
  EXPECT_EQ(countOf(text, "<model id=\"model10\">"), 1);
  // Equal counts mean one strand element per base, as each base here is in chain A.
  EXPECT_EQ(countOf(text, "<strand>A</strand>"), countOf(text, "<base>"));
  EXPECT_EQ(countOf(text, "<insertion>"), 0);
  int written = 0, writtenHydrogens = 0;
  for (size_t at = text.find("<atom-type>"); at != std::string::npos;
       at = text.find("<atom-type>", at + 1)) {
    // 11 is the length of "<atom-type>", so start is the first character of the name.
    size_t start = at + 11;
    std::string name = text.substr(start, text.find('<', start) - start);
    // copy adds no terminator. Taking at most 8 characters into 9 zeroed bytes keeps the last byte
    // zero.
    char field[9] = {};
    name.copy(field, 8);
    t_Atom* type = iPdbstream::GetAtomType(field, nullptr);
    EXPECT_FALSE(type->is_Pseudo() || type->is_LonePair()) << name;
    ++written;
    writtenHydrogens += type->is_Hydrogen();
  }
  EXPECT_GT(written, 0);
  EXPECT_GT(writtenHydrogens, 0);
  ASSERT_GT(packed.contents().size(), 2u);
  // 1f 8b are the two bytes that open every gzip stream.
  EXPECT_EQ(packed.contents().substr(0, 2), "\x1f\x8b");

  int lint = xmllintStatus(plain.path());
  if (lint < 0)
    GTEST_LOG_(INFO) << "xmllint is not installed; the DTD check is skipped";
  else
    EXPECT_EQ(lint, 0);

  for (const Scratch* file : {&plain, &packed}) {
    std::string err;
    auto back = readAll(file->c_str(), &err);
    ASSERT_EQ(back.size(), 1u) << file->path();
    // The id set above, "1raw", is not kept: the writer numbers the molecule itself, and that
    // number comes back.
    EXPECT_STREQ(back[0]->getProperty("id"), "molecule1");
    expectSameModels(*ensemble, *back[0]);
  }
}

TEST_F(Writer, BlankChainAndInsertionWriteNoElement)
{
  Scratch pdb("writer-frag.pdb"), out("writer-frag.xml");
  // The columns are fixed: the first atom has a blank chain, the second has chain B, residue
  // number 2 and insertion code A.
  pdb.write("ATOM      1  P     U     1      10.000  11.000  12.000  1.00  0.00           P\n"
            "ATOM      2  P     U B   2A     13.000  14.000  15.000  1.00  0.00           P\n"
            "END\n");
  std::unique_ptr<Molecule> molecule = readPdb(pdb.path());
  ASSERT_EQ(molecule->size(), 1u);
  ASSERT_EQ(molecule->front()->size(), 2u);
  Molecule empty; // no models: a molecule element without structure
  empty.setProperty("type", "dna");
  {
    RnamlWriter writer(out.c_str());
    EXPECT_FALSE(writer.write(*molecule));
    EXPECT_FALSE(writer.write(empty)); // a second whole document
  }
  std::string text = out.contents();
  EXPECT_EQ(countOf(text, "<?xml"), 2);
  EXPECT_EQ(countOf(text, "<strand>"), 1);
  EXPECT_EQ(countOf(text, "<strand>B</strand>"), 1);
  EXPECT_EQ(countOf(text, "<insertion>"), 1);
  EXPECT_EQ(countOf(text, "<insertion>A</insertion>"), 1);
  EXPECT_EQ(countOf(text, "<position>1</position>"), 1);
  EXPECT_EQ(countOf(text, "<structure>"), 1);
  // The second document counts its molecules from 1 again, and without models the element closes
  // itself.
  EXPECT_EQ(countOf(text, "<molecule id=\"molecule1\" type=\"dna\"/>"), 1);
}

TEST_F(Writer, EmptyIdListsWriteNoEmptyIdAttribute)
{
  Scratch in("writer-ids-in.xml"), out("writer-ids-out.xml");
  in.write(R"(<rnaml version="1.1">
    <reference id="r1"/>
    <molecule id="m" comment="kept" reference-ids="r1"/>
    <molecule id="n" analysis-ids=""/>
  </rnaml>)");
  auto molecules = readAll(in.c_str());
  ASSERT_EQ(molecules.size(), 2u);
  // The reader keeps the empty list as an empty string, so leaving it out is up to the writer.
  EXPECT_STREQ(molecules[1]->getProperty("analysis-ids"), "");
  {
    RnamlWriter writer(out.c_str());
    for (const auto& m : molecules)
      EXPECT_FALSE(writer.write(*m));
  }
  std::string text = out.contents();
  EXPECT_EQ(countOf(text, "=\"\""), 0) << text;
  EXPECT_EQ(countOf(text, "comment=\"kept\""), 1);
  EXPECT_EQ(countOf(text, "reference-ids=\"r1\""), 1);
}

TEST_F(Writer, AFileThatCannotBeOpenedSaysWhy)
{
  Molecule molecule;
  std::string err = stderrOf([&] {
    RnamlWriter writer("/nonexistent-dir/out.xml");
    EXPECT_TRUE(writer.write(molecule));
    EXPECT_TRUE(writer.close());
  });
  // Comparing the whole output shows that the message appears once, although both write and close
  // fail.
  EXPECT_EQ(err, std::string("File /nonexistent-dir/out.xml: ") + strerror(ENOENT) + "\n");
  // The cast picks the stream constructor; a bare nullptr would fit the path constructor as well.
  RnamlWriter none(static_cast<rnaml::PrintStream*>(nullptr));
  EXPECT_TRUE(none.write(molecule));
}

} // namespace
