// The hydrogen-bond pairing analysis of a relation: candidate bonds between the two bases, their
// maximum flow, and for a paired pair its faces, cis/trans and pairing class.
#include "nexus/Faces.h"
#include "nexus/HBondFlow.h"
#include "nexus/PairingPattern.h"
#include "nexus/Relation.h"

#include "molbase/AbstractResidue.h"

#include <map>
#include <memory>
#include <utility>

namespace {
// C1' atoms further apart than this cannot pair.
constexpr float kMaxC1pDistance = 25.0f;
// Candidates of this bond value or less are dropped.
constexpr double kMinBondValue = 0.01;
constexpr float kTerminalCapacity = 1.0f;
constexpr float kPairedFlow = 0.8f;
constexpr float kOneBondLimit = 1.5f;
constexpr float kThreeBondLimit = 2.1f;

bool outsideAnalysis(const t_Residue* type)
{
  return !type || type->is_AminoAcid() || type->is_DNA();
}

// The flow network of one analysis. It owns its records; the kept list shares the HBondFlow
// ones. Vertices are remembered per residue and atom type here, not in the atoms: the
// residues are the caller's, and others may read them meanwhile.
class Network {
public:
  Network()
  {
    mGraph.addNode(); // source
    mGraph.addNode(); // sink
  }
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  // The vertex of the atom of that residue, made on first use together with its edge from the
  // source (a hydrogen) or to the sink (a lone pair).
  int vertex(const AbstractResidue* residue, const t_Atom* atom, bool fromSource)
  {
    auto key = std::make_pair(residue, atom);
    auto found = mVertices.find(key);
    if (found != mVertices.end())
      return found->second;
    int v = mGraph.addNode();
    mVertices[key] = v;
    if (fromSource)
      addEdge(kSource, v, std::make_unique<Flow>(kTerminalCapacity));
    else
      addEdge(v, kSink, std::make_unique<Flow>(kTerminalCapacity));
    return v;
  }

  void addBond(int hydrogen, int lonePair, std::unique_ptr<HBondFlow> bond)
  {
    mKept.push_back(bond.get());
    addEdge(hydrogen, lonePair, std::move(bond));
  }

  void solve()
  {
    std::vector<Flow*> flows;
    for (const auto& f : mRecords)
      flows.push_back(f.get());
    MaxFlow solver(mGraph, flows, kSource, kSink, false);
  }

  const std::vector<HBondFlow*>& kept() const { return mKept; }

  static constexpr int kSource = 0;
  static constexpr int kSink = 1;

private:
  void addEdge(int u, int v, std::unique_ptr<Flow> record)
  {
    mGraph.addEdge(u, v);
    mRecords.push_back(std::move(record));
  }

  DirectedGraph mGraph;
  std::vector<std::unique_ptr<Flow>> mRecords; // entry k is the record of edge k
  std::vector<HBondFlow*> mKept;
  std::map<std::pair<const AbstractResidue*, const t_Atom*>, int> mVertices;
};
} // namespace

void Relation::computePairing()
{
  const t_Residue* refType = mRef->GetType();
  const t_Residue* resType = mRes->GetType();
  if (outsideAnalysis(refType) || outsideAnalysis(resType))
    return;
  // Without both C1' atoms the distance test cannot be made: such a pair is left unpaired.
  AbstractResidue::ResidueConstIterator c1Res = mRes->find(a_C1p);
  AbstractResidue::ResidueConstIterator c1Ref = mRef->find(a_C1p);
  if (c1Res == mRes->end() || c1Ref == mRef->end())
    return;
  if ((*c1Res | *c1Ref) > kMaxC1pDistance)
    return;

  Network network;
  HBondSiteList donors, acceptors;
  findHBondSites(mRef, donors, acceptors);
  findHBondSites(mRes, donors, acceptors);
  for (const HBondSite& d : donors)
    for (const HBondSite& a : acceptors) {
      if (d.residue == a.residue)
        continue;
      auto bond = std::make_unique<HBondFlow>(d.residue, a.residue, d.heavy->GetType(),
                                              d.partner->GetType(), a.heavy->GetType(),
                                              a.partner->GetType());
      bond->mCapacity = float(*bond);
      if (!(bond->mCapacity > kMinBondValue))
        continue;
      int h = network.vertex(d.residue, d.partner->GetType(), true);
      int lp = network.vertex(a.residue, a.partner->GetType(), false);
      network.addBond(h, lp, std::move(bond));
    }
  network.solve();

  float total = 0;
  for (const HBondFlow* b : network.kept())
    total += b->mFlow;
  mScore = total;
  if (!(total >= kPairedFlow))
    return;

  mProperties.insert(p_pairing);
  if (total < kOneBondLimit)
    mProperties.insert(p_one_hbond);
  std::pair<CPoint3D, CPoint3D> lonePairCentres =
      hydrogenLonePairCentres(mRef, mRes, network.kept());
  std::pair<CPoint3D, CPoint3D> acceptorCentres =
      hydrogenAcceptorCentres(mRef, mRes, network.kept());
  ensureFaceTemplate(mRef);
  ensureFaceTemplate(mRes);
  mRefFace = nearestFace(mRef, lonePairCentres.first);
  mResFace = nearestFace(mRes, lonePairCentres.second);
  mProperties.insert(cisTrans(mRef, mRes, acceptorCentres));

  PairingInfo info;
  info.mRef = mRef;
  info.mRes = mRes;
  info.mHBonds = network.kept();
  info.mTotalFlow = total;
  classifyPairing(info);
}

void Relation::classifyPairing(PairingInfo& info)
{
  if (info.mTotalFlow < kOneBondLimit)
    info.mHBondCount = 1;
  else if (info.mTotalFlow >= kThreeBondLimit)
    info.mHBondCount = 3;
  else
    info.mHBondCount = 2;

  const t_Property* best = nullptr;
  int bestCount = 0;
  for (const PairingPattern* pattern : gPairingPatterns) {
    if (pattern->mRequired > info.mHBondCount)
      continue;
    const t_Property* answer = pattern->match(info);
    if (answer && pattern->mRequired > bestCount) {
      best = answer;
      bestCount = pattern->mRequired;
    }
  }
  if (best)
    mProperties.insert(best);
}
