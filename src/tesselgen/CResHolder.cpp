// The residue holder: filling it from a sequence, its streams, and models made of placed residues.
#include "tesselgen/CResHolder.h"

#include "tesseldb/CDatabase.h"
#include "tesseldb/CLabel.h"
#include "tesseldb/CQuery.h"
#include "tesseldb/CSetCache.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/Pdbstream.h"
#include "molbase/ResidueType.h"
#include "nexus/PropertyType.h"

#include <cstring>
#include <string>

namespace {
// The residue type that a letter asks for in RNA and in DNA.
struct SequenceLetter {
  // Addresses of the type pointers rather than their values, so the types are looked up when a
  // letter is converted and not when the table is initialised.
  t_Residue* const* base;
  t_Residue* const* rna;
  t_Residue* const* dna;
};

// A null entry marks a letter without that form: U has no DNA type and T no RNA type.
const SequenceLetter kLetters[] = {
    {&r_A, &r_rA, &r_dA},   {&r_C, &r_rC, &r_dC},   {&r_G, &r_rG, &r_dG},
    {&r_U, &r_rU, nullptr}, {&r_T, nullptr, &r_dT},
};

// Null stands for two cases, a base outside the table and a base without the wanted form. U with
// dna set finds its row but gives null, which AddSequence reports as unknown in DNA.
t_Residue* NucleotideOf(t_Residue* base, bool dna)
{
  for (const SequenceLetter& l : kLetters)
    if (*l.base == base) {
      t_Residue* const* t = dna ? l.dna : l.rna;
      return t ? *t : nullptr;
    }
  return nullptr;
}

// The template files and the bases whose template each holds.
struct TemplateFile {
  const char* name;
  const char* bases;
};
const TemplateFile kTemplateFiles[] = {{"CGXIX.pdb.gz", "CG"}, {"AUXX.pdb.gz", "AUT"}};

// The line that tells where the template of a base comes from and how to add it.
std::string MissingTemplate(const CDatabase& db, char base, bool dna)
{
  // Starting from the first entry keeps the pointer usable for a base that no entry lists.
  const TemplateFile* file = &kTemplateFiles[0];
  for (const TemplateFile& f : kTemplateFiles)
    if (std::strchr(f.bases, base) != nullptr)
      file = &f;
  std::string text = std::string("\nNo template of ") + base +
                     ": the templates are the residues of the database files CGXIX.pdb.gz (C, G)"
                     " and AUXX.pdb.gz (A, U), and " +
                     file->name + " holds no " + (dna ? "DNA " : "RNA ") + base +
                     "; add it under that name: add_pdb ( \"" + file->name +
                     "\" ) with its folder in TESSEL_PDB_DIR.";
  // The file added under another name (a folder before it) is no template.
  for (const CLabel* label : db.confos) {
    const t_Property* name = label->GetFileName();
    if (name == nullptr)
      continue;
    std::string added = static_cast<const char*>(*name);
    // Looks for the right file under a longer name. In "extra/AUXX.pdb.gz" the last slash is at 5
    // and the text from 6 on equals the expected name, so the message can point to it. A name
    // without a slash is passed over.
    std::size_t slash = added.rfind('/');
    if (slash != std::string::npos && added.compare(slash + 1, std::string::npos, file->name) == 0)
      return text + " The database holds " + added + ", which is not that name.";
  }
  return text;
}
} // namespace

// The holder has no data members of its own, so assigning the Model part is enough.
CResHolder& CResHolder::operator=(const CResHolder& other)
{
  Model::operator=(other);
  return *this;
}

CResHolder& CResHolder::operator=(const Model& other)
{
  Model::operator=(other);
  return *this;
}

// Works letter by letter: letter to base type, base to RNA or DNA type, type to template set,
// template to a new residue.
void CResHolder::AddSequence(CDatabase& db, CSetCache& cache, bool dna, int first,
                             const char* letters, char chain)
{
  CResQ query;
  const t_Property* templates[] = {getMiscProperty("CGXIX.pdb.gz"), getMiscProperty("AUXX.pdb.gz")};
  for (int i = 0; letters[i] != '\0'; ++i) {
    char name[2] = {letters[i], '\0'};
    t_Residue* base = iPdbstream::GetResidueType(name);
    if (base == nullptr || base->is_Misc())
      throw CLibException("Unknown residue type ") << letters[i] << ".";
    t_Residue* wanted = NucleotideOf(base, dna);
    if (wanted == nullptr)
      throw CLibException("Residue type '")
          << letters[i] << (dna ? "' unknown in DNA." : "' unknown in RNA.");
    // The query is reused for each letter, so it must be emptied, or the types of earlier letters
    // would stay in it.
    query.Clear();
    query.AddResType(wanted);
    for (const t_Property* file : templates)
      query.AddFileName(file);
    CResLSet& set = cache.GetResSet(db, query, true, 0, 1.0f);
    // More than one template only gives this message and the first one is used; an empty set is
    // reported here and then throws below.
    if (set.size() != 1)
      gOut->setLevel(2) << "tessel"
                        << ":"
                        << "src/CResHolder.cpp"
                        << ":" << __LINE__ << ": Strange, init set with size= " << set.size()
                        << std::endl;
    if (set.empty())
      throw CLibException("Init set size = ")
          << 0 << "." << MissingTemplate(db, letters[i], dna).c_str();
    // The number follows the position in the text: "GCA" with first 10 gives residues 10, 11 and
    // 12.
    AddResidue(static_cast<const CResL&>(*set[0]), first + i, chain);
  }
}

