// Helpers of the CT-file tests: reading CT texts and fixtures, printing nodes, and parsing
// printed statements back with the script grammar.
#ifndef TESSEL_TESTS_CTTESTUTIL_H
#define TESSEL_TESTS_CTTESTUTIL_H

#include "tesselct/CTFile.h"
#include "tesselscript/TslExceptions.h"
#include "tesselscript/TslGrammar.h"
#include "tesselscript/TslScanner.h"

#include "molbase/CException.h"

#include "../tesselscript/ParseScript.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace cttest {

inline std::string fixture(const char* name)
{
  return std::string(TEST_DATA_DIR) + "/ct/" + name;
}

// A CTFile read from the text; the message of the CException it raised, or "" when it loaded.
inline std::string read(CTFile& ct, const std::string& text)
{
  std::istringstream in(text);
  try {
    ct.readCT(in);
  } catch (CException& e) {
    return e.GetMessage();
  }
  return "";
}

inline std::string load(CTFile& ct, const std::string& path)
{
  try {
    ct.loadFile(path.c_str());
  } catch (CException& e) {
    return e.GetMessage();
  }
  return "";
}

template <class Node> std::string shown(const Node& node)
{
  std::ostringstream os;
  node.display(os);
  return os.str();
}

template <class Node> std::string pretty(const Node& node, int indent = 0)
{
  std::ostringstream os;
  node.prettyDisplay(os, indent);
  return os.str();
}

// The statements the grammar reads from the script, each shown on a line of its own; the
// parse error's message instead when there is one.
inline std::string reparse(const std::string& script)
{
  std::string error;
  std::unique_ptr<TslList<TslPStruct>> statements = ParseScript(script, error);
  if (!error.empty())
    return error;
  std::ostringstream os;
  if (statements)
    for (const auto& statement : *statements) {
      statement->display(os);
      os << "\n";
    }
  return os.str();
}

} // namespace cttest

#endif
