// Models and molecules: ownership, search, filters, clash removal and their streams.
#include "molbase/Model.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/CResidue.h"
#include "molbase/Messagestream.h"
#include "molbase/Pdbstream.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {
// Implements an owning list of residues (Model) and an owning list of models (Molecule), with deep
// copies, search by identifier, filters by residue type, clash removal, and binary, PDB and text
// output. Both lists store raw pointers, so an object leaves through erase or clear, which delete
// it as well as dropping its entry. The readers create residues through the model's factory and
// hand each one over only after it has been read. Copy assignment builds a full copy first and
// then swaps it in.
const char* const kSource = "lib/Model";

const CResId& idOf(const AbstractResidue& r)
{
  return r;
}

// Number, chain and insertion code must all agree, so 12 and 12A of one chain are different
// residues.
bool sameId(const CResId& a, const CResId& b)
{
  return a.GetResNo() == b.GetResNo() && a.GetChainId() == b.GetChainId() &&
         a.GetInsertionCode() == b.GetInsertionCode();
}

// Splits "residue:atom" into its two non-empty pieces; false for any other form.
bool splitResidueAtom(const char* text, std::string& residue, std::string& atom)
{
  std::vector<std::string> pieces;
  std::string piece;
  // The terminator is handled inside the loop like a colon, so the last piece is stored before the
  // loop ends.
  for (const char* c = text;; ++c) {
    if (*c == ':' || *c == '\0') {
      // Empty pieces are skipped: "A12::P" still gives "A12" and "P", while "A12" gives one piece
      // and "A:1:P" three, and both are refused.
      if (!piece.empty())
        pieces.push_back(piece);
      piece.clear();
      if (*c == '\0')
        break;
    } else {
      piece += *c;
    }
  }
  if (pieces.size() != 2)
    return false;
  residue = pieces[0];
  atom = pieces[1];
  return true;
}

// The atom type of an atom name given by a user, as the PDB reader would read the field.
t_Atom* atomTypeOf(const std::string& name)
{
  // Longer names are refused, not cut, because a cut name could match a different atom.
  const std::size_t kNameMax = 7;
  if (name.size() > kNameMax)
    return nullptr;
  // GetAtomType rewrites its argument, so it gets a writable local copy, padded on the right to
  // four characters: "P" becomes "P" and three spaces.
  char field[kNameMax + 1];
  std::snprintf(field, sizeof field, "%-4s", name.c_str());
  return iPdbstream::GetAtomType(field, nullptr);
}

// Walks the model from the start; the first match wins when identifiers repeat, and end() means
// there is none.
template <class M, class It> It findById(M& model, const CResId& id)
{
  It it = model.begin();
  for (; it != model.end(); ++it)
    if (sameId(idOf(*it), id))
      break;
  return it;
}
} // namespace

// Counts the steps that lead from other to this iterator; both must belong to the same model.
int Model::model_iterator::operator-(const model_iterator& other) const
{
  return int(std::distance<Base::iterator>(other, *this));
}

int Model::model_const_iterator::operator-(const model_const_iterator& other) const
{
  return int(std::distance<Base::const_iterator>(other, *this));
}

// Compares the identifiers of the residues, not their positions. Both iterators are dereferenced,
// so neither may be end().
bool operator<(const Model::model_iterator& a, const Model::model_iterator& b)
{
  return idOf(*a) < idOf(*b);
}

bool operator<(const Model::model_const_iterator& a, const Model::model_const_iterator& b)
{
  return idOf(*a) < idOf(*b);
}

// The model owns the factory from here on and deletes it in the destructor; a null argument
// selects a CResidueFM.
Model::Model(ResidueFactoryMethod* factory) : mFactory(factory ? factory : new CResidueFM) {}

Model::Model(const Model& other) : Base(), mFactory(other.mFactory->clone())
{
  try {
    for (const AbstractResidue& r : other)
      Base::push_back(r.clone());
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the residues cloned so far and
    // the cloned factory are released here.
    clear();
    delete mFactory;
    throw;
  }
}

Model& Model::operator=(const Model& other)
{
  if (this == &other)
    return *this;
  // Copies first, so that a failing clone leaves this model as it was.
  Model copy(other);
  clear();
  // After the swaps the copy holds the old factory and the emptied list, and its destructor frees
  // the factory.
  std::swap(mFactory, copy.mFactory);
  Base::swap(copy);
  return *this;
}