void CResHolder::AddResidue(const CResL& label, int number, char chain)
{
  // A clone, because number and chain are set below and the database's own residue must keep its
  // identifier.
  push_back(label.GetResidue().clone());
  AbstractResidue& r = *back();
  r.validate();
  CResId& id = r;
  id.SetResNo(number);
  id.SetChainId(chain);
}

// A missing residue still takes a place, as end(), so entry i of the result belongs to the i-th
// residue of the set. Callers must test for end() before dereferencing.
std::vector<Model::model_iterator> CResHolder::FindResidues(const ResidueSet& residues)
{
  std::vector<Model::model_iterator> found;
  found.reserve(residues.size());
  for (const Model::model_iterator& r : residues)
    found.push_back(find(static_cast<const CResId&>(*r)));
  return found;
}

// For callers that cannot go on without the residue: unlike find, it does not return end().
Model::model_iterator CResHolder::Resolve(const CResId& id)
{
  Model::model_iterator r = find(id);
  if (r == end())
    throw CLibException("Residue ")
        << static_cast<const char*>(id) << " is not in the residue holder.";
  return r;
}

void CResHolder::Write(oBinstream& os) const
{
  os << static_cast<const Model&>(*this);
}

void CResHolder::Read(iBinstream& is)
{
  // Read apart first: a damaged record adds nothing to the holder.
  Model read(getResidueFM()->clone());
  int n = ReadCount(is, "residue holder");
  for (int i = 0; i < n; ++i) {
    // Made by a clone of the holder's own factory, so that the residues read are of the kind the
    // holder creates.
    AbstractResidue* r = read.getResidueFM()->createResidue();
    // Added to the local model before it is filled, so the model owns it if reading throws.
    read.push_back(r);
    is >> *r;
    CheckRecord(is, "residue holder");
  }
  // Moves the list nodes over without copying residues. The local model is left empty and frees
  // none of them, and iterators to residues already in the holder stay valid.
  std::list<AbstractResidue*>::splice(end(), read);
  validate();
}

std::ostream& operator<<(std::ostream& os, const CResHolder& holder)
{
  os << "ResHolder: ";
  for (const AbstractResidue& r : holder)
    os << std::endl << r;
  return os << std::endl;
}

oBinstream& operator<<(oBinstream& os, const CResHolder& holder)
{
  holder.Write(os);
  return os;
}

iPdbstream& operator>>(iPdbstream& is, CResHolder& holder)
{
  return is >> static_cast<Model&>(holder);
}

oPdbstream& operator<<(oPdbstream& os, const CResHolder& holder)
{
  os << static_cast<const Model&>(holder);
  os.putconect(holder);
  return os;
}

// The residues are cloned, so the model keeps its coordinates when the generators later move the
// holder's residues.
Model MakeModel(const ResidueSet& residues)
{
  Model m;
  for (const Model::model_iterator& r : residues)
    m.push_back(r->clone());
  return m;
}

oBinstream& operator<<(oBinstream& os, const ResidueSet& residues)
{
  // Written as an int, matching the count that CResHolder::Read takes from the front of a model
  // record.
  os << static_cast<int>(residues.size());
  for (const Model::model_iterator& r : residues)
    os << *r;
  return os;
}

oPdbstream& operator<<(oPdbstream& os, const ResidueSet& residues)
{
  const AbstractResidue* previous = nullptr;
  for (const Model::model_iterator& r : residues) {
    // The set is ordered by chain first, so each chain forms one run. Residues A1, A2, B1 give A1,
    // A2, TER, B1, TER.
    if (previous && static_cast<const CResId&>(*previous).GetChainId() !=
                        static_cast<const CResId&>(*r).GetChainId())
      os.TER();
    os << *r;
    // The pointer refers to the holder's residue, not to a copy, so it stays good in the next
    // round.
    previous = &*r;
  }
  if (previous)
    os.TER();
  return os;
}

// Only the identifier is written, not the atoms: the record refers to a residue that the holder
// itself must supply on reading.
void WriteResidueRef(oBinstream& os, Model::model_iterator residue)
{
  os << static_cast<const CResId&>(*residue);
}

// The holder must be filled before such references are read. The stream is checked before the
// search, so a truncated record is reported as such and not as a missing residue.
Model::model_iterator ReadResidueRef(iBinstream& is, CResHolder& holder, const char* what)
{
  CResId id;
  is >> id;
  CheckRecord(is, what);
  Model::model_iterator r = holder.find(id);
  if (r == holder.end())
    throw CLibException("Corrupt ") << what << " record: residue " << static_cast<const char*>(id)
                                    << " is not in the residue holder.";
  return r;
}
