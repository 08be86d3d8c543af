// The writer: molbase molecules built into RNAML documents through the wrapper classes and
// marshalled, formatted and validated, one document per molecule.
#include "rnamlmol/RnamlWriter.h"

#include "rnamlcxx/Classes.h"
#include "rnamlcxx/Marshaller.h"
#include "rnamlcxx/Streams.h"

#include "molbase/CAtom.h"
#include "molbase/Messagestream.h"
#include "molbase/Model.h"

#include <memory>
#include <string>

namespace {

// One character as a text.
struct Letter {
  // The array adds the end mark that the setters need. A temporary Letter lives until the end of
  // the full expression, so its text stays valid during the setter call it is passed to.
  explicit Letter(char c) : text{c, '\0'} {}
  char text[2];
};

} // namespace

// With a null path or a file that can't be opened, output stays null, and write and close then
// report failure by returning true.
RnamlWriter::RnamlWriter(const char* path) : output(nullptr)
{
  if (path == nullptr)
    return;
  this->path = path;
  rnaml::FileOutputStream* file = new rnaml::FileOutputStream(path);
  if (file->getError()) {
    gOut->setLevel(2) << "File " << path << ": " << file->getErrorString() << std::endl;
    delete file;
    return;
  }
  // The print stream now owns the file stream and deletes its wrapper, so file is not used after
  // this.
  output = new rnaml::PrintStream(file);
}

// The writer owns the stream given and deletes it in its destructor. The path stays empty, which
// selects the other message there.
RnamlWriter::RnamlWriter(rnaml::PrintStream* output) : output(output) {}

RnamlWriter::~RnamlWriter()
{
  // A true result from close means failure. The stream is deleted only after its error text has
  // been logged.
  if (output != nullptr && output->close()) {
    if (path.empty())
      gOut->setLevel(2) << "RNAML output: " << output->getErrorString() << std::endl;
    else
      gOut->setLevel(2) << "File " << path << ": " << output->getErrorString() << std::endl;
  }
  delete output;
}

// Returns true on failure, including when there is no output. Each call builds and marshals a
// complete document of its own.
bool RnamlWriter::write(const Molecule& molecule)
{
  if (output == nullptr)
    return true;
  rnaml::Rnaml root("1.1");
  rnaml::Marshaller marshaller;
  marshaller.setValidating(true);
  marshaller.setFormatted(true);
  std::unique_ptr<rnaml::Molecule> converted(toRnaml(molecule));
  // Replaces the id that toRnaml may have set from the molecule's "id" property.
  converted->setId("molecule1");
  root.addChild(converted.release());
  bool failed = marshaller.marshall(root, *output);
  // Errors of the stream count too, even if the marshaller reported none.
  return failed || output->getError();
}

bool RnamlWriter::close()
{
  return output == nullptr || output->close();
}

rnaml::Atom* RnamlWriter::toRnaml(const CAtom& atom) const
{
  std::unique_ptr<rnaml::Atom> result(new rnaml::Atom);
  rnamlOBJECT* record = result->getCStructure();
  if (atom.GetType() != nullptr)
    rnamlsetAtomAtomType(record, static_cast<const char*>(*atom.GetType()));
  // The coordinates are set on the C record directly, just as RnamlReader reads them.
  rnamlsetAtomX(record, atom.x);
  rnamlsetAtomY(record, atom.y);
  rnamlsetAtomZ(record, atom.z);
  return result.release();
}

rnaml::Base* RnamlWriter::toRnaml(const AbstractResidue& residue) const
{
  std::unique_ptr<rnaml::Base> result(new rnaml::Base);
  const CResId& id = residue;
  // A blank chain id stands for none, so no strand is set; a blank insertion code is treated alike
  // below.
  if (id.GetChainId() != ' ')
    result->setStrand(Letter(id.GetChainId()).text);
  result->setPosition(id.GetResNo());
  if (residue.GetType() != nullptr)
    result->setBaseType(Letter(residue.GetType()->getOneLetterRep()).text);
  if (id.GetInsertionCode() != ' ')
    result->setInsertion(id.GetInsertionCode());
  // Placed coordinates; pseudo-atoms and lone pairs left out, hydrogens kept.
  for (auto it = residue.begin(new no_pse_lp_atom_set); it != residue.end(); ++it)
    result->addAtom(toRnaml(*it));
  return result.release();
}

rnaml::Model* RnamlWriter::toRnaml(const Model& model) const
{
  std::unique_ptr<rnaml::Model> result(new rnaml::Model);
  for (const AbstractResidue& residue : model)
    result->addBase(toRnaml(residue));
  return result.release();
}

rnaml::Molecule* RnamlWriter::toRnaml(const Molecule& molecule) const
{
  std::unique_ptr<rnaml::Molecule> result(new rnaml::Molecule);
  // A property that is missing gives null, and its attribute is left unset. The names are those
  // under which RnamlReader stores the same values.
  if (const char* id = molecule.getProperty("id"))
    result->setId(id);
  if (const char* type = molecule.getProperty("type"))
    result->setType(type);
  if (const char* comment = molecule.getProperty("comment"))
    result->setComment(comment);
  // An empty list property adds no id: "" is no IDREFS value.
  if (const char* ids = molecule.getProperty("reference-ids"); ids != nullptr && *ids != '\0')
    result->addReferenceId(ids);
  if (const char* ids = molecule.getProperty("analysis-ids"); ids != nullptr && *ids != '\0')
    result->addAnalysisId(ids);
  if (const char* ids = molecule.getProperty("database-ids"); ids != nullptr && *ids != '\0')
    result->addDatabaseId(ids);
  // A molecule without models gets no structure at all.
  if (!molecule.empty()) {
    std::unique_ptr<rnaml::Structure> structure(new rnaml::Structure);
    int number = 1;
    for (const Model* model : molecule) {
      std::unique_ptr<rnaml::Model> converted(toRnaml(*model));
      // Numbers start at 1 and follow the order of the list, so two models become "model1" and
      // "model2".
      converted->setId(("model" + std::to_string(number++)).c_str());
      structure->addModel(converted.release());
    }
    // Set only after the models are in: Links::setChild deletes the child's wrapper, so nothing
    // can be added through it later.
    result->setStructure(structure.release());
  }
  return result.release();
}
