// cladon's input structures: loading, the atom lists by mode, superposition and RMSD.
#include "cladon/CFragHandler.h"

#include "cladon/Flags.h"
#include "cladon/RnamlInput.h"

#include "molbase/CAtom.h"
#include "molbase/CException.h"
#include "molbase/Model.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"
#include "molbase/Superposition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <list>
#include <set>
#include <string>
#include <utility>

namespace cladon {

int CFragHandler::next_serial_no = 0;

namespace {

char* copyName(const char* name)
{
  if (name == nullptr)
    return nullptr;
  char* copy = new char[std::strlen(name) + 1];
  std::strcpy(copy, name);
  return copy;
}

// Heavy atoms: no hydrogen, no pseudo-atom, no lone pair.
AtomSet* heavyAtoms()
{
  return new atomset_and(new no_pse_lp_atom_set, new no_hydrogen_set);
}

bool isBase(const t_Residue* t)
{
  return t->is_A() || t->is_C() || t->is_G() || t->is_U() || t->is_T();
}

bool isConcreteAminoAcid(const t_Residue* t)
{
  return t->is_AminoAcid() && t != r_AminoAcid;
}

// The atoms that a purine shares with any other purine, and a pyrimidine with any other
// pyrimidine: the exocyclic groups that tell the bases apart are left out.
bool purineSpecific(const t_Atom* a)
{
  return a->is_N2() || a->is_O6() || a->is_N6();
}

bool pyrimidineSpecific(const t_Atom* a)
{
  return a->is_N4() || a->is_O4();
}

bool never(const t_Atom*)
{
  return false;
}

// Appends the atoms of r accepted by filter (owned) and not excluded, in r's atom order.
void appendAtoms(CFragHandler::AtomList& list, AbstractResidue& r, AtomSet* filter,
                 bool (*excluded)(const t_Atom*))
{
  for (AbstractResidue::ResidueIterator it = r.begin(filter); it != r.end(); ++it) {
    t_Atom* type = it.Local().GetType();
    if (!excluded(type))
      list.push_back(r.find(type)); // without a filter: a light iterator
  }
}

// A listed atom that the residue lacks: pairing by rank would pair unrelated atoms.
CException missingAtom(const char* file, const AbstractResidue& r, const t_Atom* type)
{
  return CException("Missing atoms (")
         << (file ? file : "(null)") << ": residue " << (const char*)(const CResId&)r << " has no "
         << (const char*)*type << ")";
}

// The two pseudo-atoms of the base and its glycosidic nitrogen: what any two nucleotides
// share whatever their bases. A missing one would pair unrelated atoms, so it is an error.
void appendBaseFrame(CFragHandler::AtomList& list, AbstractResidue& r, const char* file)
{
  t_Atom* atoms[3] = {a_PSY, a_PSZ, nullptr};
  if (r.GetType() != nullptr && r.GetType()->is_Purine())
    atoms[2] = a_N9;
  else if (r.GetType() != nullptr && r.GetType()->is_Pyrimidine())
    atoms[2] = a_N1;
  for (t_Atom* type : atoms) {
    if (type == nullptr)
      continue;
    AbstractResidue::ResidueIterator it = r.find(type);
    if (it == r.end())
      throw missingAtom(file, r, type);
    list.push_back(it);
  }
}

} // namespace

CFragHandler::CFragHandler(const char* name) : mName(copyName(name))
{
  if (name != nullptr)
    mIndex = next_serial_no++;
}

CFragHandler::CFragHandler(const CFragHandler& other)
    : mResidues(other.mResidues), mName(copyName(other.mName)), mIds(other.mIds),
      mModified(other.mModified), mIncomplete(other.mIncomplete), mIndex(other.mIndex),
      mPool(other.mPool), mMotion(other.mMotion)
{
}

CFragHandler& CFragHandler::operator=(const CFragHandler& other)
{
  if (this != &other) {
    char* name = copyName(other.mName);
    delete[] mName;
    mName = name;
    mResidues = other.mResidues;
    mIds = other.mIds;
    mModified = other.mModified;
    mIncomplete = other.mIncomplete;
    mIndex = other.mIndex;
    mPool = other.mPool;
    mMotion = other.mMotion;
    mAlignAtoms.clear();
    mRmsdAtoms.clear();
    mRmsdListIsAlign = false;
    mAlignReference = CGatheredAtoms();
    mRmsdReference = CGatheredAtoms();
    mRmsdIsAlign = false;
  }
  return *this;
}

CFragHandler::CFragHandler(CFragHandler&& other) noexcept
    : mResidues(std::move(other.mResidues)), mName(std::exchange(other.mName, nullptr)),
      mIds(std::move(other.mIds)), mModified(std::move(other.mModified)),
      mIncomplete(std::move(other.mIncomplete)), mAlignAtoms(std::move(other.mAlignAtoms)),
      mRmsdAtoms(std::move(other.mRmsdAtoms)), mRmsdListIsAlign(other.mRmsdListIsAlign),
      mIndex(other.mIndex), mPool(std::move(other.mPool)),
      mAlignReference(std::move(other.mAlignReference)),
      mRmsdReference(std::move(other.mRmsdReference)), mRmsdIsAlign(other.mRmsdIsAlign),
      mMotion(other.mMotion)
{
}

CFragHandler& CFragHandler::operator=(CFragHandler&& other) noexcept
{
  if (this != &other) {
    delete[] mName;
    mName = std::exchange(other.mName, nullptr);
    mResidues = std::move(other.mResidues);
    mIds = std::move(other.mIds);
    mModified = std::move(other.mModified);
    mIncomplete = std::move(other.mIncomplete);
    mAlignAtoms = std::move(other.mAlignAtoms);
    mRmsdAtoms = std::move(other.mRmsdAtoms);
    mRmsdListIsAlign = other.mRmsdListIsAlign;
    mIndex = other.mIndex;
    mPool = std::move(other.mPool);
    mAlignReference = std::move(other.mAlignReference);
    mRmsdReference = std::move(other.mRmsdReference);
    mRmsdIsAlign = other.mRmsdIsAlign;
    mMotion = other.mMotion;
  }
  return *this;
}

CFragHandler::~CFragHandler()
{
  delete[] mName;
}

void CFragHandler::Load()
{
  Model model;
  if (!ReadRnamlModel(mName, model))
    readPdb(model);
  keep(model);
}

bool CFragHandler::LoadUnlessXml()
{
  if (mName != nullptr && StartsLikeXml(mName))
    return false;
  Model model;
  readPdb(model);
  keep(model);
  return true;
}

void CFragHandler::readPdb(Model& model)
{
  izfPdbstream in;
  in.open(mName);
  if (in.fail() || in.bad())
    throw CException("File ") << (mName ? mName : "(null)")
                              << (in.IsDirectory() ? " is a directory, not a PDB file."
                                                   : " not found.");
  mResidues.clear();
  mIds.clear();
  mModified.clear();
  mIncomplete.clear();
  if (!in.eof())
    in >> model;
  // Without an atom the superposition would fail later without naming the file.
  in.RequireAtomRecords();
  in.close();
}

void CFragHandler::keep(Model& model)
{
  // Modified nucleotides are of no catalogued type: validation would drop them, and they are
  // compared on the atoms they share with the other files' residues.
  const std::set<const AbstractResidue*> modified = model.chainModifiedNucleotides();
  // The nucleotides and amino acids that validation drops lack atoms of their type: noted by
  // their identifiers, unless the residues are renumbered.
  std::vector<CResId> catalogued;
  if (__residue_validation && !__file_eq && !__strand_eq)
    for (const AbstractResidue& r : model)
      if (r.GetType() && (r.GetType()->is_NucleicAcid() || r.GetType()->is_AminoAcid()))
        catalogued.push_back(r);
  if (__residue_validation)
    model.validate(modified);

  mPool = std::make_shared<ResiduePool>();
  if (__strand_eq) // with -f too
    model.sort([](const AbstractResidue* a, const AbstractResidue* b) { return *a < *b; });
  // The handler takes the model's own residues, not copies: the model goes right after, and
  // reading many files is mostly making residues. What it leaves, the model releases.
  std::list<AbstractResidue*>& residues = model;
  int number = 0;
  for (AbstractResidue*& r : residues) {
    CResId key = *r;
    if (__file_eq || __strand_eq) {
      key = CResId(++number, ' ');
    } else if (mResidues.count(key)) {
      continue; // a repeated identifier: the first residue keeps it
    }
    if (modified.count(r))
      mModified.insert(key);
    mPool->emplace_back(r);
    r = nullptr;
    mResidues[key] = mPool->back().get();
    mIds.insert(key);
  }
  for (const CResId& id : catalogued)
    if (!mIds.count(id))
      mIncomplete.insert(id);
}

t_Residue* CFragHandler::GetResidueType(const CResId& id) const
{
  ResidueMap::const_iterator it = mResidues.find(id);
  return it == mResidues.end() ? nullptr : it->second->GetType();
}

const AbstractResidue* CFragHandler::GetResidue(const CResId& id) const
{
  ResidueMap::const_iterator it = mResidues.find(id);
  return it == mResidues.end() ? nullptr : it->second;
}

std::vector<const t_Atom*> CFragHandler::ComparedAtomTypes(const AbstractResidue& r, bool sameBase)
{
  AtomSet* atoms = heavyAtoms();
  if (__all_atoms && !sameBase)
    atoms = new atomset_and(atoms, new backbone_atom_set);
  else if (!__all_atoms && __backbone_only)
    atoms = new atomset_and(atoms, new backbone_atom_set);
  else if (!__all_atoms && sameBase)
    atoms = new atomset_and(atoms, new base_atom_set);
  else if (!__all_atoms) {
    delete atoms;
    return {};
  }
  // The stored atoms: their types are asked, no atom is placed.
  AbstractResidue& residue = const_cast<AbstractResidue&>(r);
  std::vector<const t_Atom*> types;
  for (AbstractResidue::ResidueIterator it = residue.begin(atoms); it != residue.end(); ++it)
    types.push_back(it.Local().GetType());
  return types;
}

const t_Atom* CFragHandler::GlycosidicAtom(const AbstractResidue& r)
{
  // Distances within one residue: its own frame serves, nothing is placed.
  const float kBond = 2.0f;
  AbstractResidue& residue = const_cast<AbstractResidue&>(r);
  AbstractResidue::ResidueIterator c1 = residue.find(a_C1p);
  if (c1 == residue.end())
    return nullptr;
  const t_Atom* nearest = nullptr;
  float distance = kBond;
  for (AbstractResidue::ResidueIterator it = residue.begin(heavyAtoms()); it != residue.end();
       ++it) {
    const CAtom& atom = it.Local();
    if (atom.GetType()->is_Backbone())
      continue;
    const float d = c1.Local() | atom;
    if (d < distance) {
      distance = d;
      nearest = atom.GetType();
    }
  }
  return nearest;
}

void CFragHandler::separateRmsdList()
{
  if (mRmsdListIsAlign) {
    mRmsdAtoms = mAlignAtoms;
    mRmsdListIsAlign = false;
  }
}

void CFragHandler::AlignFilter(const CResIdSet& set, const std::vector<t_Residue*>& types,
                               const SharedAtoms* shared)
{
  separateRmsdList();
  Filter(mAlignAtoms, set, types, shared);
}

void CFragHandler::RmsdFilter(const CResIdSet& set, const std::vector<t_Residue*>& types,
                              const SharedAtoms* shared)
{
  separateRmsdList();
  Filter(mRmsdAtoms, set, types, shared);
}

void CFragHandler::FilterBoth(const CResIdSet& alignSet, const std::vector<t_Residue*>& alignTypes,
                              const CResIdSet& rmsdSet, const std::vector<t_Residue*>& rmsdTypes,
                              const SharedAtoms* alignShared, const SharedAtoms* rmsdShared)
{
  const bool fresh = mAlignAtoms.empty() && rmsdAtoms().empty();
  const SharedAtoms none;
  AlignFilter(alignSet, alignTypes, alignShared);
  if (fresh && alignTypes == rmsdTypes && alignSet.size() == rmsdSet.size() &&
      std::equal(alignSet.begin(), alignSet.end(), rmsdSet.begin()) &&
      (alignShared ? *alignShared : none) == (rmsdShared ? *rmsdShared : none))
    mRmsdListIsAlign = true;
  else
    RmsdFilter(rmsdSet, rmsdTypes, rmsdShared);
}

void CFragHandler::Filter(AtomList& list, const CResIdSet& set,
                          const std::vector<t_Residue*>& types, const SharedAtoms* shared) const
{
  std::size_t k = 0;
  for (CResIdSet::const_iterator id = set.begin(); id != set.end(); ++id, ++k) {
    ResidueMap::const_iterator found = mResidues.find(*id);
    // Each residue takes the type of its own identifier's position, also when an identifier
    // of the set has no residue here.
    if (found == mResidues.end() || k >= types.size())
      continue;
    AbstractResidue& r = *found->second;
    const t_Residue* t = types[k];

    if (shared != nullptr && k < shared->size() && !(*shared)[k].empty()) {
      for (const t_Atom* type : (*shared)[k]) {
        AbstractResidue::ResidueIterator it = r.find(type);
        if (it == r.end())
          throw missingAtom(mName, r, type);
        list.push_back(it);
      }
      continue;
    }

    if (__all_atoms) {
      if (isBase(t) || isConcreteAminoAcid(t))
        appendAtoms(list, r, heavyAtoms(), never);
      else if (t->is_Purine())
        appendAtoms(list, r, heavyAtoms(), purineSpecific);
      else if (t->is_Pyrimidine())
        appendAtoms(list, r, heavyAtoms(), pyrimidineSpecific);
      else if (t->is_RNA()) {
        appendBaseFrame(list, r, mName);
        appendAtoms(list, r, new atomset_and(heavyAtoms(), new backbone_atom_set), never);
      } else
        throw CFatalLibException("All atom rmsd cannot be computed for type: ") << (const char*)*t;
    } else if (__backbone_only) {
      appendAtoms(list, r, new atomset_and(heavyAtoms(), new backbone_atom_set), never);
    } else {
      AtomSet* base = new atomset_and(heavyAtoms(), new base_atom_set);
      if (isBase(t) || isConcreteAminoAcid(t))
        appendAtoms(list, r, base, never);
      else if (t->is_Pyrimidine())
        appendAtoms(list, r, base, pyrimidineSpecific);
      else if (t->is_Purine())
        appendAtoms(list, r, base, purineSpecific);
      else {
        delete base;
        if (t->is_RNA())
          appendBaseFrame(list, r, mName);
        else
          throw CFatalLibException("Base only rmsd cannot be computed for type: ")
              << (const char*)*t << " (try -B or -b)";
      }
    }
  }
  // Kept for the whole run: the growth's slack would be a third of the list.
  list.shrink_to_fit();
}

void CFragHandler::checkCounts(const AtomList& mine, const AtomList& theirs,
                               const CFragHandler& other) const
{
  if (mine.size() != theirs.size())
    throw CException("Missing atoms (")
        << (mName ? mName : "(null)") << " = " << (unsigned long)mine.size() << ")  vs ("
        << (other.mName ? other.mName : "(null)") << " = " << (unsigned long)theirs.size() << ")";
}

void CFragHandler::trace(const char* what, const AtomList& mine, const CFragHandler& other,
                         const AtomList& theirs) const
{
  if (!__very_verbose)
    return;
  const char* me = mName ? mName : "(null)";
  const char* them = other.mName ? other.mName : "(null)";
  std::cout << what << ": " << me << "(" << mine.size() << " atoms) "
            << " = " << them << "(" << theirs.size() << " atoms)" << std::endl;
  std::cout << what << ": " << me << " = " << them << std::endl;
  for (std::size_t i = 0; i < mine.size(); ++i) {
    std::cout << *mine[i] << " = ";
    if (i < theirs.size())
      std::cout << *theirs[i];
    std::cout << std::endl;
  }
}

void CFragHandler::move(CFragHandler& other, const CTransfo& t) const
{
  for (ResidueMap::value_type& entry : other.mResidues)
    entry.second->Transform(t);
  other.mMotion = t * other.mMotion;
}

void CFragHandler::Align(CFragHandler& other) const
{
  if (mAlignAtoms.size() < 3 || other.mAlignAtoms.size() < 3)
    throw CException("RMSD Alignement requires at least three atoms");
  trace("align", mAlignAtoms, other, other.mAlignAtoms);
  checkCounts(mAlignAtoms, other.mAlignAtoms, other);
  CTransfo t;
  const AbstractResidue::ResidueIterator* moving = other.mAlignAtoms.data();
  const AbstractResidue::ResidueIterator* fixed = mAlignAtoms.data();
  rmsd_with_align(moving, moving + other.mAlignAtoms.size(), fixed, fixed + mAlignAtoms.size(), &t);
  move(other, t);
}

float CFragHandler::Rmsd(const CFragHandler& other) const
{
  trace("rmsd", rmsdAtoms(), other, other.rmsdAtoms());
  checkCounts(rmsdAtoms(), other.rmsdAtoms(), other);
  return rmsd(other.rmsdAtoms(), rmsdAtoms());
}

namespace {
bool samePoints(const CGatheredAtoms& a, const CGatheredAtoms& b)
{
  const std::size_t n = a.size();
  return n == b.size() && std::equal(a.X(), a.X() + n, b.X()) &&
         std::equal(a.Y(), a.Y() + n, b.Y()) && std::equal(a.Z(), a.Z() + n, b.Z());
}

// The listed atoms where they stand, read without placing every atom of their residues: most
// structures are compared from these copies alone.
CGatheredAtoms gathered(const CFragHandler::AtomList& list)
{
  CGatheredAtoms g;
  g.Reserve(list.size());
  for (const AbstractResidue::ResidueIterator& atom : list) {
    const CPoint3D p = atom.Placed();
    g.Add(p.x, p.y, p.z);
  }
  g.Finish();
  return g;
}
} // namespace

void CFragHandler::SetReference()
{
  mAlignReference = gathered(mAlignAtoms);
  // Usually both lists hold the same atoms: one copy then serves both, half the memory that
  // every comparison reads.
  mRmsdIsAlign = mRmsdListIsAlign || mAlignAtoms == mRmsdAtoms;
  if (!mRmsdIsAlign) {
    mRmsdReference = gathered(mRmsdAtoms);
    mRmsdIsAlign = samePoints(mAlignReference, mRmsdReference);
  }
  if (mRmsdIsAlign)
    mRmsdReference = CGatheredAtoms();
  mMotion.SetIdentity();
}

float CFragHandler::ReferenceSuperposition(const CFragHandler& other, CTransfo& t) const
{
  if (mAlignAtoms.size() < 3 || other.mAlignAtoms.size() < 3)
    throw CException("RMSD Alignement requires at least three atoms");
  checkCounts(mAlignAtoms, other.mAlignAtoms, other);
  checkCounts(rmsdAtoms(), other.rmsdAtoms(), other);
  if (mAlignReference.size() != mAlignAtoms.size() ||
      other.mAlignReference.size() != other.mAlignAtoms.size() ||
      rmsdReference().size() != rmsdAtoms().size() ||
      other.rmsdReference().size() != other.rmsdAtoms().size())
    throw CFatalIntLibException("Superposition without reference coordinates", __FILE__, __LINE__);

  AlignedRmsd(other.mAlignReference, mAlignReference, &t);
  return RmsdAfter(other.rmsdReference(), t, rmsdReference());
}

void CFragHandler::MoveOnto(CFragHandler& other, const CTransfo& t) const
{
  trace("align", mAlignAtoms, other, other.mAlignAtoms);
  Place(other, t);
  trace("rmsd", rmsdAtoms(), other, other.rmsdAtoms());
}

void CFragHandler::Place(CFragHandler& other, const CTransfo& t) const
{
  other.TransformResidues(Placement(other, t));
}

CTransfo CFragHandler::Placement(CFragHandler& other, const CTransfo& t) const
{
  // Both stand where their motions took them from their references: other goes to
  // mMotion * t applied to its reference.
  CTransfo back = other.mMotion;
  back.Inverse();
  const CTransfo onto = mMotion * t;
  other.mMotion = onto;
  return onto * back;
}

void CFragHandler::TransformResidues(const CTransfo& t)
{
  for (ResidueMap::value_type& entry : mResidues)
    entry.second->Transform(t);
}

void CFragHandler::TracePair(const CFragHandler& other) const
{
  trace("align", mAlignAtoms, other, other.mAlignAtoms);
  trace("rmsd", rmsdAtoms(), other, other.rmsdAtoms());
}

float CFragHandler::AlignAndRmsd(CFragHandler& other) const
{
  CTransfo t;
  const float r = ReferenceSuperposition(other, t);
  MoveOnto(other, t);
  return r;
}

void CFragHandler::Settle() const
{
  for (const ResidueMap::value_type& entry : mResidues)
    if (!entry.second->empty())
      entry.second->placeAll(); // res would leave an unmoved residue unplaced
}

oPdbstream& operator<<(oPdbstream& os, const CFragHandler& handler)
{
  // A remark line keeps within the 80 columns of a PDB record: 69 characters of text.
  std::string text = std::string("Original file: ") + (handler.GetName() ? handler.GetName() : "");
  if (text.size() > 69)
    text.resize(69);
  os.putremark(220, text.c_str());
  for (const CFragHandler::ResidueMap::value_type& entry : handler.GetResidues())
    os << *entry.second;
  return os;
}

} // namespace cladon
