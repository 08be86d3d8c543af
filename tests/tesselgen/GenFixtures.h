// Shared pieces of the generator tests: real residues of 1EHZ, labels made from them, a holder,
// and a constraint and a generator whose behaviour a test scripts.
#ifndef TESSEL_TESTS_GENFIXTURES_H
#define TESSEL_TESTS_GENFIXTURES_H

#include "tesselgen/CConstraint.h"
#include "tesselgen/CFragGen.h"
#include "tesseldb/CLabel.h"
#include "tesselgen/CResHolder.h"

#include "molbase/Binstream.h"
#include "molbase/Messagestream.h"
#include "molbase/Model.h"
#include "molbase/Pdbstream.h"
#include "molbase/ResidueType.h"
#include "nexus/PropertyType.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The validated model of yeast tRNA-Phe (1EHZ), chain A; its modified nucleotides are not in it.
inline const Model& Trna()
{
  static Model* m = [] {
    Model* model = new Model;
    izfPdbstream in((std::string(TEST_DATA_DIR) + "/pdb/1EHZ.pdb").c_str());
    in >> *model;
    model->validate();
    return model;
  }();
  return *m;
}

inline const AbstractResidue& TrnaResidue(int number)
{
  Model::model_const_iterator it = Trna().find(CResId(number, 'A'));
  if (it == Trna().end())
    throw std::runtime_error("no such residue in 1EHZ");
  return *it;
}

inline const CResId& IdOf(const AbstractResidue& r)
{
  return r;
}

inline std::string Text(const CResId& id)
{
  return static_cast<const char*>(id);
}

// The identifiers of a set, in set order, as "A1 A2 ...".
inline std::string Ids(const ResidueSet& set)
{
  std::string s;
  for (const Model::model_iterator& r : set)
    s += (s.empty() ? "" : " ") + Text(*r);
  return s;
}

// Labels for the tests; the labels live as long as the keeper.
class LabelKeeper {
public:
  CResL* Res(const AbstractResidue& r, const char* file = "1EHZ.pdb")
  {
    CResL* label = new CResL;
    label->SetFileName(getMiscProperty(file));
    label->SetResidue(r);
    mLabels.emplace_back(label);
    return label;
  }
  CTfoL* Tfo(const CTransfo& t, const CResId& ref, const CResId& res, const char* file = "1EHZ.pdb")
  {
    CTfoL* label = new CTfoL;
    label->SetFileName(getMiscProperty(file));
    label->SetTransfo(t);
    label->GetRefId() = ref;
    label->GetResId() = res;
    // The record needs a direction and the two residue types.
    label->SetDirection(p_DIR_ANY);
    label->SetRefType(r_rG);
    label->SetResType(r_rG);
    mLabels.emplace_back(label);
    return label;
  }

private:
  std::vector<std::unique_ptr<CLabel>> mLabels;
};

// A constraint on given residues whose verdict a test decides.
class ScriptedCst : public CConstraint {
public:
  ScriptedCst(
      ResidueSet residues = ResidueSet(), std::function<bool()> test = [] { return true; })
      : mResidues(residues), mTest(test)
  {
  }
  bool Evaluate() override { return Tally(mTest(), sCalls, sFailures); }
  ResidueSet GetResidues() const override { return mResidues; }

  inline static int sCalls = 0;
  inline static int sFailures = 0;

private:
  ResidueSet mResidues;
  std::function<bool()> mTest;
};

// A generator over given residues with n choices, which logs its steps as "<name><choice>".
class ScriptedFG : public CFragGen {
public:
  ScriptedFG(const char* name, ResidueSet residues, int choices, std::vector<std::string>* log)
      : CFragGen(name), mResidues(residues), mChoices(choices), mLog(log)
  {
  }
  ResidueSet GetResidues() const override { return mResidues; }
  ResidueSet GetPlacedResidues() const override { return mPlaced ? mPlaced() : mResidues; }
  ResidueSet GetNeededResidues() const override { return mNeeded; }
  std::vector<CFragGen*> GetAllFGs() override { return {this}; }
  void Reset() override
  {
    CFragGen::Reset();
    mIndex = -1;
  }
  bool Next() override
  {
    if (++mIndex >= mChoices)
      return false;
    CountNodes();
    if (mLog)
      mLog->push_back(mName + std::to_string(mIndex));
    return true;
  }
  // Each draw takes the next verdict of the script, true once it runs out.
  bool RandomNext() override
  {
    bool ok = mDraws.empty() ? true : mDraws.front();
    if (!mDraws.empty())
      mDraws.erase(mDraws.begin());
    if (mLog)
      mLog->push_back(mName + (ok ? "+" : "-"));
    return ok;
  }

  int mIndex = -1;
  ResidueSet mResidues;
  ResidueSet mNeeded;
  std::function<ResidueSet()> mPlaced;
  std::vector<bool> mDraws;

private:
  int mChoices;
  std::vector<std::string>* mLog;
};

// Captures what gOut shows at a threshold for the length of a scope.
class MessageCapture {
public:
  explicit MessageCapture(unsigned int threshold = 3) : mStream(&mBuf), mSaved(gOut)
  {
    mStream.setThreshold(threshold);
    gOut = &mStream;
  }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;
  ~MessageCapture() { gOut = mSaved; }
  std::string Text() const { return mBuf.str(); }

private:
  std::stringbuf mBuf;
  Messagestream mStream;
  Messagestream* mSaved;
};

// The bytes a writer puts on an oBinstream.
inline std::string Encoded(const std::function<void(oBinstream&)>& write)
{
  std::stringbuf sb;
  oBinstream out(&sb);
  write(out);
  return sb.str();
}

// A holder of copies of 1EHZ residues under the given numbers of chain A.
inline void FillFromTrna(CResHolder& holder, LabelKeeper& labels,
                         std::initializer_list<int> numbers)
{
  for (int n : numbers)
    holder.AddResidue(*labels.Res(TrnaResidue(n)), n, 'A');
}

inline Model::model_iterator At(CResHolder& holder, int number, char chain = 'A')
{
  return holder.find(CResId(number, chain));
}

#endif
