// Shared pieces of the strategy and cache/library generator tests: the validated NMR ensemble
// of 1RAW and comparisons of coordinates.
#ifndef TESSEL_TESTS_STRATEGYFIXTURES_H
#define TESSEL_TESTS_STRATEGYFIXTURES_H

#include "GenFixtures.h"

#include "molbase/CException.h"
#include "molbase/Model.h"
#include "molbase/Pdbstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

// The ten models of the ATP aptamer 1RAW (NMR), validated: residues A2 to A36 each (A1, a 5'
// end without phosphate, does not pass validation).
inline const std::vector<Model>& Ensemble()
{
  static std::vector<Model>* models = [] {
    Molecule molecule;
    izfPdbstream in((std::string(TEST_DATA_DIR) + "/pdb/1RAW.pdb").c_str());
    in >> molecule;
    auto* v = new std::vector<Model>;
    for (Model* m : molecule) {
      m->validate();
      v->push_back(*m);
    }
    return v;
  }();
  return *models;
}

// The largest distance between atoms of one type in residues of the same rank, over every atom
// of a; a residue count or an atom that differs counts as infinitely far.
inline float MaxShift(const Model& a, const Model& b)
{
  if (a.size() != b.size())
    return INFINITY;
  float worst = 0.0f;
  Model::model_const_iterator rb = b.begin();
  for (Model::model_const_iterator ra = a.begin(); ra != a.end(); ++ra, ++rb)
    for (AbstractResidue::ResidueConstIterator it = ra->begin(); it != ra->end(); ++it) {
      AbstractResidue::ResidueConstIterator other = rb->find(it->GetType());
      if (other == rb->end())
        return INFINITY;
      worst = std::max(worst, std::sqrt(*it || *other));
    }
  return worst;
}

// A holder of copies of the residues of an ensemble model.
inline void FillFromEnsemble(CResHolder& holder, int model = 0)
{
  holder = Ensemble()[model];
}

// Moves the holder's residues to the placement of an ensemble model (the residues stay, and with
// them every iterator into the holder).
inline void PlaceEnsemble(CResHolder& holder, int model)
{
  Model::model_const_iterator from = Ensemble()[model].begin();
  for (Model::model_iterator r = holder.begin(); r != holder.end(); ++r, ++from)
    r->AtomCopy(*from);
}

inline ResidueSet AllOf(CResHolder& holder)
{
  ResidueSet set;
  for (Model::model_iterator it = holder.begin(); it != holder.end(); ++it)
    set.insert(it);
  return set;
}

// The message of an exception as its output operator writes it.
inline std::string MessageOf(const CException& e)
{
  std::ostringstream os;
  os << e;
  return os.str();
}

#endif