Model* Model::clone() const
{
  return new Model(*this);
}

Model::~Model()
{
  clear();
  delete mFactory;
}

void Model::setResidueFM(ResidueFactoryMethod* factory)
{
  if (!factory)
    throw CFatalIntLibException("A model needs a residue factory", kSource, __LINE__);
  // Passing the factory already in use changes nothing; without this test it would be deleted and
  // then stored again.
  if (factory != mFactory)
    delete mFactory;
  mFactory = factory;
}

AbstractResidue& Model::operator[](unsigned int i)
{
  // Borrows the bounds check of the const version; const may be cast away because this model is
  // not const itself.
  return const_cast<AbstractResidue&>(static_cast<const Model&>(*this)[i]);
}

const AbstractResidue& Model::operator[](unsigned int i) const
{
  // An index equal to size() is already outside: a model of 3 residues accepts 0 to 2.
  if (i >= size())
    throw CFatalIntLibException("Residue index out of the model: ", kSource, __LINE__) << i;
  model_const_iterator it = begin();
  std::advance(it, i);
  return *it;
}

Model::model_iterator Model::find(const CResId& id)
{
  return findById<Model, model_iterator>(*this, id);
}

Model::model_const_iterator Model::find(const CResId& id) const
{
  return findById<const Model, model_const_iterator>(*this, id);
}

// A default-constructed iterator stands for each failure: null text, a wrong form, a residue or an
// atom not found. The residue's own end() is turned into it too, so the caller has a single value
// to test.
AbstractResidue::ResidueIterator Model::find(const char* text)
{
  std::string residue, atom;
  if (!text || !splitResidueAtom(text, residue, atom))
    return AbstractResidue::ResidueIterator();
  model_iterator r = find(CResId(residue.c_str()));
  t_Atom* type = atomTypeOf(atom);
  if (r == end() || !type)
    return AbstractResidue::ResidueIterator();
  AbstractResidue::ResidueIterator a = r->find(type);
  return a == r->end() ? AbstractResidue::ResidueIterator() : a;
}

AbstractResidue::ResidueConstIterator Model::find(const char* text) const
{
  std::string residue, atom;
  if (!text || !splitResidueAtom(text, residue, atom))
    return AbstractResidue::ResidueConstIterator();
  model_const_iterator r = find(CResId(residue.c_str()));
  t_Atom* type = atomTypeOf(atom);
  if (r == end() || !type)
    return AbstractResidue::ResidueConstIterator();
  AbstractResidue::ResidueConstIterator a = r->find(type);
  return a == r->end() ? AbstractResidue::ResidueConstIterator() : a;
}

// The model owns r once it is in the list and deletes it on erase or clear.
Model::model_iterator Model::insert(model_iterator pos, AbstractResidue* r)
{
  return Base::insert(pos, r);
}

// Each entry owns its residue, so the same pointer stored twice would be deleted twice; hence n
// may only be 0 or 1. With 0, pos comes back and r stays with the caller.
Model::model_iterator Model::insert(model_iterator pos, unsigned int n, AbstractResidue* r)
{
  if (n > 1)
    throw CFatalIntLibException("A residue can be inserted into a model once, not ", kSource,
                                __LINE__)
        << n << " times";
  return n == 0 ? pos : insert(pos, r);
}

Model::model_iterator Model::erase(model_iterator pos)
{
  // Dereferencing a model_iterator gives a residue; the cast to the base iterator reaches the
  // stored pointer.
  delete *static_cast<Base::iterator&>(pos);
  return Base::erase(pos);
}

Model::model_iterator Model::erase(model_iterator first, model_iterator last)
{
  // Each erase returns the successor, which becomes the new first; last must be reachable from
  // first.
  while (first != last)
    first = erase(first);
  return last;
}

void Model::clear()
{
  // Iterating as Base yields the stored pointers. The factory is kept, so the emptied model can be
  // filled again.
  for (AbstractResidue* r : static_cast<Base&>(*this))
    delete r;
  Base::clear();
}

