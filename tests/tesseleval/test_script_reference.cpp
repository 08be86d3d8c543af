// The reference of the script language, docs/script.md, against what it describes: every
// statement of the grammar with the form its syntax errors give, every example parsed, the
// worked example run, and the property table generated from the catalogue.
#include "EvalFixture.h"

#include "tesselscript/TslGrammar.h"

#include "../tesselscript/ParseScript.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace evaltest;

namespace {

std::string ReadText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

const std::string& Reference()
{
  static const std::string text = ReadText(SOURCE_DIR "/docs/script.md");
  return text;
}

// The fenced blocks of the reference in the script language: "tessel" is parsed, "tessel run"
// also run.
struct Example {
  std::string code;
  bool run;
  int line; // of the fence, for the messages
};

std::vector<Example> Examples(const std::string& text)
{
  std::vector<Example> examples;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  Example* open = nullptr;
  while (std::getline(lines, line)) {
    ++number;
    if (open) {
      if (line == "```")
        open = nullptr;
      else
        open->code += line + "\n";
    } else if (line == "```tessel" || line == "```tessel run") {
      examples.push_back({"", line == "```tessel run", number});
      open = &examples.back();
    }
  }
  return examples;
}

// The message of the error that ends the parse of a script, empty when it parses.
std::string ParseError(const std::string& script)
{
  const bool interactive = gInteractive;
  std::string error;
  ParseScript(script, error);
  gInteractive = interactive;
  return error;
}

// The first keyword of every statement of the grammar file ("=" for the assignment).
std::set<std::string> GrammarStatements()
{
  const std::string grammar = ReadText(SOURCE_DIR "/src/tesselscript/TslParser.y");
  const std::size_t from = grammar.find("\nstatement:\n");
  EXPECT_NE(from, std::string::npos);
  const std::string alternatives = grammar.substr(from, grammar.find("\n;", from) - from);
  std::set<std::string> keywords;
  std::istringstream words(alternatives);
  for (std::string word; words >> word;) {
    if (word.size() < 6 || word.compare(word.size() - 5, 5, "_stat") != 0)
      continue;
    const std::size_t rule = grammar.find("\n" + word + ":");
    EXPECT_NE(rule, std::string::npos) << word;
    std::istringstream body(grammar.substr(rule + word.size() + 2, 200));
    std::string first;
    body >> first;
    keywords.insert(first == "IDENT" ? "=" : first.substr(1, first.find('"', 1) - 1));
  }
  return keywords;
}

TEST(ScriptReference, EveryStatementOfTheGrammarIsDescribedWithItsForm)
{
  const std::set<std::string> grammar = GrammarStatements();
  EXPECT_EQ(grammar.size(), 26u);
  std::set<std::string> described;
  for (const TslStatementSyntax* s = kTslStatementSyntax; s->keyword; ++s) {
    described.insert(s->keyword);
    // The form the syntax errors give stands in the reference as written.
    EXPECT_NE(Reference().find("\n    " + std::string(s->syntax) + "\n"), std::string::npos)
        << s->syntax;
  }
  EXPECT_EQ(described, grammar) << "the forms of the syntax errors and the grammar differ";
}

TEST(ScriptReference, EveryExampleParses)
{
  const std::vector<Example> examples = Examples(Reference());
  ASSERT_GE(examples.size(), 25u);
  for (const Example& e : examples)
    EXPECT_EQ(ParseError(e.code), "") << "the example at line " << e.line << ":\n" << e.code;
}

// The properties the catalogue declares, grouped under the kind each is of, in catalogue order.
std::string PropertyTable(int& rows)
{
  rows = 0;
  std::istringstream catalogue(ReadText(SOURCE_DIR "/include/nexus/PropertyCatalogue.def"));
  std::map<std::string, std::string> nameOf{{"t_Property", "any"}};
  std::vector<std::string> parents;
  std::map<std::string, std::vector<std::string>> children;
  // PROPERTY(id, "name", base, number, predicate)
  for (std::string line; std::getline(catalogue, line);) {
    if (line.compare(0, 9, "PROPERTY(") != 0)
      continue;
    const std::size_t comma = line.find(", \""), quote = line.find('"', comma + 3);
    const std::size_t base = quote + 3, baseEnd = line.find(',', base);
    const std::string id = line.substr(9, comma - 9),
                      name = line.substr(comma + 3, quote - comma - 3);
    const std::string parent = line.substr(base, baseEnd - base);
    ++rows;
    nameOf["pt_" + id] = name;
    if (children.find(parent) == children.end())
      parents.push_back(parent);
    children[parent].push_back(name);
  }
  std::string table = "| kind of | properties |\n|---|---|\n";
  for (const std::string& parent : parents) {
    table += "| `" + nameOf[parent] + "` |";
    const char* separator = " ";
    for (const std::string& child : children[parent]) {
      table += separator + ("`" + child + "`");
      separator = ", ";
    }
    table += " |\n";
  }
  return table;
}

TEST(ScriptReference, ThePropertyTableIsTheCatalogue)
{
  const std::string begin =
      "<!-- properties: generated from include/nexus/PropertyCatalogue.def; a test compares "
      "them -->\n";
  const std::string end = "<!-- /properties -->\n";
  const std::string& doc = Reference();
  const std::size_t from = doc.find(begin), to = doc.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  int rows = 0;
  const std::string table = PropertyTable(rows);
  EXPECT_EQ(rows, 188) << "every class of the catalogue is read";
  EXPECT_EQ(doc.substr(from + begin.size(), to - from - begin.size()), table)
      << "replace the table of docs/script.md by:\n"
      << table;
}

// The worked example, over a database of the templates and 1EHZ, in a folder of its own.
TEST_F(EvalTest, TheWorkedExampleOfTheReferenceRuns)
{
  std::string script;
  for (const Example& e : Examples(Reference()))
    if (e.run)
      script += e.code;
  ASSERT_NE(script.find("explore"), std::string::npos);

  SetPdbDirectories((std::string(EXAMPLES_DIR) + ":" + TEST_DATA_DIR + "/pdb").c_str());
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  struct Back {
    fs::path to;
    ~Back()
    {
      fs::current_path(to);
      SetPdbDirectories(nullptr);
    }
  } back{cwd};
  // The database is built by a run of its own, as a user does.
  {
    ::testing::internal::CaptureStderr();
    CEvalVisitor build;
    ::testing::internal::GetCapturedStderr();
    Run(build,
        "add_pdb ( \"CGXIX.pdb.gz\" \"AUXX.pdb.gz\" ) "
        "add_pdb ( tfo_cutoff 0 confo_cutoff 0 \"1EHZ.pdb\" )\n",
        "db.tsl");
  }
  ::testing::internal::CaptureStderr();
  CEvalVisitor eval;
  ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStdout();
  dir.write("example.tsl", script);
  FILE* file = std::fopen(dir.file("example.tsl").c_str(), "r");
  ASSERT_NE(file, nullptr);
  ::testing::internal::CaptureStderr();
  bool failed;
  {
    CRepl shell(file);
    shell.run(eval);
    failed = shell.failed();
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(failed) << err;
  EXPECT_TRUE(dir.exists("piece1.pdb")) << err;
  EXPECT_NE(err.find(" structures generated...  Search complete."), std::string::npos) << err;
  EXPECT_EQ(eval.mRemarks, std::vector<std::string>{"hairpin of the reference, by hand"});
}

} // namespace
