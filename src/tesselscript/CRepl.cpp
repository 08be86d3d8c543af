// The script and interactive shells and the interactive input object.
#include "tesselscript/CRepl.h"

#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "tesselscript/CEvalException.h"
#include "tesselscript/TslExceptions.h"
#include "tesselscript/TslGrammar.h"
#include "tesselscript/TslVisitor.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace {
// Where a shell writes an error: on a line of its own, after any progress marks.
std::ostream& errors()
{
  gOut->endMarks();
  return std::cerr;
}

// One pass of a shell: parse, evaluate each statement in order, then free the statements
// however the pass ends.
void parseAndEvaluate(TslVisitor& visitor)
{
  struct FreeList {
    ~FreeList()
    {
      delete gStatementList;
      gStatementList = nullptr;
    }
  } freeList;
  yyparse();
  // A nested shell (source) replaces the list while it runs and puts this one back.
  TslList<TslPStruct>* statements = gStatementList;
  for (TslOwn<TslPStruct>& statement : *statements)
    if (statement)
      statement->accept(visitor);
}
} // namespace

CTslInputBuffer::~CTslInputBuffer()
{
  std::free(mReadBuffer);
}

bool CTslInputBuffer::haveLine()
{
  if (mPosition < mLine.size())
    return true;
  std::fputs("tessel> ", stdout);
  std::fflush(stdout);
  ssize_t length = getline(&mReadBuffer, &mReadCapacity, gScannerInput ? gScannerInput : stdin);
  if (length < 0) {
    mMetEnd = true;
    return false;
  }
  mLine.assign(mReadBuffer, static_cast<size_t>(length));
  // Only a last line without its own line end gets one, so each line counts once.
  if (mLine.back() != '\n')
    mLine += '\n';
  mPosition = 0;
  return true;
}

int CTslInputBuffer::nextChar()
{
  if (!haveLine())
    return -1;
  return static_cast<unsigned char>(mLine[mPosition++]);
}

int CTslInputBuffer::nextChars(char* buffer, int size)
{
  if (size < 1)
    return 0;
  if (!haveLine())
    return -1;
  size_t n = std::min(static_cast<size_t>(size), mLine.size() - mPosition);
  mLine.copy(buffer, n, mPosition);
  mPosition += n;
  return static_cast<int>(n);
}

CRepl::CRepl(FILE* script)
    : savedList(gStatementList), savedInteractive(gInteractive), savedInput(gScannerInput),
      savedLineNumber(gLineNumber), mScript(script)
{
  TslScannerPushInput(script);
  gInteractive = false;
  gStatementList = nullptr;
  gLineNumber = 1;
}

CRepl::~CRepl()
{
  // The outer input comes back with what it had buffered, so an interactive line that
  // went on after the source statement is read on after the nested script.
  TslScannerPopInput();
  std::fclose(mScript);
  gScannerInput = savedInput;
  gStatementList = savedList;
  gInteractive = savedInteractive;
  gLineNumber = savedLineNumber;
}

void CRepl::run(TslVisitor& visitor)
{
  // Every way out but quit and the end of the file is the script's failure.
  mFailed = true;
  try {
    parseAndEvaluate(visitor);
    mFailed = false;
  } catch (CLexerException& e) {
    errors() << e << std::endl;
  } catch (CParserException& e) {
    errors() << e << std::endl;
  } catch (CEvalException& e) {
    errors() << e << std::endl;
  } catch (CQuitException&) {
    mFailed = false;
  } catch (CSourceFailedException&) {
  } catch (CIntLibException& e) {
    errors() << "tessel"
             << ":" << e << std::endl;
  } catch (CLibException& e) {
    errors() << "tessel"
             << ":" << e << std::endl;
  } catch (CException& e) {
    errors() << "tessel"
             << ": " << e << std::endl;
  }
}

CIRepl::CIRepl() : mInput(new CTslInputBuffer)
{
  TslScannerPushInput(stdin);
  gCurrentInput = mInput;
  gInteractive = true;
  gStatementList = nullptr;
  gLineNumber = 1;
}

CIRepl::~CIRepl()
{
  TslScannerPopInput();
  gCurrentInput = nullptr;
  gInteractive = false;
  delete mInput;
}

void CIRepl::run(TslVisitor& visitor)
{
  for (;;) {
    mInput->clearEnd();
    bool stop = false;
    try {
      parseAndEvaluate(visitor);
    } catch (CLexerException& e) {
      errors() << e << std::endl;
      // The end of input cut the statement short.
      mFailed = mFailed || mInput->metEnd();
    } catch (CParserException& e) {
      errors() << e << std::endl;
      mFailed = mFailed || mInput->metEnd();
    } catch (CEvalException& e) {
      errors() << "Evaluation error: " << e << std::endl;
    } catch (CQuitException&) {
      stop = true;
    } catch (CSourceFailedException&) {
      // The sourced file's shell reported its error; the prompt comes back.
    } catch (CFatalIntLibException& e) {
      errors() << "tessel"
               << ":" << e << std::endl;
      stop = true;
      mFailed = true;
    } catch (CIntLibException& e) {
      errors() << "tessel"
               << ":" << e << std::endl;
    } catch (CFatalLibException& e) {
      errors() << "tessel"
               << ":" << e << std::endl;
      stop = true;
      mFailed = true;
    } catch (CLibException& e) {
      errors() << e << std::endl;
    } catch (CException& e) {
      errors() << e << std::endl;
    }
    if (stop || mInput->metEnd())
      return;
  }
}
