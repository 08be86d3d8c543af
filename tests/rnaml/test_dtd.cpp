// The compiled-in RNAML 1.1 DTD: its tables, agreement with its own text as dtdkit and
// xmllint read it, and validation of documents against it and against it only.
#include "helpers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace {

// Checks the compiled-in RNAML 1.1 DTD in three ways: by looking into its built tables, by parsing
// its text and comparing the result with the compiled structure, and by validating whole
// documents. The kValidity rows serve two tests, one that expects the exact messages and one that
// asks xmllint for the same verdict, so a new row has to hold for both. The fixture supplies fresh
// dtdkit tables for each test, since the parser and its results live in process-wide variables.
class Dtd : public RnamlTest {};

// Takes over a text allocated with malloc: copies it, then frees it. Null gives an empty string.
std::string taken(char* text)
{
  std::string s = text != nullptr ? text : "";
  free(text);
  return s;
}

TEST_F(Dtd, StructureListsTheDeclarationsInOrder)
{
  Owned structure(buildrnaml_1_1Ast());
  std::vector<std::string> names = textsOf(structure.get());
  // An assertion, not an expectation, because the lines below index into the vector.
  ASSERT_EQ(names.size(), 124u);
  EXPECT_EQ(names.front(), "rnaml");
  EXPECT_EQ(names[1], "molecule");
  EXPECT_EQ(names.back(), "alignment-id");
  // Attributes: the common four first, in the reverse of their entering.
  Owned name(S("molecule"));
  dtdkitOBJECT* molecule = dtdkitget(structure.get(), name.get());
  EXPECT_EQ(textsOf(dtdkitgetPairTail(molecule)),
            (std::vector<std::string>{"id", "type", "comment", "reference-ids", "analysis-ids",
                                      "database-ids"}));
  Owned reference(S("reference"));
  EXPECT_EQ(textsOf(dtdkitgetPairTail(dtdkitget(structure.get(), reference.get()))),
            (std::vector<std::string>{"id", "comment"}));
  Owned baseId(S("base-id"));
  // base-id declares no attributes at all, which is why a comment on one is reported in kValidity.
  EXPECT_EQ(dtdkitsize(dtdkitgetPairTail(dtdkitget(structure.get(), baseId.get()))), 0);
}

TEST_F(Dtd, EntitiesAndUnparsedEntities)
{
  Owned entities(buildrnaml_1_1GERTable());
  EXPECT_EQ(textsOf(entities.get()), (std::vector<std::string>{"amp", "lt", "gt", "apos", "quot"}));
  Owned lt(S("lt")), quot(S("quot"));
  // The entity holds a character reference, not a bare "<", while quot holds the plain character.
  EXPECT_EQ(textOf(dtdkitget(entities.get(), lt.get())), "&#60;");
  EXPECT_EQ(textOf(dtdkitget(entities.get(), quot.get())), "\"");
  Owned unparsed(buildrnaml_1_1UEM());
  EXPECT_EQ(dtdkitsize(unparsed.get()), 0);
}

// dtdkit reading the DTD's text builds the very structure that is compiled in: groups,
// choices, "?" and "*", types, enumerations and defaults all agree.
TEST_F(Dtd, CompiledInStructureIsWhatDtdkitMakesOfTheText)
{
  std::string text = taken(buildrnaml_1_1Text());
  ASSERT_FALSE(text.empty());
  // The declarations become the internal subset of a minimal document, so the ordinary document
  // parser reads them.
  std::string document = "<!DOCTYPE rnaml [\n" + text + "]>\n<rnaml version=\"1.1\"/>";
  // The stream reads from the string's own buffer, so `document` must outlive it.
  FILE* f = fmemopen(&document[0], document.size(), "r");
  dtdkitin = dtdkitnewFileInputStreamFILE(f);
  ASSERT_EQ(dtdkitparse(), 0);
  // The tree passes to `tree` and the global is cleared, so nothing process-wide points at it once
  // the test frees it.
  Owned tree(dtdkitast);
  dtdkitast = nullptr;
  // The wrapper goes first, then the FILE under it, which is still this test's to close.
  dtdkitdeleteInputStream(dtdkitin);
  dtdkitin = nullptr;
  fclose(f);
  dtdkitOBJECT* doctype = dtdkitgetPrologDtdDecl(dtdkitgetDocumentProlog(tree.get()));
  Owned parsed(dtdkitgenerateValidatorStructure(dtdkitgetDocTypeDeclMarkupDecl(doctype)));
  Owned compiled(buildrnaml_1_1Ast());
  ASSERT_NE(parsed, nullptr);
  // A wrong count fails here with a number, where the comparison below says only that the
  // structures differ.
  EXPECT_EQ(dtdkitsize(parsed.get()), 124);
  EXPECT_TRUE(dtdkitequals(parsed.get(), compiled.get()));
}

