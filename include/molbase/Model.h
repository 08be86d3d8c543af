// Models (ordered residues that the model owns, with their factory) and molecules (ordered
// models with named text properties), and their PDB, binary and text forms.
#ifndef MOLBASE_MODEL_H
#define MOLBASE_MODEL_H

#include "molbase/AbstractResidue.h"
#include "molbase/CResId.h"

#include <iterator>
#include <list>
#include <map>
#include <ostream>
#include <set>
#include <string>

class iBinstream;
class oBinstream;
class iPdbstream;
class oPdbstream;

// One structure: residues in model order, each owned by the model and released when removed,
// and the factory that makes the residues the model reads (owned, never null). Iterating a
// model gives its residues.
class Model : public std::list<AbstractResidue*> {
  typedef std::list<AbstractResidue*> Base;

public:
  class model_const_iterator;

  class model_iterator : public Base::iterator {
  public:
    model_iterator() = default;
    model_iterator(Base::iterator it) : Base::iterator(it) {}
    AbstractResidue& operator*() const { return *Base::iterator::operator*(); }
    AbstractResidue* operator->() const { return Base::iterator::operator*(); }
    model_iterator& operator++()
    {
      Base::iterator::operator++();
      return *this;
    }
    model_iterator operator++(int)
    {
      model_iterator old = *this;
      Base::iterator::operator++();
      return old;
    }
    model_iterator& operator--()
    {
      Base::iterator::operator--();
      return *this;
    }
    model_iterator operator--(int)
    {
      model_iterator old = *this;
      Base::iterator::operator--();
      return old;
    }
    // The number of residues from other up to this position; other must not lie after it.
    int operator-(const model_iterator& other) const;
  };

  class model_const_iterator : public Base::const_iterator {
  public:
    model_const_iterator() = default;
    model_const_iterator(Base::const_iterator it) : Base::const_iterator(it) {}
    model_const_iterator(const model_iterator& it) : Base::const_iterator(it) {}
    const AbstractResidue& operator*() const { return *Base::const_iterator::operator*(); }
    const AbstractResidue* operator->() const { return Base::const_iterator::operator*(); }
    model_const_iterator& operator++()
    {
      Base::const_iterator::operator++();
      return *this;
    }
    model_const_iterator operator++(int)
    {
      model_const_iterator old = *this;
      Base::const_iterator::operator++();
      return old;
    }
    model_const_iterator& operator--()
    {
      Base::const_iterator::operator--();
      return *this;
    }
    model_const_iterator operator--(int)
    {
      model_const_iterator old = *this;
      Base::const_iterator::operator--();
      return old;
    }
    int operator-(const model_const_iterator& other) const;
  };

  // Takes the factory; none gives a new CResidueFM.
  explicit Model(ResidueFactoryMethod* factory = nullptr);
  // Clones the factory and every residue.
  Model(const Model& other);
  Model& operator=(const Model& other);
  virtual Model* clone() const;
  virtual ~Model();

  ResidueFactoryMethod* getResidueFM() const { return mFactory; }
  // Releases the current factory and takes the given one (not null).
  void setResidueFM(ResidueFactoryMethod* factory);

  model_iterator begin() { return Base::begin(); }
  model_iterator end() { return Base::end(); }
  model_const_iterator begin() const { return Base::begin(); }
  model_const_iterator end() const { return Base::end(); }

  // The residue at 0-based position i (walking the list); i must be below size().
  AbstractResidue& operator[](unsigned int i);
  const AbstractResidue& operator[](unsigned int i) const;

  // The first residue with that chain, number and insertion code, or end().
  model_iterator find(const CResId& id);
  model_const_iterator find(const CResId& id) const;
  // "residue:atom" (empty pieces between colons dropped; the atom name at most seven
  // characters): that atom, or a default iterator, which designates no atom, when the form is
  // wrong or the residue or atom is absent.
  AbstractResidue::ResidueIterator find(const char* text);
  AbstractResidue::ResidueConstIterator find(const char* text) const;

  // The model takes every residue it is given, without copying; a residue given by reference
  // must have been allocated for it.
  model_iterator insert(model_iterator pos, AbstractResidue* r);
  model_iterator insert(model_iterator pos, AbstractResidue& r) { return insert(pos, &r); }
  // n is 0 or 1: a residue cannot be owned twice (CFatalIntLibException, nothing inserted).
  model_iterator insert(model_iterator pos, unsigned int n, AbstractResidue* r);
  model_iterator insert(model_iterator pos, unsigned int n, AbstractResidue& r)
  {
    return insert(pos, n, &r);
  }
  void push_back(AbstractResidue* r) { Base::push_back(r); }
  void push_back(AbstractResidue& r) { Base::push_back(&r); }
  // Removes and releases residues.
  model_iterator erase(model_iterator pos);
  model_iterator erase(model_iterator first, model_iterator last);
  void clear();

  // Validates every residue, then removes those that are neither nucleic nor amino acid (those
  // without a type included).
  void validate();
  // The same, keeping also the residues of alsoKeep.
  void validate(const std::set<const AbstractResidue*>& alsoKeep);
  // The modified nucleotides of a chain (AbstractResidue::isModifiedNucleotide) that are linked
  // by O3'-P (within 3 A) to the residue before or after them: not a nucleotide ligand.
  std::set<const AbstractResidue*> chainModifiedNucleotides() const;
  void removeOptionals();
  void removeAminoAcid();
  void removeNucleicAcid();
  void keepAminoAcid();
  void keepNucleicAcid();
  // Removes, of every two residues whose heavy atoms come closer than 0.8 Å, the one with the
  // greater identifier, reporting it on gOut at level 3.
  void removeClashes();

  // The residue count, then every residue record.
  virtual oBinstream& write(oBinstream& os) const;
  // The residues in order, TER before a change of chain and after the last residue.
  virtual oPdbstream& write(oPdbstream& os) const;

private:
  template <class Keep> void keepOnly(Keep keep);

  ResidueFactoryMethod* mFactory;
};

bool operator<(const Model::model_iterator& a, const Model::model_iterator& b);
bool operator<(const Model::model_const_iterator& a, const Model::model_const_iterator& b);

oBinstream& operator<<(oBinstream& os, const Model& m);
// Appends the residues of the record, made by the model's factory.
iBinstream& operator>>(iBinstream& is, Model& m);
oPdbstream& operator<<(oPdbstream& os, const Model& m);
// Replaces the residues by those of the next model of the input (up to its ENDMDL).
iPdbstream& operator>>(iPdbstream& is, Model& m);
std::ostream& operator<<(std::ostream& os, const Model& m);

// Several conformations of one molecule, owned, with named text properties.
class Molecule : public std::list<Model*> {
  typedef std::list<Model*> Base;

public:
  typedef std::map<std::string, std::string> Properties;

  Molecule() = default;
  Molecule(const Molecule& other);
  Molecule& operator=(const Molecule& other);
  virtual Molecule* clone() const;
  virtual ~Molecule();

  // The value stored under name, or null.
  const char* getProperty(const char* name) const;
  // Stores a copy of value under name, replacing the one there; returns the stored copy.
  const char* setProperty(const char* name, const char* value);
  const Properties& getProperties() const { return mProperties; }

  // Releases every model and property.
  void clear();

private:
  Properties mProperties;
};

std::ostream& operator<<(std::ostream& os, const Molecule& m);
// Several models each between MODEL and ENDMDL; one model alone.
oPdbstream& operator<<(oPdbstream& os, const Molecule& m);
// Replaces models and properties by the models of the input, up to its end or END.
iPdbstream& operator>>(iPdbstream& is, Molecule& m);

#endif
