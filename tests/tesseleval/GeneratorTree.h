// A small generator tree over three residues of 1EHZ, for the header remarks and status files.
#ifndef TESSEL_TESTS_GENERATORTREE_H
#define TESSEL_TESTS_GENERATORTREE_H

#include "../tesseldb/PdbFragments.h"

#include "tesselgen/CBacktrackFG.h"
#include "tesselgen/CConfoFG.h"
#include "tesseldb/CLabel.h"
#include "tesselgen/CResHolder.h"
#include "tesselgen/CTransfoFG.h"
#include "tesseldb/LabelSet.h"

#include "molbase/Model.h"
#include "molbase/Pdbstream.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

namespace evaltest {

// Residues of 1EHZ (chain A, numbered as in the file), read as a model.
inline Model FragmentModel(const std::vector<int>& numbers = {1, 2, 3})
{
  std::istringstream text(fragments::residues(numbers));
  iPdbstream in(text.rdbuf());
  Model model;
  in >> model;
  return model;
}

// A tree over the holder residues A1, A2, A3: the root backtracks over A1 alone, then A2 -> A3
// and A1 -> A2 (entered in this order, so that a header has to sort them), each transform with
// the conformation generator of its placed residue as subordinate.
class GeneratorTree : public ::testing::Test {
protected:
  void SetUp() override
  {
    holder = FragmentModel();
    holder.validate();
    auto it = holder.begin();
    for (int k = 0; k < 3; ++k, ++it)
      residues.push_back(it);
    for (auto r : residues)
      confoLabels.emplace_back(new CResL(*r, "frag.pdb"));
    tfoLabels.emplace_back(new CTfoL(*residues[0], *residues[1], "frag.pdb"));
    // Each residue's generator draws from conformations of its own type: its own.
    for (auto& l : confoLabels) {
      confoSets.emplace_back();
      confoSets.back().push_back(l.get());
    }
    for (auto& l : tfoLabels)
      tfoSet.push_back(l.get());
    const char* names[] = {"A1", "A2", "A3"};
    for (int k = 0; k < 3; ++k)
      confos.emplace_back(new CConfoFG(names[k], residues[k], confoSets[k]));
    tfo23.reset(new CTransfoFG("A2 -> A3", residues[1], residues[2], confos[2].get(), tfoSet));
    tfo12.reset(new CTransfoFG("A1 -> A2", residues[0], residues[1], confos[1].get(), tfoSet));
    root.SetName("root");
    root.AddLevel(confos[0].get());
    root.AddLevel(tfo23.get());
    root.AddLevel(tfo12.get());
  }

  CResHolder holder;
  std::vector<Model::model_iterator> residues;
  std::vector<std::unique_ptr<CResL>> confoLabels;
  std::vector<std::unique_ptr<CTfoL>> tfoLabels;
  std::vector<CResLSet> confoSets;
  CTfoLSet tfoSet;
  std::vector<std::unique_ptr<CConfoFG>> confos;
  std::unique_ptr<CTransfoFG> tfo23, tfo12;
  CBacktrackFG root;
};

} // namespace evaltest

#endif
