// Test driver of the script shells: runs a script file (argument) or the interactive shell
// (no argument) with a visitor that prints every statement it is given on one line.
//
// The visitor acts like the evaluator where the shells depend on it: quit throws
// CQuitException, source runs a nested script shell, and a remark whose text starts with
// one of the prefixes below throws the matching exception with the rest as its message; one
// that starts with "marks:" writes the rest as progress marks on the message stream.
#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "tesselscript/CEvalException.h"
#include "tesselscript/CRepl.h"
#include "tesselscript/TslVisitor.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <type_traits>

namespace {

void throwFor(const std::string& text)
{
  const struct {
    const char* prefix;
    void (*raise)(const char* message);
  } throwers[] = {
      {"eval:", [](const char* m) { throw CEvalException(m); }},
      {"lib:", [](const char* m) { throw CLibException(m); }},
      {"fatallib:", [](const char* m) { throw CFatalLibException(m); }},
      {"intlib:", [](const char* m) { throw CIntLibException(m, "src/X", 7); }},
      {"fatalintlib:", [](const char* m) { throw CFatalIntLibException(m, "src/X", 7); }},
      {"interrupt:", [](const char* m) { throw CInterruptException(m); }},
  };
  if (text.compare(0, 6, "marks:") == 0)
    gOut->setLevel(2).mark(text.c_str() + 6);
  for (const auto& t : throwers) {
    size_t n = std::strlen(t.prefix);
    if (text.compare(0, n, t.prefix) == 0)
      t.raise(text.c_str() + n);
  }
}

class PrintingVisitor : public TslVisitor {
public:
#define DRIVER_VISIT(slot, Node)                                                                   \
  void visit(Node& node) override                                                                  \
  {                                                                                                \
    handle(node);                                                                                  \
  }
  TSL_VISIT_TABLE(DRIVER_VISIT)
#undef DRIVER_VISIT

private:
  template <class Node> void handle(Node& node)
  {
    if constexpr (std::is_base_of_v<TslPStruct, Node>) {
      node.display(std::cout);
      std::cout << std::endl;
      act(node);
    }
  }

  void act(TslPStruct&) {}
  void act(TslQuitStat&)
  {
    throw CQuitException();
  }
  void act(TslRemarkStat& remark)
  {
    throwFor(remark.text);
  }
  void act(TslSourceStat& source)
  {
    FILE* file = std::fopen(source.fileName.c_str(), "r");
    if (!file)
      throw CEvalException("File ") << source.fileName << " not found.";
    CRepl shell(file);
    shell.run(*this);
  }
};

} // namespace

int main(int argc, char** argv)
{
  PrintingVisitor visitor;
  if (argc > 1) {
    FILE* script = std::fopen(argv[1], "r");
    if (!script) {
      std::cerr << "tessel"
                << ": File " << argv[1] << " not found." << std::endl;
      return 1;
    }
    CRepl shell(script);
    shell.run(visitor);
  } else {
    CIRepl shell;
    shell.run(visitor);
  }
  std::cout << "[end]" << std::endl;
  return 0;
}