template <class Keep> void Model::keepOnly(Keep keep)
{
  // Erasing ends the life of the current iterator, so the loop goes on from the one erase returns.
  for (model_iterator it = begin(); it != end();)
    it = keep(*it) ? std::next(it) : erase(it);
}

void Model::validate()
{
  for (AbstractResidue& r : *this)
    r.validate();
  // Runs after the residues are validated, so it judges the type each one has by then. Residues
  // without a type, or of neither kind, are deleted before the survivors are compacted.
  keepOnly([](const AbstractResidue& r) {
    const t_Residue* t = r.GetType();
    return t && (t->is_NucleicAcid() || t->is_AminoAcid());
  });
  for (AbstractResidue& r : *this)
    r.compact();
}

void Model::removeOptionals()
{
  for (AbstractResidue& r : *this)
    r.removeOptionals();
}

void Model::removeAminoAcid()
{
  // A residue without a type stays here, whereas keepAminoAcid drops it.
  keepOnly([](const AbstractResidue& r) { return !(r.GetType() && r.GetType()->is_AminoAcid()); });
}

void Model::removeNucleicAcid()
{
  keepOnly(
      [](const AbstractResidue& r) { return !(r.GetType() && r.GetType()->is_NucleicAcid()); });
}

void Model::keepAminoAcid()
{
  // This is not the same as removeNucleicAcid: a residue of neither kind is deleted here and stays
  // there.
  keepOnly([](const AbstractResidue& r) { return r.GetType() && r.GetType()->is_AminoAcid(); });
}

void Model::keepNucleicAcid()
{
  keepOnly([](const AbstractResidue& r) { return r.GetType() && r.GetType()->is_NucleicAcid(); });
}

namespace {
// A residue's place in the model, its extent on the three axes (over all its atoms) and its
// heavy atoms in the model's frame.
struct Extent {
  AbstractResidue* residue;
  // Counts from 0 in model order and is the index into the marks of removeClashes.
  unsigned position;
  float low[3];
  float high[3];
  std::vector<CPoint3D> heavy;
};

// Whether two extents overlap on an axis with the 2 Å margin, as the sweep finds them: the one
// that starts later starts no more than 2 Å after the other ends.
bool overlap(const Extent& a, const Extent& b, int axis)
{
  // If a spans 0 to 5, a b starting at 6.9 overlaps, since 4.9 <= 5, and one starting at 7.5 does
  // not, since 5.5 > 5.
  return a.low[axis] <= b.low[axis] ? b.low[axis] - 2.0f <= a.high[axis]
                                    : a.low[axis] - 2.0f <= b.high[axis];
}

// Identifier order, then model order for residues of equal identifiers.
bool before(const Extent& a, const Extent& b)
{
  const CResId& ia = idOf(*a.residue);
  const CResId& ib = idOf(*b.residue);
  if (ia < ib)
    return true;
  if (ib < ia)
    return false;
  // Positions are unique, so two different residues never tie and the choice of the one to reject
  // is settled.
  return a.position < b.position;
}
} // namespace

