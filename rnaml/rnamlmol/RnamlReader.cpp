// The reader: RNAML documents unmarshalled through the wrapper classes, their molecules
// converted into molbase's.
#include "rnamlmol/RnamlReader.h"

#include "rnamlcxx/Classes.h"
#include "rnamlcxx/Marshaller.h"
#include "rnamlcxx/Streams.h"

#include "molbase/CException.h"
#include "molbase/CResidue.h"
#include "molbase/Messagestream.h"
#include "molbase/Model.h"
#include "molbase/Pdbstream.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>

namespace {

// Residue names of the lookup have at most three characters, atom names at most seven
// (in a writable field of at least four): longer texts never reach the lookups.
constexpr std::size_t kResidueNameMax = 3;
constexpr std::size_t kAtomNameMax = 7;

// The text without the blanks, tabs and line ends around it; "" for none.
std::string trimmed(const char* text)
{
  if (text == nullptr)
    return std::string();
  const char* blank = " \t\r\n";
  std::string s(text);
  std::size_t first = s.find_first_not_of(blank);
  if (first == std::string::npos)
    return std::string();
  return s.substr(first, s.find_last_not_of(blank) - first + 1);
}

// The residue type of a base-type text; a missing or too long one gets the uncatalogued
// type of its first three characters.
t_Residue* residueTypeOf(const char* text)
{
  std::string name = trimmed(text);
  if (text == nullptr || name.size() > kResidueNameMax)
    return GetMiscResidueType(name.substr(0, kResidueNameMax).c_str());
  char field[kAtomNameMax + 1] = {};
  std::memcpy(field, name.data(), name.size());
  return iPdbstream::GetResidueType(field);
}

// The atom type of an atom-type text; a missing or too long one gets the uncatalogued type
// of its first characters.
t_Atom* atomTypeOf(const char* text)
{
  std::string name = trimmed(text);
  if (text == nullptr || name.size() > kAtomNameMax) {
    std::string key = name.substr(0, at_Misc::kTextMax);
    return GetMiscAtomType(key.c_str(), key.c_str());
  }
  char field[kAtomNameMax + 2] = {};
  std::memcpy(field, name.data(), name.size());
  return iPdbstream::GetAtomType(field, nullptr);
}

// Stores a joined id list (a new text, freed here) as a property.
void setJoined(Molecule& molecule, const char* name, char* joined)
{
  if (joined != nullptr)
    molecule.setProperty(name, joined);
  std::free(joined);
}

// Releases an attached wrapper that a getter gave.
struct Detach {
  void operator()(rnaml::Object* o) const
  {
    o->setCStructure(nullptr);
    delete o;
  }
};

} // namespace

RnamlReader::RnamlReader(const char* path, ResidueFactoryMethod* factory)
    : input(nullptr), factory(factory != nullptr ? factory : new CResidueFM), document(nullptr),
      cursor(0), path(path != nullptr ? path : "")
{
  if (path == nullptr)
    return;
  rnaml::FileInputStream* file = new rnaml::FileInputStream(path);
  if (file->getError()) {
    gOut->setLevel(2) << "File " << path << " " << file->getErrorString() << std::endl;
    delete file;
    return;
  }
  rnaml::GZIPInputStream* gzip = new rnaml::GZIPInputStream(file);
  if (gzip->getCStructure() != nullptr) {
    input = gzip;
  } else {
    // zlib refused the descriptor: the file stream still reads plain documents.
    delete gzip;
    input = file;
  }
}

RnamlReader::RnamlReader(rnaml::InputStream* input, ResidueFactoryMethod* factory)
    : input(input), factory(factory != nullptr ? factory : new CResidueFM), document(nullptr),
      cursor(0)
{
}

RnamlReader::~RnamlReader()
{
  if (input != nullptr)
    input->close();
  delete input;
  delete factory;
  delete document;
}

