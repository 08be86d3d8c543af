// Parsing a script text in script mode, for the tests that read statements back.
#ifndef TESSEL_TESTS_PARSESCRIPT_H
#define TESSEL_TESTS_PARSESCRIPT_H

#include "tesselscript/TslExceptions.h"
#include "tesselscript/TslGrammar.h"
#include "tesselscript/TslScanner.h"

#include <cstdio>
#include <memory>
#include <string>

// The statements the grammar reads from the script; error gets the message of the exception
// that ended the parse, and stays empty when there is none.
inline std::unique_ptr<TslList<TslPStruct>> ParseScript(const std::string& script,
                                                        std::string& error)
{
  FILE* in = std::tmpfile();
  std::fwrite(script.data(), 1, script.size(), in);
  std::rewind(in);
  gInteractive = false;
  gLineNumber = 1;
  gStatementList = nullptr;
  TslScannerPushInput(in);
  error.clear();
  try {
    yyparse();
  } catch (CParserException& e) {
    error = e.GetMessage();
  } catch (CLexerException& e) {
    error = e.GetMessage();
  }
  TslScannerPopInput();
  std::fclose(in);
  std::unique_ptr<TslList<TslPStruct>> statements(gStatementList);
  gStatementList = nullptr;
  return statements;
}

#endif