// Finds pairs of residues whose boxes come within 2 Å, compares their heavy atoms, and erases from
// each clashing pair the residue that comes later by identifier.
void Model::removeClashes()
{
  std::vector<Extent> extents;
  extents.reserve(size());
  // Serves as a prototype: each residue's iterator gets its own clone, and the prototype is
  // deleted after the loop.
  AtomSet* heavy = new atomset_and(new no_pse_lp_atom_set, new no_hydrogen_set);
  unsigned position = 0;
  for (AbstractResidue& r : *this) {
    // The bounds start inverted, so the first atom sets both. A residue without atoms keeps them
    // and can form no pair.
    Extent e{&r, position++, {FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}, {}};
    for (unsigned i = 0; i < r.size(); ++i) {
      const CAtom& a = r.res(i);
      for (int axis = 0; axis < 3; ++axis) {
        e.low[axis] = std::min(e.low[axis], a[axis]);
        e.high[axis] = std::max(e.high[axis], a[axis]);
      }
    }
    for (auto it = r.begin(heavy->clone()); it != r.end(); ++it)
      e.heavy.push_back(*it);
    extents.push_back(std::move(e));
  }
  delete heavy;

  // Sweep x in order of the lower bounds; a pair found there is kept when it overlaps on y and
  // z as well, which is what the sweeps of y and z would find.
  std::vector<const Extent*> byX;
  // The pointers stay valid because extents does not grow after this point.
  for (const Extent& e : extents)
    byX.push_back(&e);
  std::stable_sort(byX.begin(), byX.end(),
                   [](const Extent* a, const Extent* b) { return a->low[0] < b->low[0]; });
  std::vector<std::pair<const Extent*, const Extent*>> pairs;
  // Lower bounds do not decrease along byX, so the first box that starts too far right ends the
  // inner loop: if box i ends at x = 10, nothing starting beyond 12 is looked at.
  for (std::size_t i = 0; i < byX.size(); ++i)
    for (std::size_t j = i + 1; j < byX.size() && byX[j]->low[0] - 2.0f <= byX[i]->high[0]; ++j)
      if (overlap(*byX[i], *byX[j], 1) && overlap(*byX[i], *byX[j], 2)) {
        if (before(*byX[i], *byX[j]))
          pairs.emplace_back(byX[i], byX[j]);
        else
          pairs.emplace_back(byX[j], byX[i]);
      }
  // Orders the pairs by identifier, so that the messages do not come out in the order of the
  // sweep.
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first)
      return before(*a.first, *b.first);
    return before(*a.second, *b.second);
  });

  std::vector<bool> marked(extents.size(), false);
  // The squared distance screens; the distance itself decides, as the threshold is stated.
  const float kNear2 = 0.65f;
  for (const auto& pair : pairs) {
    bool clash = false;
    // 0.8 squared is 0.64, so the screen at 0.65 loses no clash. A distance of 0.805 gives about
    // 0.648, passes the screen and is then turned down by the exact test.
    for (const CPoint3D& a : pair.first->heavy) {
      for (const CPoint3D& b : pair.second->heavy)
        if ((a || b) < kNear2 && (a | b) < 0.8f) {
          clash = true;
          break;
        }
      if (clash)
        break;
    }
    if (!clash)
      continue;
    gOut->setLevel(3) << "Rejecting " << idOf(*pair.second->residue) << " because of clashes with "
                      << idOf(*pair.first->residue) << std::endl;
    // Marked only, since later pairs still use this residue: if A rejects B and B clashes with C,
    // C is rejected too, even when A and C are far apart.
    marked[pair.second->position] = true;
  }
  position = 0;
  // position advances on both branches, so it keeps following the original numbering while entries
  // disappear.
  for (model_iterator it = begin(); it != end(); ++position)
    it = marked[position] ? erase(it) : std::next(it);
}

oBinstream& Model::write(oBinstream& os) const
{
  os << int(size());
  for (const AbstractResidue& r : *this)
    os << r;
  return os;
}

oBinstream& operator<<(oBinstream& os, const Model& m)
{
  return m.write(os);
}

iBinstream& operator>>(iBinstream& is, Model& m)
{
  // Residues are appended to what the model already holds; the PDB reader below clears the model
  // first. A zero or negative count adds nothing.
  int n = 0;
  if (!(is >> n))
    return is;
  // The count is not trusted: reading stops with the stream, so a hostile count costs nothing.
  for (int i = 0; i < n && is.good(); ++i) {
    // Owned while it is read: a socket stream throws from inside the read.
    std::unique_ptr<AbstractResidue> r(m.getResidueFM()->createResidue());
    is >> *r;
    // A residue whose read failed is freed by its unique_ptr; those stored before it remain.
    if (is.fail())
      break;
    m.push_back(r.release());
  }
  return is;
}

oPdbstream& Model::write(oPdbstream& os) const
{
  const AbstractResidue* previous = nullptr;
  for (const AbstractResidue& r : *this) {
    // Chains A, A, B give two TER records, one before the first residue of B and one after the
    // last residue. An empty model gives none.
    if (previous && idOf(*previous).GetChainId() != idOf(r).GetChainId())
      os.TER();
    os << r;
    previous = &r;
  }
  if (previous)
    os.TER();
  return os;
}

oPdbstream& operator<<(oPdbstream& os, const Model& m)
{
  return m.write(os);
}

