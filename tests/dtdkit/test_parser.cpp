// The parser through the driver program: events, results, trees and exact messages.
#include "parse_helpers.h"

#include <gtest/gtest.h>

namespace {

// Runs the driver program on small documents and compares its output and error text exactly. A
// table row supplies the options, the document and both expected texts; GoogleTest turns the rows
// into separate tests, and the parameterised body passes each one to runDriver. The tests after
// the table cover what a fixed row can't hold: a document built from a path, several documents in
// one run, and a further driver option. Expected text includes blanks and line ends, so a change
// in how the library prints trees or messages shows up here.
struct Case {
  const char* name;
  // Decimal sum of the message bits: 7 sets all three, 6 is 4 + 2 and leaves out validity, 3
  // leaves out syntax. Clearing a bit silences messages but doesn't rescue a parse: the duplicate
  // attribute gives result 2 under both "2" and "0". Bit 1 also affects the tree: with it an ID
  // attribute that has a default is dropped, without it the attribute stays.
  const char* options; // dtdkitUserOptions
  const char* document;
  // Events printed before a failure remain, so even end-document doesn't prove success: two root
  // elements give it and then result 1. Events show decoded text while the tree escapes it again:
  // a&#66;&amp;c is reported as aB&c and printed as aB&#38;c. Character references keep the low
  // byte, so 321 becomes 321 - 256 = 65, an A, and 256 becomes 0 and adds nothing.
  const char* out; // events, result and tree
  // An empty string demands silence. Some messages end without a line end, so copy them exactly.
  const char* err; // the library's messages
};

// Failures end the parse without a tree; the messages print under their bits (2
// well-formedness, 4 syntax, 1 validity) except those that always print.
const Case kCases[] = {
    {"duplicate attribute", "2", "<a x=\"1\" x=\"2\"/>", "start-document\nresult 2\nno tree\n",
     "Attribute 'x' appears more than once in the element 'a' dtd\n"},
    {"duplicate attribute, silent", "0", "<a x=\"1\" x=\"2\"/>",
     "start-document\nresult 2\nno tree\n", ""},
    {"mismatched end tag", "2", "<a><b></c></a>",
     "start-document\nstart a\nstart b\nend c\nresult 2\nno tree\n",
     "The name in the element b's end-tag does not match the element type in the start tag.\n"},
    {"< in an attribute value", "2", "<a x=\"1&lt;2\"/>", "start-document\nresult 2\nno tree\n",
     "The attribute 'x' contains a < character.\n"},
    {"undeclared entity in an attribute", "2", "<a v=\"&nope;\"/>",
     "start-document\nresult 2\nno tree\n", "The entity 'nope' must be declared.\n"},
    {"character and entity references", "7", "<a>a&#66;&amp;c</a>",
     "start-document\nstart a\nchars 0 \"aB&c\"\nend a\nend-document\nresult 0\ntree\n"
     "\n<a>aB&#38;c\n</a>\n",
     ""},
    {"internal entity in an attribute", "7",
     "<!DOCTYPE a [<!ENTITY e \"x&#34;y\">]><a v=\"1&e;2\"/>",
     "start-document\nstart a v=\"1x\"y2\"\nend a\nend-document\nresult 0\ntree\n"
     "<!DOCTYPE a [<!ENTITY e 'x&#34;y'0>]>\n\n<a v=\"1x&#34;y2\"/>\n",
     ""},
    {"blanks in attribute values", "7", "<a v=\"1\t2\n3&#9;4&#10;5&#13;6\"/>",
     "start-document\nstart a v=\"1 2 3 4 5 6\"\nend a\nend-document\nresult 0\ntree\n"
     "\n<a v=\"1 2 3 4 5 6\"/>\n",
     ""},
    {"character references keep their low byte", "7", "<a>&#321;&#256;&#x41;</a>",
     "start-document\nstart a\nchars 0 \"AA\"\nend a\nend-document\nresult 0\ntree\n"
     "\n<a>AA\n</a>\n",
     ""},
    {"undeclared entity in content vanishes", "7", "<a>x&nope;y</a>",
     "start-document\nstart a\nchars 0 \"xy\"\nend a\nend-document\nresult 0\ntree\n"
     "\n<a>xy\n</a>\n",
     ""},
    {"upper-case X is no character reference", "4", "<a>&#X41;</a>",
     "start-document\nstart a\nresult 1\nno tree\n", "dtdkit:1:parse error\n"},
    {"syntax error with its line", "4", "<a>\n\n<b>",
     "start-document\nstart a\nchars 0 \"\\n\\n\"\nstart b\nresult 1\nno tree\n",
     "dtdkit:3:parse error\n"},
    {"syntax error, silent", "3", "<a>\n\n<b>",
     "start-document\nstart a\nchars 0 \"\\n\\n\"\nstart b\nresult 1\nno tree\n", ""},
    {"empty input", "4", "", "result 1\nno tree\n", "dtdkit:1:parse error\n"},
    {"two root elements", "4", "<a/><b/>",
     "start-document\nstart a\nend a\nend-document\nresult 1\nno tree\n", "dtdkit:1:parse error\n"},
    {"byte-order mark", "4", "\xEF\xBB\xBF<a/>", "result 1\nno tree\n", "dtdkit:1:parse error\n"},
    {"end tag closed by a slash", "4", "<a></a/>", "start-document\nstart a\nresult 1\nno tree\n",
     "dtdkit:1:start-condition stack underflow\n"},
    {"entity that refers to itself", "6",
     "<!DOCTYPE a [<!ENTITY a \"&b;\"><!ENTITY b \"x&a;\">]><a>&a;</a>",
     "start-document\nstart a\nchars 0 \"x\"\nresult 1\nno tree\n",
     "The entity 'a' refers to itself.\ndtdkit:1:parse error\n"},
    {"double hyphen in a comment", "0", "<a><!-- a -- b --></a>",
     "start-document\nstart a\nend a\nend-document\nresult 0\ntree\n"
     "\n<a><!-- a  b -->\n\n</a>\n",
     "Compatibility Error: Invalid comment\n"},
    {"processing instructions", "7", "<a><?pi a?\?><?pj?><?pk ?><?xml version=\"1.0\"?></a>",
     "start-document\nstart a\nend a\nend-document\nresult 0\ntree\n"
     "\n<a><?pi a?\?><?pj?><?pk?><?xml version=&#34;1.0&#34;?>\n</a>\n",
     ""},
    {"stylesheet instruction in the prolog", "7",
     "<?xml version=\"1.0\"?><?xml-stylesheet href=\"s.xsl\"?><a/>",
     "start-document\nstart a\nend a\nend-document\nresult 0\ntree\n"
     "<?xml version=\"1.0\"?><?xml-stylesheet href=&#34;s.xsl&#34;?>\n<a/>\n",
     ""},
    {"bad standalone value", "7", "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>",
     "result 2\nno tree\n", "\"yes\" or \"no\" required in standalone declaration."},
    {"bad content model", "7", "<!DOCTYPE a [<!ELEMENT a FOO>]><a/>", "result 2\nno tree\n",
     "EMPTY or ANY required."},
    {"ID attribute with a default is dropped", "1",
     "<!DOCTYPE a [<!ATTLIST a i ID \"x\" j CDATA #IMPLIED>]><a/>",
     "start-document\nstart a\nend a\nend-document\nresult 0\ntree\n"
     "<!DOCTYPE a [<!ATTLIST a j CDATA\n #IMPLIED0>]>\n\n<a/>\n",
     "Validity Warning: The attribute 'i' must have a declared default of #IMPLIED or #REQUIRED "
     "\n"},
    {"ID attribute with a default kept with bit 1 clear", "0",
     "<!DOCTYPE a [<!ATTLIST a i ID \"x\">]><a/>",
     "start-document\nstart a\nend a\nend-document\nresult 0\ntree\n"
     "<!DOCTYPE a [<!ATTLIST a i ID 'x'0>]>\n\n<a/>\n",
     ""},
    {"illegal default, reported whatever the bits", "0",
     "<!DOCTYPE a [<!ATTLIST a n NMTOKEN \"a b\">]><a/>",
     "start-document\nstart a\nend a\nend-document\nresult 0\ntree\n"
     "<!DOCTYPE a [<!ATTLIST a n NMTOKEN 'a b'0>]>\n\n<a/>\n",
     "Validity Warning: The declared default value of the attribute'n' doesn't meet the lexical "
     "constraints of its type\n"},
    {"notation declared twice", "1",
     "<!DOCTYPE a [<!NOTATION n SYSTEM \"x\"><!NOTATION n PUBLIC \"y\">]><a/>",
     "start-document\nstart a\nend a\nend-document\nresult 0\ntree\n"
     "<!DOCTYPE a [<!NOTATION n SYSTEM \"x\" 0<!NOTATION n PUBLIC \"y\" 0]>\n\n<a/>\n",
     "Validity Warning: The notation 'n' is declared more than once\n"},
    {"#PCDATA alone starred", "4", "<!DOCTYPE a [<!ELEMENT a (#PCDATA)*>]><a/>",
     "result 1\nno tree\n", "dtdkit:1:parse error\n"},
    {"content models", "7",
     "<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)*><!ELEMENT b (#PCDATA)><!ELEMENT c ((b|c)+, a?)>]><a/>",
     "start-document\nstart a\nend a\nend-document\nresult 0\ntree\n"
     "<!DOCTYPE a [<!ELEMENT a (#PCDATA | b)* 0>\n<!ELEMENT b (#PCDATA) 0>\n"
     "<!ELEMENT c ((b | c)+, a?) 0>\n]>\n\n<a/>\n",
     ""},
};

// GoogleTest finds this overload through the namespace of Case, so the two must stay together.
// Without it a failing row would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
  *os << c.name;
}