Molecule* RnamlReader::read()
{
  if (input != nullptr && document == nullptr) {
    rnaml::Unmarshaller unmarshaller;
    unmarshaller.setValidating(true);
    document = unmarshaller.unmarshall(*input);
    if (document != nullptr)
      children = document->getChildren();
    cursor = 0;
  }
  while (cursor < children.size()) {
    const rnaml::Molecule* molecule = dynamic_cast<const rnaml::Molecule*>(children[cursor++]);
    if (molecule != nullptr)
      return toMolbase(*molecule);
  }
  return nullptr;
}

bool RnamlReader::close()
{
  return input == nullptr || input->close();
}

CAtom* RnamlReader::toMolbase(const rnaml::Atom& atom) const
{
  rnamlOBJECT* record = atom.getCStructure();
  CAtom* result = new CAtom;
  result->SetAll(rnamlgetAtomX(record), rnamlgetAtomY(record), rnamlgetAtomZ(record),
                 atomTypeOf(rnamlgetAtomAtomType(record)), ' ');
  return result;
}

AbstractResidue* RnamlReader::toMolbase(const rnaml::Base& base) const
{
  CResId id;
  const char* strand = base.getStrand();
  if (strand != nullptr && strand[0] != '\0')
    id.SetChainId(strand[0]);
  id.SetResNo(base.getPosition());
  char insertion = base.getInsertion();
  if (insertion != static_cast<char>(-1))
    id.SetInsertionCode(insertion);
  t_Residue* type = residueTypeOf(base.getBaseType());
  std::vector<CAtom> atoms;
  atoms.reserve(base.getAtoms().size());
  for (const rnaml::Atom* atom : base.getAtoms())
    if (atom != nullptr) {
      atoms.push_back(*std::unique_ptr<CAtom>(toMolbase(*atom)));
      // A coordinate taken as 0 or NaN would place the atom and pass for data.
      const CAtom& a = atoms.back();
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) {
        CLibException e(path.empty() ? "" : "File ");
        if (!path.empty())
          e << path.c_str() << ": ";
        e << "the coordinates of atom " << static_cast<const char*>(*a.GetType()) << " of residue "
          << static_cast<const char*>(id) << " are not three finite numbers";
        throw e;
      }
    }
  return factory->createResidue(type, atoms, id);
}

Model* RnamlReader::toMolbase(const rnaml::Model& model) const
{
  std::unique_ptr<Model> result(new Model);
  for (const rnaml::Base* base : model.getBases())
    if (base != nullptr) {
      std::unique_ptr<AbstractResidue> residue(toMolbase(*base));
      result->push_back(residue.get());
      residue.release();
    }
  return result.release();
}

Molecule* RnamlReader::toMolbase(const rnaml::Molecule& molecule) const
{
  std::unique_ptr<Molecule> result(new Molecule);
  if (const char* id = molecule.getId())
    result->setProperty("id", id);
  if (const char* type = molecule.getType())
    result->setProperty("type", type);
  if (const char* comment = molecule.getComment())
    result->setProperty("comment", comment);
  setJoined(*result, "reference-ids", molecule.getReferenceIdsString());
  setJoined(*result, "analysis-ids", molecule.getAnalysisIdsString());
  setJoined(*result, "database-ids", molecule.getDatabaseIdsString());
  std::unique_ptr<rnaml::Structure, Detach> structure(molecule.getStructure());
  if (structure != nullptr)
    for (const rnaml::Model* model : static_cast<const rnaml::Structure&>(*structure).getModels())
      if (model != nullptr) {
        std::unique_ptr<Model> converted(toMolbase(*model));
        result->push_back(converted.get());
        converted.release();
      }
  return result.release();
}

bool RnamlReader::readFirstModel(const char* path, Model& model)
{
  RnamlReader reader(path);
  std::unique_ptr<Molecule> molecule(reader.read());
  reader.close();
  if (molecule == nullptr)
    return false;
  model.clear();
  if (!molecule->empty()) {
    std::list<AbstractResidue*>& to = model;
    to.splice(to.end(), static_cast<std::list<AbstractResidue*>&>(*molecule->front()));
  }
  return true;
}
