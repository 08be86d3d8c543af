// Queries over fragment labels: CQuery (file names and a condition), residue queries (CResQ)
// and transform queries (CTfoQ), totally ordered so that they can key the set cache.
#ifndef TESSEL_CQUERY_H
#define TESSEL_CQUERY_H

#include "tesseldb/CQueryFunc.h"
#include "molbase/ResidueType.h"
#include "nexus/PropertyType.h"

#include <ostream>
#include <set>

class CLabel;
class iBinstream;
class oBinstream;

// Residue types ordered by their place in the catalogue (misc types after it, in the order
// made), never by address.
typedef std::set<const t_Residue*, less_residue_type> ResidueTypeSet;

class CQuery {
public:
  // Any file, the condition true.
  CQuery() = default;
  CQuery(const CQuery& other) = default;
  virtual ~CQuery();

  // Copies the file names and the condition, nothing of a subclass.
  virtual CQuery& operator=(const CQuery& other);
  virtual bool operator==(const CQuery& other) const;
  virtual bool operator!=(const CQuery& other) const { return !(*this == other); }
  // By file names (lexicographically), then by condition.
  virtual bool operator<(const CQuery& other) const;
  // The condition becomes (old condition) && p.
  virtual void AddProperty(const t_Property* p);
  // The union of the file names (and of a subclass's sets), the conjunction of the conditions.
  virtual CQuery& operator+=(const CQuery& other);
  // The label's file name is one of the file names (when there are any), and its properties
  // satisfy the condition (without faces).
  virtual bool Match(const CLabel& label) const;
  // Exchanges the sides of the condition's face tests.
  virtual void Swap();

  PropertySet& GetFileNames() { return fileNames; }
  const PropertySet& GetFileNames() const { return fileNames; }
  void AddFileName(const t_Property* name) { fileNames.insert(name); }
  CQueryExp& GetExp() { return exp; }
  const CQueryExp& GetExp() const { return exp; }
  // Takes the tree.
  void SetExp(CQueryFunc* f) { exp.Set(f); }
  void Clear();

protected:
  PropertySet fileNames;
  CQueryExp exp;
};

class CResQ : public CQuery {
public:
  CResQ() = default;
  CResQ(const CResQ& other) = default;
  ~CResQ() override;

  using CQuery::operator=;
  bool operator==(const CQuery& other) const override;
  bool operator!=(const CQuery& other) const override { return !(*this == other); }
  // Before every query of another kind; then by the CQuery part, then by residue types.
  bool operator<(const CQuery& other) const override;
  void AddProperty(const t_Property* p) override;
  CQuery& operator+=(const CQuery& other) override;
  // Throws CIntLibException "Match: Wrong label type passed." for a label that is not a CResL.
  bool Match(const CLabel& label) const override;
  virtual CResQ& operator=(const CResQ& other);
  // Empties everything; the condition becomes true.
  virtual void Clear();

  void AddResType(const t_Residue* t) { resTypes.insert(t); }
  ResidueTypeSet& GetResTypes() { return resTypes; }
  const ResidueTypeSet& GetResTypes() const { return resTypes; }

protected:
  ResidueTypeSet resTypes; // empty: any type
};

class CTfoQ : public CQuery {
public:
  CTfoQ() = default;
  CTfoQ(const CTfoQ& other) = default;
  ~CTfoQ() override;

  using CQuery::operator=;
  bool operator==(const CQuery& other) const override;
  bool operator!=(const CQuery& other) const override { return !(*this == other); }
  // Never before a query of another kind; by directions, reference types, second-residue
  // types, then by the CQuery part.
  bool operator<(const CQuery& other) const override;
  void AddProperty(const t_Property* p) override;
  CQuery& operator+=(const CQuery& other) override;
  // Throws CIntLibException "Match: Wrong label type passed." for a label that is not a CTfoL.
  bool Match(const CLabel& label) const override;
  virtual CTfoQ& operator=(const CTfoQ& other);
  // Empties everything; the condition becomes true.
  virtual void Clear();

  void AddDirection(const t_Property* dir) { directions.insert(dir); }
  void AddRefType(const t_Residue* t) { refTypes.insert(t); }
  void AddResType(const t_Residue* t) { resTypes.insert(t); }
  void AddRefTypes(const ResidueTypeSet& types);
  void AddResTypes(const ResidueTypeSet& types);
  const PropertySet& GetDirections() const { return directions; }
  const ResidueTypeSet& GetRefTypes() const { return refTypes; }
  const ResidueTypeSet& GetResTypes() const { return resTypes; }

protected:
  PropertySet directions;  // empty: any direction
  ResidueTypeSet refTypes; // empty: any type
  ResidueTypeSet resTypes; // empty: any type
};

// Binary forms. The condition is written in normal form: writing a CQuery normalises its own
// condition, writing a CResQ or a CTfoQ writes a normalised copy. Reading adds to the sets
// already there; a negative count fails the stream.
oBinstream& operator<<(oBinstream& os, const CQuery& q);
oBinstream& operator<<(oBinstream& os, const CResQ& q);
oBinstream& operator<<(oBinstream& os, const CTfoQ& q);
iBinstream& operator>>(iBinstream& is, CQuery& q);
iBinstream& operator>>(iBinstream& is, CResQ& q);
iBinstream& operator>>(iBinstream& is, CTfoQ& q);

std::ostream& operator<<(std::ostream& os, const CQuery& q);
std::ostream& operator<<(std::ostream& os, const CResQ& q);
std::ostream& operator<<(std::ostream& os, const CTfoQ& q);

#endif
