// The marshaller: compact and indented documents, validation that reports and never
// stops the printing, and the arguments it refuses.
#include "helpers.h"

#include <errno.h>

namespace {

class Marshal : public RnamlTest {};

// The root takes over the child, so callers hold and free only the root.
rnamlOBJECT* rootWith(rnamlOBJECT* child)
{
  rnamlOBJECT* root = rnamlnewRnaml();
  rnamlsetRnamlVersion(root, "1.1");
  rnamladdRnamlChild(root, child);
  return root;
}

// The id matters: a molecule without one draws a validity warning, as the validation test shows.
rnamlOBJECT* namedMolecule()
{
  rnamlOBJECT* m = rnamlnewMolecule();
  rnamlsetMoleculeId(m, "m1");
  return m;
}

TEST_F(Marshal, CompactOrIndentedAsDtdkitPrintsTheDocument)
{
  Rec root(rootWith(namedMolecule()));
  Owned document(rnamltoXMLDocument(root.get()));
  EXPECT_EQ(marshalText(root.get(), false), compact(document.get()));
  EXPECT_EQ(marshalText(root.get(), true), pretty(document.get()));
  // Guards the two checks above: if both forms were the same text, a marshaller that ignored its
  // formatting flag would pass them.
  EXPECT_NE(compact(document.get()), pretty(document.get()));
}

// Both runs write to one stream and append, so the second comparison expects the first text
// doubled. Any state left in the marshaller or the root by the first run would show as a
// difference.
TEST_F(Marshal, SameRootTwiceSameTextAndTheRootUnchanged)
{
  Rec root(rootWith(namedMolecule()));
  Rec before(rnamlclone(root.get()));
  Rec m(rnamlnewMarshaller());
  rnamlsetMarshallerFormatted(m.get(), 1);
  Printed p;
  EXPECT_EQ(rnamlmarshallMarshallerStream(m.get(), root.get(), p.stream()), 0);
  std::string once = p.str();
  EXPECT_EQ(rnamlmarshallMarshallerStream(m.get(), root.get(), p.stream()), 0);
  EXPECT_EQ(p.str(), once + once);
  EXPECT_TRUE(rnamlequals(root.get(), before.get()));
}

TEST_F(Marshal, ValidationReportsOnlyWhenReportsAreOnAndAlwaysPrints)
{
  // The quiet run has to come before the unmarshaller is made, because the reporting bits stay on
  // afterwards and the first check could no longer see silence.
  Rec root(rootWith(rnamlnewMolecule())); // no id
  std::string err;
  std::string silent = marshalText(root.get(), true, true, &err);
  EXPECT_EQ(err, "");            // the marshaller leaves dtdkit's reporting bits alone
  Rec u(rnamlnewUnmarshaller()); // which switches them on for good
  std::string reported = marshalText(root.get(), true, true, &err);
  EXPECT_EQ(err, "Validity Warning: Attribute 'id' should be defined for element 'molecule'.\n");
  // Reporting changes only what goes to stderr; the invalid molecule is printed the same both
  // times.
  EXPECT_EQ(reported, silent);
  EXPECT_NE(reported.find("<molecule/>"), std::string::npos);
}

// One print stream is passed to several refused calls and must still be empty at the end. errno is
// cleared before each argument check, so an EINVAL left by an earlier call cannot satisfy a later
// one.
TEST_F(Marshal, RefusedArgumentsPrintNothing)
{
  Rec m(rnamlnewMarshaller());
  Rec molecule(namedMolecule());
  Rec root(rootWith(namedMolecule()));
  Printed p;
  errno = 0;
  // A molecule is a valid record but not a document root.
  EXPECT_EQ(rnamlmarshallMarshallerStream(m.get(), molecule.get(), p.stream()), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  // Here the root stands where the marshaller belongs.
  EXPECT_EQ(rnamlmarshallMarshallerStream(root.get(), root.get(), p.stream()), -1);
  EXPECT_EQ(errno, EINVAL);
  // A file stream is an output stream too, but not the print stream that this call demands.
  dtdkitOUTPUTSTREAM* notPrint = dtdkitnewFileOutputStreamFILE(stdout);
  errno = 0;
  EXPECT_EQ(rnamlmarshallMarshallerStream(m.get(), root.get(), notPrint), -1);
  EXPECT_EQ(errno, EINVAL);
  dtdkitdeleteOutputStream(notPrint);
  errno = 0;
  EXPECT_EQ(rnamlmarshallMarshaller(m.get(), root.get(), nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(p.str(), "");
  // A root whose tree cannot be built: the conversion says why, nothing is printed.
  Rec broken(rootWith(rnamlnewPath()));
  std::string err = stderrOf(
      [&] { EXPECT_EQ(rnamlmarshallMarshallerStream(m.get(), broken.get(), p.stream()), -1); });
  EXPECT_EQ(countReports(err, "librnaml/object", "Invalid rnaml structure."), 1);
  EXPECT_EQ(p.str(), "");
}

TEST_F(Marshal, OntoAFileThatStaysOpen)
{
  Rec root(rootWith(namedMolecule()));
  Rec m(rnamlnewMarshaller());
  char* buffer = nullptr;
  size_t length = 0;
  // The buffer and its length can be relied on only after a flush or close, and the buffer is then
  // the caller's to free. That is why the text is read after fclose.
  FILE* f = open_memstream(&buffer, &length);
  EXPECT_EQ(rnamlmarshallMarshaller(m.get(), root.get(), f), 0);
  EXPECT_EQ(fputs("after", f) >= 0, true); // still open
  fclose(f);
  std::string text(buffer, length);
  free(buffer);
  // The marshaller was given no settings, so its output must match the compact form.
  EXPECT_EQ(text, marshalText(root.get(), false) + "after");
}

TEST_F(Marshal, SettingsRecordsCopyAndCompare)
{
  Rec m(rnamlnewMarshaller());
  // The setter returns the value it was given, so 2 comes back below as 2 and is not folded to 1.
  // On a record of another kind it returns 0.
  EXPECT_EQ(rnamlsetMarshallerValidating(m.get(), 1), 1);
  Rec copy(rnamlcloneMarshaller(m.get()));
  EXPECT_TRUE(rnamlequalsMarshaller(m.get(), copy.get()));
  EXPECT_EQ(rnamlsetMarshallerFormatted(copy.get(), 2), 2);
  EXPECT_FALSE(rnamlequals(m.get(), copy.get()));
  Rec atom(rnamlnewAtom());
  EXPECT_EQ(rnamlsetMarshallerFormatted(atom.get(), 1), 0);
  EXPECT_EQ(rnamlcloneMarshaller(atom.get()), nullptr);
  EXPECT_FALSE(rnamldeleteMarshaller(atom.get()));
  // Making a marshaller registers the DTD and leaves the reporting bits alone.
  EXPECT_EQ(dtdkitUserOptions, 0);
  Owned name(S("rnaml"));
  // The lookup goes by the document type name, "rnaml".
  EXPECT_NE(dtdkitgetStaticDTD(name.get()), nullptr);
}

} // namespace