iPdbstream& operator>>(iPdbstream& is, Model& m)
{
  m.clear();
  while (is.good() && !is.IsEND()) {
    // A read that throws (a malformed record) must not lose the residue.
    std::unique_ptr<AbstractResidue> r(m.getResidueFM()->createResidue());
    is >> *r;
    if (!r->empty())
      m.push_back(r.release());
    // Stops after one model and leaves the stream there, so that the Molecule reader can go on
    // with the next one.
    if (is.IsENDMDL())
      break;
  }
  return is;
}

std::ostream& operator<<(std::ostream& os, const Model& m)
{
  for (const AbstractResidue& r : m)
    os << r;
  return os;
}

void oPdbstream::putmodel(const Model& model)
{
  MODEL();
  model.write(*this);
  ENDMDL();
}

// Writes a CONECT record for neighbours in the list that share a chain, have consecutive numbers,
// and own the O3* and P atoms. Residues 12 and 12A get none, because 12 + 1 is not 12. The serials
// come from the atoms and must match those in the atom records.
void oPdbstream::putconect(const Model& model)
{
  const AbstractResidue* previous = nullptr;
  for (const AbstractResidue& r : model) {
    if (previous) {
      const CResId& a = idOf(*previous);
      const CResId& b = idOf(r);
      const CAtom* o3 = previous->res(a_O3p);
      const CAtom* p = r.res(a_P);
      if (a.GetChainId() == b.GetChainId() && a.GetResNo() + 1 == b.GetResNo() && o3 && p) {
        // Two serials of up to five digits take 6 + 5 + 5 + 1 = 17 characters; even two
        // 11-character integers need only 29.
        char line[64];
        const int n =
            std::snprintf(line, sizeof line, "CONECT%5d%5d\n", o3->GetSerial(), p->GetSerial());
        record(line, std::min<int>(n, sizeof line - 1));
      }
    }
    previous = &r;
  }
}

Molecule::Molecule(const Molecule& other) : Base(), mProperties(other.mProperties)
{
  try {
    for (const Model* m : other)
      Base::push_back(m->clone());
  } catch (...) {
    clear();
    throw;
  }
}

Molecule& Molecule::operator=(const Molecule& other)
{
  if (this == &other)
    return *this;
  // Cloning is finished before anything is released, so a clone that throws leaves this molecule
  // as it was.
  Molecule copy(other);
  clear();
  Base::swap(copy);
  mProperties.swap(copy.mProperties);
  return *this;
}

Molecule* Molecule::clone() const
{
  return new Molecule(*this);
}

Molecule::~Molecule()
{
  clear();
}

void Molecule::clear()
{
  for (Model* m : *this)
    delete m;
  Base::clear();
  // The properties go too, so reading a PDB stream into a molecule also drops those set before.
  mProperties.clear();
}

const char* Molecule::getProperty(const char* name) const
{
  auto it = mProperties.find(name);
  return it == mProperties.end() ? nullptr : it->second.c_str();
}

// A null value is stored as an empty text, so getProperty then returns "" and not null. The
// returned pointer refers to the stored string and lasts until that property is set again or
// cleared.
const char* Molecule::setProperty(const char* name, const char* value)
{
  std::string& stored = mProperties[name];
  stored = value ? value : "";
  return stored.c_str();
}

std::ostream& operator<<(std::ostream& os, const Molecule& m)
{
  os << "MOLECULE: " << std::endl;
  for (const auto& p : m.getProperties())
    os << "  " << p.first << " = " << p.second << std::endl;
  for (const Model* model : m)
    os << *model << std::endl;
  return os;
}

oPdbstream& operator<<(oPdbstream& os, const Molecule& m)
{
  // A single model is written bare, without the MODEL and ENDMDL records that putmodel adds.
  if (m.size() == 1)
    return os << *m.front();
  for (const Model* model : m)
    os.putmodel(*model);
  return os;
}

iPdbstream& operator>>(iPdbstream& is, Molecule& m)
{
  m.clear();
  // Each pass reads one model, up to ENDMDL or the end; one that received no residue is freed and
  // not stored.
  while (is.good() && !is.IsEND()) {
    std::unique_ptr<Model> model(new Model);
    is >> *model;
    if (!model->empty())
      m.push_back(model.release());
  }
  return is;
}