const char kHead[] = "<?xml version=\"1.0\"?>\n<!DOCTYPE rnaml SYSTEM \"rnaml.dtd\">\n";

std::string inRoot(const std::string& body)
{
  // One operand has to be a std::string: two character arrays cannot be added.
  return kHead + std::string("<rnaml version=\"1.1\">") + body + "</rnaml>\n";
}

// Wraps a fragment in an otherwise valid molecule, so that the messages come from the fragment
// alone.
std::string molecule(const std::string& model)
{
  return inRoot("<molecule id=\"m\"><structure><model>" + model +
                "</model></structure></molecule>");
}

// `messages` is the complete expected standard error; an empty one marks the document as valid.
struct Validity {
  const char* name;
  std::string document;
  const char* messages;
};

void PrintTo(const Validity& v, std::ostream* os)
{
  *os << v.name;
}

// One mistake can give several lines. In the base triple of two, the pair count breaks the content
// model and each of the two references to the undefined 'p' warns separately, three lines in all.
// An unknown version gives a single notice and no validation.
const Validity kValidity[] = {
    {"valid", molecule("<base><position>1</position><atom><atom-type>P</atom-type></atom></base>"),
     ""},
    {"molecule without id", inRoot("<molecule/>"),
     "Validity Warning: Attribute 'id' should be defined for element 'molecule'.\n"},
    {"molecule of another type", inRoot("<molecule id=\"m\" type=\"protein\"/>"),
     "Validity Warning: ENUMERATION 'protein' from element 'molecule' does not match any "
     "declared name token.\n"},
    {"base without position", molecule("<base><strand>A</strand></base>"),
     "Validity Warning: Content of element 'base' does not match the content model.\n"},
    {"base triple of two",
     molecule("<str-annotation><base-triple><base-pair-id ref=\"p\"/><base-pair-id ref=\"p\"/>"
              "</base-triple></str-annotation>"),
     "Validity Warning: Content of element 'base-triple' does not match the content model.\n"
     "Validity Warning: No referenced for IDREF 'p' from element 'base-pair-id'.\n"
     "Validity Warning: No referenced for IDREF 'p' from element 'base-pair-id'.\n"},
    {"reference to no molecule",
     inRoot("<molecule-class><molecule-id ref=\"nowhere\"/>"
            "</molecule-class>"),
     "Validity Warning: No referenced for IDREF 'nowhere' from element 'molecule-id'.\n"},
    {"one id twice", inRoot("<molecule id=\"m\"/><molecule id=\"m\"/>"),
     "Validity Warning: ID 'm' from element 'molecule' already defined.\n"},
    {"comment on a base id, which declares none",
     molecule("<str-annotation><base-stack><base-id comment=\"c\"><position>1</position>"
              "</base-id><base-id><position>2</position></base-id></base-stack>"
              "</str-annotation>"),
     "The attribute 'comment' is not present in element 'base-id' dtd\n"},
    {"segment ending twice",
     inRoot("<molecule id=\"m\"><sequence><seq-annotation><segment><base-id-5p><base-id>"
            "<position>1</position></base-id></base-id-5p><length>2</length><length>3</length>"
            "</segment></seq-annotation></sequence></molecule>"),
     "Validity Warning: Content of element 'segment' does not match the content model.\n"},
    {"distance constraint out of order",
     molecule("<str-annotation><distance-constraint><base-id><position>1</position></base-id>"
              "<base-id><position>2</position></base-id><atom-type>P</atom-type>"
              "<atom-type>P</atom-type><mean>3</mean></distance-constraint></str-annotation>"),
     "Validity Warning: Content of element 'distance-constraint' does not match the content "
     "model.\n"},
    {"another version", kHead + std::string("<rnaml version=\"1.2\"></rnaml>"),
     "Unable to retrieve rnaml dtd version 1.2.  File content will not be validated.\n"},
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which Dtd already
// brings.
class Validation : public Dtd, public ::testing::WithParamInterface<Validity> {};

TEST_P(Validation, ReportsExactly)
{
  Read r = unmarshalText(GetParam().document, true);
  EXPECT_NE(r.root, nullptr); // validity never stops the reading
  // Comparing the whole text also catches warnings that should not be there.
  EXPECT_EQ(r.err, GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(Dtd, Validation, ::testing::ValuesIn(kValidity));

// xmllint, reading the same DTD text, tells valid from invalid as dtdkit does.
int xmllint(const std::string& dtd, const std::string& document)
{
  // Gives xmllint's exit status, 0 for valid, or -1 when the program is absent or was ended by a
  // signal.
  if (access("/usr/bin/xmllint", X_OK) != 0)
    return -1;
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // child opens it.
  std::ofstream(dtd + ".xml", std::ios::binary) << document;
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stderr);
    freopen("/dev/null", "w", stdout);
    // --dtdvalid checks against the given file, whatever the DOCTYPE names, and --nonet keeps
    // xmllint off the network.
    execl("/usr/bin/xmllint", "xmllint", "--noout", "--nonet", "--dtdvalid", dtd.c_str(),
          (dtd + ".xml").c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and buffered output copied from
    // the parent.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  unlink((dtd + ".xml").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Dtd, XmllintAgreesWithTheValidator)
{
  // The process id keeps test programs running side by side from sharing a file.
  std::string dtd = std::string(BUILD_DIR) + "/rnaml-test-" + std::to_string(getpid()) + ".dtd";
  std::ofstream(dtd, std::ios::binary) << taken(buildrnaml_1_1Text());
  if (xmllint(dtd, inRoot("")) < 0)
    GTEST_SKIP() << "xmllint is not installed";
  for (const Validity& v : kValidity) {
    if (std::string(v.name) == "another version")
      continue; // dtdkit does not validate that one at all
    // Only the verdicts are compared, since the two programs word their messages differently.
    EXPECT_EQ(xmllint(dtd, v.document) == 0, std::string(v.messages).empty()) << v.name;
  }
  unlink(dtd.c_str());
}

// The DOCTYPE names a file, and an internal subset brings declarations: neither is used;
// a document is checked against the compiled-in DTD alone.
TEST_F(Dtd, DocumentsChooseNoDTDOfTheirOwn)
{
  std::string path = std::string(BUILD_DIR) + "/rnaml-hostile-" + std::to_string(getpid()) + ".dtd";
  std::ofstream(path) << "<!ELEMENT rnaml EMPTY>\n<!ATTLIST rnaml version CDATA #IMPLIED>\n";
  // Valid under the compiled-in DTD, but not under the file just written, which declares rnaml
  // EMPTY and so allows no molecule.
  std::string body = "<rnaml version=\"1.1\"><molecule id=\"m\"/></rnaml>\n";
  // An external DTD, an internal subset, and both together.
  for (const std::string& doctype :
       {"<!DOCTYPE rnaml SYSTEM \"" + path + "\">",
        std::string("<!DOCTYPE rnaml [<!ELEMENT rnaml EMPTY>]>"),
        "<!DOCTYPE rnaml SYSTEM \"" + path + "\" [<!ELEMENT molecule EMPTY>]>"}) {
    Read valid = unmarshalText(doctype + body, true);
    EXPECT_NE(valid.root, nullptr) << doctype;
    EXPECT_EQ(valid.err, "") << doctype;
    // The missing id must still be reported: silence on the valid document alone could also mean
    // that validation had been switched off.
    Read invalid = unmarshalText(doctype + "<rnaml version=\"1.1\"><molecule/></rnaml>", true);
    EXPECT_EQ(invalid.err,
              "Validity Warning: Attribute 'id' should be defined for element 'molecule'.\n")
        << doctype;
  }
  unlink(path.c_str());
}

} // namespace