class DtdkitDriver : public ::testing::TestWithParam<Case> {};

// Each row needs its own driver run, because line numbers carry over within a process and the rows
// expect counts that start at 1.
TEST_P(DtdkitDriver, PrintsEventsResultTreeAndMessages)
{
  const Case& c = GetParam();
  DriverRun run = runDriver({"-o", c.options}, {c.document});
  // The exit status is 0 even for rows whose parse fails; the failure appears only as "result 1"
  // or "result 2" in the output. These checks don't stop the test, so one run shows every
  // mismatch.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, and the names must
// be unique. Other characters become underscores, so "#PCDATA alone starred" turns into
// _PCDATA_alone_starred. Two rows whose names differ only in punctuation would therefore collide.
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
  std::string name;
  // The cast in the loop matters because isalnum is undefined for negative char values.
  for (const char* p = info.param.name; *p; ++p)
    name += isalnum((unsigned char)*p) ? *p : '_';
  return name;
}

// Without caseName as the last argument the tests would be numbered by position, and adding a row
// would rename those after it.
INSTANTIATE_TEST_SUITE_P(Documents, DtdkitDriver, ::testing::ValuesIn(kCases), caseName);

// The system literal of a document type declaration is never opened: even a file that
// exists counts as not found, since only compiled-in DTDs validate.
TEST(DtdkitDriverDoctype, NeverOpensTheSystemLiteral)
{
  std::string doc = std::string("<!DOCTYPE a SYSTEM \"") + DTDKIT_DRIVER + "\"><a/>";
  DriverRun run = runDriver({"-o", "7"}, {doc});
  EXPECT_EQ(run.err, "Unable to find DTD file.\n");
  // The missing DTD is reported but isn't a failure: the result is still 0 and a tree follows,
  // printed without the system literal. Only this part of the output is searched for, so the
  // events before it are left open.
  EXPECT_NE(run.out.find("result 0\ntree\n<!DOCTYPE a>\n"), std::string::npos) << run.out;
}

