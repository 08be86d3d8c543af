// A modelling script through the scanner and the grammar, in script mode.
#include "FuzzSupport.h"

#include "molbase/CException.h"
#include "tesselscript/TslExceptions.h"
#include "tesselscript/TslGrammar.h"
#include "tesselscript/TslScanner.h"

#include <cstdio>

// Feeds each input to the parser as a pushed scanner file, resetting the globals first because
// they outlive a run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::StartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0)
    return 0;
  FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (!file)
    return 0;
  TslScannerPushInput(file);
  gInteractive = false;
  gLineNumber = 0;
  gStatementList = nullptr;
  try {
    yyparse();
  } catch (const CLexerException&) {
  } catch (const CParserException&) {
  } catch (const CException&) {
  }
  // Reached after a caught exception too, so a list left by a failed parse is freed; delete
  // accepts null.
  delete gStatementList;
  gStatementList = nullptr;
  // Popped before the close, while the stream is still open.
  TslScannerPopInput();
  std::fclose(file);
  return 0;
}
