// Fragment labels: CLabel, residue conformations (CResL) and residue-pair transforms (CTfoL).
#ifndef TESSEL_CLABEL_H
#define TESSEL_CLABEL_H

#include "molbase/CResId.h"
#include "molbase/CTransfo.h"
#include "nexus/PropertyType.h"

#include <ostream>
#include <vector>

class AbstractResidue;
class iBinstream;
class oBinstream;
class t_Atom;
class t_Residue;

// An entry of the fragment database: the file it comes from (a pt_Misc property) and the
// properties that describe it. Properties and the file name are shared and never freed here.
class CLabel {
public:
  // The file name is getMiscProperty of name, none when name is null.
  explicit CLabel(const char* name = nullptr);
  CLabel(const CLabel& other) = default;
  virtual ~CLabel();

  // Copies the file name and the properties, nothing of a subclass.
  virtual CLabel& operator=(const CLabel& other);
  // The same property objects; file names are not compared.
  virtual bool operator==(const CLabel& other) const;
  bool operator!=(const CLabel& other) const { return !(*this == other); }
  virtual const t_Property* GetFileName() const { return fileName; }
  virtual void SetFileName(const t_Property* name) { fileName = name; }
  virtual void AddProperty(const t_Property* p) { properties.insert(p); }
  virtual void AddProperties(PropertySet::const_iterator first, PropertySet::const_iterator last);
  virtual PropertySet& GetProperties() { return properties; }
  virtual const PropertySet& GetProperties() const { return properties; }
  // The distance to a label of the same kind (std::bad_cast for the other kind).
  virtual float Distance(const CLabel& other) const = 0;
  // The binary form. A read replaces the file name and the properties; what was read before a
  // failure stays.
  virtual iBinstream& Read(iBinstream& is);
  virtual oBinstream& Write(oBinstream& os) const;
  virtual std::ostream& Display(std::ostream& os) const;

  bool HasProperty(const t_Property* p) const { return properties.count(p) != 0; }

protected:
  const t_Property* fileName; // shared; null when none was given
  PropertySet properties;
};

// A residue conformation; owns a copy of its residue.
class CResL : public CLabel {
public:
  // No file name, no properties, an empty residue ready to be read.
  CResL();
  // The conformation of r (copied, not taken over) from the file named name (or none): its
  // sugar pucker and glycosyl orientation as far as they are determined.
  CResL(const AbstractResidue& r, const char* name);
  CResL(const CResL& other);
  ~CResL() override;

  using CLabel::operator=;
  // Same properties and the same residue type; identifiers, atoms and file names are not
  // compared.
  bool operator==(const CLabel& other) const override;
  // Amino acids: the sum of the circular differences of the H-N-CA-C and N-CA-C-O angles.
  // Otherwise the RMSD of the backbone atoms other than hydrogens and O2', each residue in its
  // own frame. The method follows this label's residue type.
  float Distance(const CLabel& other) const override;
  // The placed atoms that Distance compares for a nucleotide, in their order: the residue in
  // its own frame, its backbone atoms other than hydrogens and O2'.
  void ComparedAtoms(std::vector<CPoint3D>& points, std::vector<const t_Atom*>& types) const;
  // The label part, then the residue, which is validated as every residue read is (its
  // hydrogens, lone pairs and pseudo-atoms are not stored).
  iBinstream& Read(iBinstream& is) override;
  oBinstream& Write(oBinstream& os) const override;
  std::ostream& Display(std::ostream& os) const override;
  virtual CResL& operator=(const CResL& other);

  // Replaces the residue by a clone of r.
  void SetResidue(const AbstractResidue& r);
  // The generators' name for SetResidue.
  void AddResidue(const AbstractResidue& r) { SetResidue(r); }
  AbstractResidue& GetResidue() { return *residue; }
  const AbstractResidue& GetResidue() const { return *residue; }
  t_Residue* GetResType() const;

private:
  AbstractResidue* residue; // owned, never null
};

// A residue-pair transform: the transform that places the second residue in the frame of the
// reference residue, with the pair's types, identifiers, direction and pairing faces.
class CTfoL : public CLabel {
public:
  // No file name, no properties, identity transform, no direction and no types, identifiers
  // with number -1, no faces.
  CTfoL();
  // The pair (ref, res) from the file named name (or none), annotated by their relation: its
  // transform, adjacency direction, pairing faces and every property it records. Neither
  // residue is taken over. The relation's errors (an incomplete phosphate group) pass.
  CTfoL(const AbstractResidue& ref, const AbstractResidue& res, const char* name);
  CTfoL(const CTfoL& other) = default;
  ~CTfoL() override;

  using CLabel::operator=;
  // Same properties, types, direction and face sets; transforms and identifiers are not
  // compared.
  bool operator==(const CLabel& other) const override;
  // Half the sum of the strengths of T1 T2^-1 and T2^-1 T1.
  float Distance(const CLabel& other) const override;
  iBinstream& Read(iBinstream& is) override;
  // Throws CIntLibException for a label without direction or residue types: the binary form
  // has no room for them.
  oBinstream& Write(oBinstream& os) const override;
  std::ostream& Display(std::ostream& os) const override;
  virtual CTfoL& operator=(const CTfoL& other);
  virtual void AddRefFace(const t_Property* face) { refFaces.insert(face); }
  virtual void AddRefFaces(PropertySet::const_iterator first, PropertySet::const_iterator last);
  virtual const PropertySet& GetRefFaces() const { return refFaces; }
  virtual void AddResFace(const t_Property* face) { resFaces.insert(face); }
  virtual void AddResFaces(PropertySet::const_iterator first, PropertySet::const_iterator last);
  virtual const PropertySet& GetResFaces() const { return resFaces; }

  // Filling a label outside the builder's constructor (tools and tests).
  void SetTransfo(const CTransfo& t) { transfo = t; }
  void SetDirection(const t_Property* dir) { direction = dir; }
  void SetRefType(t_Residue* t) { refType = t; }
  void SetResType(t_Residue* t) { resType = t; }

  const CTransfo& GetTransfo() const { return transfo; }
  const t_Property* GetDirection() const { return direction; }
  t_Residue* GetRefType() const { return refType; }
  t_Residue* GetResType() const { return resType; }
  CResId& GetRefId() { return refId; }
  const CResId& GetRefId() const { return refId; }
  CResId& GetResId() { return resId; }
  const CResId& GetResId() const { return resId; }

  // The same pair seen from the second residue: direction mapped (5' and 3', SH and HS
  // exchanged), types, identifiers and faces exchanged, transform inverted.
  void Inverse();

protected:
  CTransfo transfo;
  const t_Property* direction;
  t_Residue* refType;
  t_Residue* resType;
  CResId refId;
  CResId resId;
  PropertySet refFaces;
  PropertySet resFaces;
};

iBinstream& operator>>(iBinstream& is, CLabel& label);
oBinstream& operator<<(oBinstream& os, const CLabel& label);
std::ostream& operator<<(std::ostream& os, const CLabel& label);

#endif
