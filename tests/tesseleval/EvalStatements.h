// An evaluator over residues A1-A4 of 1EHZ with named library generators, for the statements
// that refer to residues and generators.
#ifndef TESSEL_TESTS_EVALSTATEMENTS_H
#define TESSEL_TESTS_EVALSTATEMENTS_H

#include "EvalFixture.h"
#include "GeneratorTree.h"

#include "tesselgen/CLibraryFG.h"

#include "molbase/CResIdSet.h"

#include <string>
#include <vector>

namespace evaltest {

// Model blocks of the residues, each block's residues moved by the shifts of that block.
inline std::string ModelBlocks(const std::vector<int>& numbers,
                               const std::vector<std::map<int, fragments::Shift>>& blocks)
{
  std::string text;
  for (std::size_t k = 0; k < blocks.size(); ++k)
    text += "MODEL     " + std::to_string(k + 1) + "\n" + fragments::residues(numbers, blocks[k]) +
            "ENDMDL\n";
  return text + "END\n";
}

class StatementTest : public EvalTest {
protected:
  void SetUp() override
  {
    EvalTest::SetUp();
    eval.reset(new CEvalVisitor);
    eval->mResHolder = FragmentModel({1, 2, 3, 4});
    eval->mResHolder.validate();
    AddLibrary("g", {1, 2, 3, 4});
    AddLibrary("h", {1, 3});
  }
  void TearDown() override
  {
    eval.reset();
    EvalTest::TearDown();
  }

  // A library generator over those holder residues, its one model their conformation in 1EHZ.
  CLibraryFG* AddLibrary(const char* name, const std::vector<int>& numbers)
  {
    Model first = FragmentModel(numbers);
    first.validate();
    auto* g = new CLibraryFG(name, eval->mResHolder, "lib.pdb", first, {}, CResIdSet());
    eval->mFGTable->Append(g);
    return g;
  }

  std::vector<CConstraint*> Pending() const
  {
    return {eval->mPendingCsts.begin(), eval->mPendingCsts.end()};
  }

  std::string Run(const std::string& text) { return EvalTest::Run(*eval, text); }

  std::unique_ptr<CEvalVisitor> eval;
};

} // namespace evaltest

#endif
