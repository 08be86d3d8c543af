// The evaluator's visits of the sprout route through mfold: fold the residues, read the
// predicted structure and evaluate the statements built from it.
#include "tesseleval/CEvalVisitor.h"
#include "tesselct/CTFile.h"
#include "tesselct/Mfold.h"

#include "molbase/CException.h"
#include "molbase/CResIdSet.h"
#include "molbase/Messagestream.h"
#include "molbase/ResidueType.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {
// Writes the residues to fold into the FASTA file, echoing their letters on gOut (level 3):
// those of the range, or the whole holder's. Returns them in order.
std::vector<Model::model_iterator> WriteSequence(const TslSproutExpr& node, CResHolder& holder,
                                                 FastaWriter& fasta)
{
  std::vector<Model::model_iterator> residues;
  CResIdSet ids;
  if (node.range)
    ids._parse_and_insert(node.range->c_str());
  else
    gOut->setLevel(3) << "Using whole residue holder as input sequence." << std::endl;
  gOut->setLevel(3) << "Input sequence: ";
  auto write = [&](Model::model_iterator residue) {
    const char letter = residue->GetType()->getOneLetterRep();
    gOut->setLevel(3) << letter << std::flush;
    fasta.add(letter);
    residues.push_back(residue);
  };
  if (!node.range) {
    for (auto it = holder.begin(); it != holder.end(); ++it)
      write(it);
  } else {
    for (const CResId& id : ids) {
      auto it = holder.find(id);
      if (it == holder.end()) {
        fasta.close();
        gOut->setLevel(3) << std::endl;
        throw CEvalException("invalid residue range: residue ")
            << id.GetChainId() << id.GetResNo() << " not found in residue holder.";
      }
      write(it);
    }
  }
  gOut->setLevel(3) << "(" << int(residues.size()) << ")" << std::endl;
  return residues;
}

// The generated statements name each base by the residue it was written from, so a structure
// folded from residues not numbered 1, 2, ... still lands on them. CTFile carries one chain,
// so every folded residue must be on it.
void NumberAsTheResidues(CTFile& ct, const std::vector<Model::model_iterator>& residues)
{
  if (ct.size() != int(residues.size()))
    throw CEvalException("sprout: the structure in \"")
        << ct.mFileName.value_or("") << "\" has " << ct.size() << " bases for "
        << int(residues.size()) << " residues.";
  for (int i = 1; i <= ct.size(); ++i) {
    const CResId& id = *residues[i - 1];
    ct.mNumbering[i] = id.GetResNo();
  }
}
} // namespace

void CEvalVisitor::visit(TslSproutExpr& node)
{
  if (node.queries)
    node.queries->accept(*this);
  // Without mfold_output the files go to a directory of this run's own, removed at the end: a
  // fixed name in /tmp could be a link that another user planted.
  std::unique_ptr<PrivateDirectory> privateDir;
  if (!node.mfoldOutput)
    privateDir.reset(new PrivateDirectory);
  const std::string dir = node.mfoldOutput ? *node.mfoldOutput : privateDir->path();
  const std::string name = mAssignName ? mAssignName : "sprout";
  const MfoldRun run = MakeMfoldRun(dir, name, node.secStruct, node.mfoldEpc, node.mfoldWin);

  std::vector<Model::model_iterator> residues;
  {
    FastaWriter fasta(run.fasta, name);
    residues = WriteSequence(node, mResHolder, fasta);
    fasta.finish();
  }
  if (residues.empty())
    throw CEvalException("sprout: there is no residue to fold.");
  const char chain = static_cast<const CResId&>(*residues.front()).GetChainId();
  for (const Model::model_iterator& residue : residues)
    if (static_cast<const CResId&>(*residue).GetChainId() != chain)
      throw CEvalException("sprout: the residues to fold are on more than one chain.");

  // mfold's own files, if it writes any, stay with it in the private directory.
  const int status = RunProgram(run.argv, privateDir ? dir.c_str() : nullptr);
  std::cerr << "--> system call \"" << run.commandLine() << "\" returned " << status << std::endl;

  CTFile ct;
  ct.mChainId = chain;
  if (!mSproutStatements.empty()) {
    std::cerr << "Warning: deleting previous sprout AST nodes evaluation" << std::endl;
    mSproutStatements.clear();
  }
  if (!mSproutExpressions.empty()) {
    std::cerr << "Warning: deleting previous sprout AST FGExp nodes evaluation" << std::endl;
    mSproutExpressions.clear();
  }

  const TslSproutQueries* q = node.queries.get();
  auto item = [q](TslOwn<TslSproutQueries::_ItemStruc> TslSproutQueries::*field) {
    return q ? (q->*field).get() : nullptr;
  };
  try {
    ct.loadFile(run.ct.c_str());
    NumberAsTheResidues(ct, residues);
    mSproutStatements.emplace_back(ct.buildResidueStats(item(&TslSproutQueries::stemCgAuResidue),
                                                        item(&TslSproutQueries::stemGuResidue),
                                                        item(&TslSproutQueries::loopResidue)));
    mSproutStatements.emplace_back(ct.buildConnectStats(item(&TslSproutQueries::stemConnect),
                                                        item(&TslSproutQueries::loopConnect)));
    mSproutStatements.emplace_back(ct.buildPairStats(item(&TslSproutQueries::stemCgAuPair),
                                                     item(&TslSproutQueries::stemGuPair)));
    if (TslBacktrackExpr* backtrack = ct.buildBacktrackExpr())
      mSproutExpressions.emplace_back(backtrack);
  } catch (CException& e) {
    throw CEvalException(e.GetMessage());
  }

  for (const auto& statement : mSproutStatements) {
    statement->accept(*this);
    statement->prettyDisplay(gOut->setLevel(3), 0);
  }
  for (const auto& expression : mSproutExpressions) {
    expression->accept(*this);
    expression->prettyDisplay(gOut->setLevel(3), 0);
  }
}

// The sprout expression reads its queries itself.
void CEvalVisitor::visit(TslSproutQueries&) {}