// Line numbers run on from one document to the next in a process.
TEST(DtdkitDriverLines, CountAcrossDocuments)
{
  DriverRun run = runDriver({"-o", "4"}, {"<a/>\n", "\n<b>"});
  EXPECT_EQ(run.err, "dtdkit:3:parse error\n");
}

// A document bound to a compiled-in DTD whose root names another version, or none.
TEST(DtdkitDriverBinding, UnregisteredVersionsAreReported)
{
  const char* prolog = "<!DOCTYPE test SYSTEM \"test.dtd\">";
  // Four documents but three messages, in document order, because version 1.0 is accepted
  // silently. The start-tag form adds that the content will not be validated, while the
  // empty-element form gives the short message. With no version attribute the number is empty,
  // which leaves a blank before the full stop.
  DriverRun run =
      runDriver({"-o", "7", "-t"}, {std::string(prolog) + "<test version=\"2.0\"></test>",
                                    std::string(prolog) + "<test version=\"2.0\"/>",
                                    std::string(prolog) + "<test></test>",
                                    std::string(prolog) + "<test version=\"1.0\"/>"});
  EXPECT_EQ(run.err,
            "Unable to retrieve test dtd version 2.0.  File content will not be validated.\n"
            "Unable to retrieve test dtd version 2.0.\n"
            "Unable to retrieve test dtd version .  File content will not be validated.\n");
  // An unknown version is only reported; it doesn't change the exit status.
  EXPECT_EQ(run.status, 0);
}

} // namespace
