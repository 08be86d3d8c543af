// Building the fragment database from PDB files: labels made from residues and residue pairs,
// the duplicate test, and AddPdbFile with its add_pdb sequence.
#include "tesseldb/CDatabase.h"

#include "tesseldb/BuildProgress.h"
#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/CLabel.h"
#include "tesseldb/ContactPairs.h"
#include "tesseldb/DuplicateIndex.h"

#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/Model.h"
#include "molbase/Pdbstream.h"
#include "nexus/Relation.h"
#include "nexus/ResidueConformation.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

CResL::CResL(const AbstractResidue& r, const char* name) : CLabel(name), residue(r.clone())
{
  ResidueConformation conformation(&r);
  if (const t_Property* pucker = conformation.getPucker())
    AddProperty(pucker);
  if (const t_Property* glycosyl = conformation.getGlycosyl())
    AddProperty(glycosyl);
}

CTfoL::CTfoL(const AbstractResidue& ref, const AbstractResidue& res, const char* name)
    : CLabel(name), direction(nullptr), refType(ref.GetType()), resType(res.GetType()), refId(ref),
      resId(res)
{
  Relation relation(&ref, &res);
  transfo = relation.mTfo;
  direction = relation.getAdjacencyDirection();
  if (relation.isPairing()) {
    if (relation.mRefFace)
      AddRefFace(relation.mRefFace);
    if (relation.mResFace)
      AddResFace(relation.mResFace);
  }
  relation.isStacking();
  relation.isAdjacent();
  AddProperties(relation.mProperties.begin(), relation.mProperties.end());
}

namespace {
// Consecutive residues whose P atoms are closer than this are the same residue twice.
constexpr float kMinPhosphorusDistance = 2.0f;

// A label passes unless the list holds an equal label closer to it than the cut-off; a
// cut-off of 0 lets every label pass, as does a negative one, which no distance is below. The
// index finds the equal labels that could be that close.
DuplicateIndex& indexOf(std::unique_ptr<DuplicateIndex>& index)
{
  if (!index)
    index.reset(new DuplicateIndex);
  return *index;
}

bool passesDuplicateTest(const CLabel& label, const LabelSet& list, float cutoff,
                         std::unique_ptr<DuplicateIndex>& index)
{
  return !(cutoff > 0) || indexOf(index).Passes(label, list, cutoff);
}

void printMarks(const CLabel& label)
{
  std::string marks = "(";
  if (label.HasProperty(p_adjacent))
    marks += "A";
  if (label.HasProperty(p_pairing))
    marks += "P";
  if (label.HasProperty(p_stack))
    marks += "S";
  gOut->setLevel(3).mark((marks + ")").c_str());
}

// Of consecutive residues whose P atoms nearly coincide, the second is dropped. A pair in
// which a residue lacks its P is not compared.
void dropRepeatedResidues(Model& model, const char* name)
{
  if (model.empty())
    return;
  Model::model_iterator a = model.begin();
  Model::model_iterator b = a;
  for (++b; b != model.end();) {
    const AbstractResidue& first = *a;
    const AbstractResidue& second = *b;
    AbstractResidue::ResidueConstIterator pa = first.find(a_P), pb = second.find(a_P);
    if (pa != first.end() && pb != second.end()) {
      float d = *pa | *pb;
      if (d < kMinPhosphorusDistance) {
        gOut->setLevel(2) << std::endl
                          << "Distance between " << static_cast<const CResId&>(first) << ":P"
                          << " and " << static_cast<const CResId&>(second) << ":P"
                          << " from file " << name << " is " << d << "\xC5"
                          << "." << std::endl
                          << "Second residue will not be considered." << std::endl;
        b = model.erase(b);
        continue;
      }
    }
    a = b;
    ++b;
  }
}

// A name the user wrote as a path: absolute, or relative to the current directory.
bool IsPathAsGiven(const char* name)
{
  return name[0] == '/' || std::strncmp(name, "./", 2) == 0 || std::strncmp(name, "../", 3) == 0;
}

// The first path that opens as a PDB file: the name itself when it is written as a path, else
// the name after each directory of gPdbDirectories in turn; false when none does, with the
// first directory met by that name in directory (empty when none).
bool openAlongDirectories(izfPdbstream& in, const char* name, std::string& directory)
{
  directory.clear();
  static const std::vector<std::string> kAsGiven{""};
  for (const std::string& prefix : IsPathAsGiven(name) ? kAsGiven : gPdbDirectories) {
    std::string path = prefix + name;
    // A directory holds no PDB text: the file is looked for further.
    in.clear();
    in.open(path.c_str());
    if (!in.fail())
      return true;
    if (in.IsDirectory() && directory.empty())
      directory = path;
  }
  return false;
}
} // namespace

