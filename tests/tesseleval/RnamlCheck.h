// RNAML model files in the tests: xmllint's verdict against the DTD text of the compiled-in
// tables, and the molecules a file holds.
#ifndef TESSEL_TESTS_RNAMLCHECK_H
#define TESSEL_TESTS_RNAMLCHECK_H

#include "EvalFixture.h"

#include "rnaml/dtd.h"
#include "rnamlmol/RnamlReader.h"

#include "molbase/Model.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace evaltest {

// xmllint's exit status on the file (0: valid); -1 when xmllint is not installed.
inline int XmllintStatus(const std::string& file)
{
  TempDir scratch;
  if (RunProgram("/usr/bin/xmllint", {"--version"}, scratch).status != 0)
    return -1;
  char* text = buildrnaml_1_1Text();
  scratch.write("rnaml.dtd", text);
  std::free(text);
  Outcome lint =
      RunProgram("/usr/bin/xmllint",
                 {"--noout", "--nonet", "--dtdvalid", scratch.file("rnaml.dtd"), file}, scratch);
  if (lint.status != 0)
    ADD_FAILURE() << file << ":\n" << lint.err;
  return lint.status;
}

#define EXPECT_VALID_RNAML(file)                                                                   \
  do {                                                                                             \
    int lint_ = XmllintStatus(file);                                                               \
    if (lint_ < 0)                                                                                 \
      GTEST_LOG_(INFO) << "xmllint is not installed; the DTD check is skipped";                    \
    else                                                                                           \
      EXPECT_EQ(lint_, 0) << (file);                                                               \
  } while (0)

// Every molecule of the file, in order (the reader's own reports kept off the test output).
inline std::vector<std::unique_ptr<Molecule>> ReadMolecules(const std::string& file)
{
  std::vector<std::unique_ptr<Molecule>> out;
  ::testing::internal::CaptureStderr();
  {
    RnamlReader reader(file.c_str());
    while (Molecule* m = reader.read())
      out.emplace_back(m);
  }
  ::testing::internal::GetCapturedStderr();
  return out;
}

} // namespace evaltest

#endif