void CDatabase::AddPdbFile(const char* name, float tfoCutoff, float confoCutoff,
                           BuildCounts* counts)
{
  if (name == nullptr)
    name = "";
  BuildCounts figures;
  izfPdbstream in;
  std::string directory;
  if (!openAlongDirectories(in, name, directory)) {
    if (!directory.empty())
      throw CLibException("File ") << directory.c_str() << " is a directory, not a PDB file.";
    throw CLibException("File ") << name << " not found.";
  }
  // The labels stored before are checked against the indexes once, not at every test.
  if (confoCutoff > 0)
    indexOf(confoIndex).Prepare(confos, confoCutoff);
  if (tfoCutoff > 0)
    indexOf(tfoIndex).Prepare(transfos, tfoCutoff);

  while (in.good() && !in.IsEND()) {
    Model model;
    in >> model;
    // What follows the last ENDMDL (CONECT, MASTER, END) or the end of the input holds no
    // residue and closes no model: it is not a model of the file.
    if (model.empty() && !in.IsENDMDL())
      break;
    ++figures.models;
    gOut->setLevel(3) << std::endl;
    model.validate();
    model.keepNucleicAcid();
    dropRepeatedResidues(model, name);
    gOut->setLevel(3) << std::endl << "Annotation of the structure:" << std::endl;
    if (model.empty()) {
      gOut->setLevel(2) << "  No nucleic acids residues found in " << name << std::endl;
      continue;
    }

    // Residues in the model's order, which is the file's.
    if (loadMask & 1) {
      for (const AbstractResidue& r : model) {
        std::unique_ptr<CResL> label(new CResL(r, name));
        if (!passesDuplicateTest(*label, confos, confoCutoff, confoIndex))
          continue;
        confos.push_back(label.release());
        gOut->setLevel(3).mark("C");
      }
      gOut->setLevel(3) << std::endl;
    }

    if (loadMask & 2) {
      for (const auto& pair : ContactPairs(model)) {
        ++figures.relations;
        std::unique_ptr<CTfoL> label(new CTfoL(*pair.first, *pair.second, name));
        if (!label->HasProperty(p_adjacent) && !label->HasProperty(p_pairing) &&
            !label->HasProperty(p_stack))
          continue;
        // The forward label is kept as a copy; the label itself, turned round, is tested
        // against it too.
        if (passesDuplicateTest(*label, transfos, tfoCutoff, tfoIndex)) {
          transfos.push_back(new CTfoL(*label));
          printMarks(*label);
        }
        label->Inverse();
        if (passesDuplicateTest(*label, transfos, tfoCutoff, tfoIndex)) {
          CTfoL* turned = label.release();
          transfos.push_back(turned);
          printMarks(*turned);
        }
      }
    }

    gOut->setLevel(3) << std::endl
                      << "Current db:                                  confo=" << confos.size()
                      << "  tfo=" << transfos.size() << std::endl;
  }
  // An empty file, garbage or another format adds nothing: that is an error, not a success.
  in.RequireAtomRecords();
  in.close();
  if (counts)
    *counts = figures;
}

void AddPdbFilesAndSave(CDatabase& db, const std::vector<std::string>& files, float tfoCutoff,
                        float confoCutoff)
{
  const std::size_t confos = db.confos.size(), transfos = db.transfos.size();
  BuildProgress progress(files.size());
  for (const std::string& file : files) {
    progress.Begin();
    gOut->setLevel(2) << "Parsing file: " << file << std::endl;
    db.AddPdbFile(file.c_str(), tfoCutoff, confoCutoff);
    progress.Done(db.confos.size(), db.transfos.size());
  }
  progress.Begin();
  // Saving the same labels again would still renumber them and rewrite the file.
  if (db.confos.size() == confos && db.transfos.size() == transfos) {
    gOut->setLevel(2) << "No label added: database " << gDatabaseFile << " left as it was."
                      << std::endl;
    return;
  }
  db.Save();
}
