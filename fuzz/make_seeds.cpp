// Writes the binary seeds of the fuzz targets and the reproducers made from them:
//   fuzz_make_seeds <database> <pdb> <fuzz folder>
// The database (gzip or plain) numbers the labels, as the targets read it; the PDB file gives
// the residues of the records.
#include "FuzzSupport.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/CResidue.h"
#include "molbase/Pdbstream.h"
#include "molbase/zfstream.h"
#include "tesseldb/CDatabase.h"
#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/CLabel.h"
#include "tesseldb/CSetCache.h"
#include "tesseleval/ProbabilisticSearch.h"
#include "tesselgen/CBacktrackFG.h"
#include "tesselgen/CConfoFG.h"
#include "tesselgen/CDistCst.h"
#include "tesselgen/CResHolder.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselgen/CTransfoFG.h"
#include "tesselgen/ModelFilterStrategy.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::string gFolder;

void save(const std::string& path, const std::string& bytes)
{
  std::ofstream out(gFolder + "/" + path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush())
    throw CLibException("cannot write ") << path.c_str();
  std::cout << path << ": " << bytes.size() << " bytes\n";
}

template <class Write> std::string record(Write write)
{
  std::stringbuf buf;
  oBinstream os(&buf);
  write(os);
  os.flush();
  return buf.str();
}

// Replaces every stored misc name "from" (code 22, length, text) by "to".
std::string renamed(std::string bytes, const std::string& from, const std::string& to)
{
  auto stored = [](const std::string& name) {
    return std::string("\0\0\0\x16\0", 5) + char(name.size()) + name;
  };
  const std::string a = stored(from), b = stored(to);
  for (std::size_t at = bytes.find(a); at != std::string::npos; at = bytes.find(a, at + b.size()))
    bytes.replace(at, a.size(), b);
  return bytes;
}

// The labels of the database of the residue's type.
CResLSet confosOfType(const CDatabase& db, const AbstractResidue& r)
{
  CResLSet set;
  for (CLabel* l : db.confos)
    if (static_cast<CResL*>(l)->GetResidue().GetType() == r.GetType())
      set.push_back(l);
  return set;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 4) {
    std::cerr << "usage: fuzz_make_seeds <database> <pdb> <fuzz folder>\n";
    return 64;
  }
  fuzz::StartUp();
  gFolder = argv[3];
  try {
    CDatabase db;
    {
      izfBinstream in(argv[1], binmode::in);
      in >> db;
    }
    CResHolder holder;
    {
      izfPdbstream in(argv[2]);
      in >> holder;
    }
    holder.validate();
    if (holder.size() < 3 || db.confos.empty() || db.transfos.empty())
      throw CLibException("the seeds need three residues and a database with labels");

    // The set cache: every label, those of one type, and a misc type; the same with the misc
    // names that completion gives (longer than a stored name) is the reproducer of the misc
    // types made at every load.
    CSetCache cache;
    // Each misc name is in three queries: a type orphaned at every lookup but the first two
    // is then orphaned within one load.
    t_Residue* pur = GetMiscResidueType("Pur");
    t_Residue* pyr = GetMiscResidueType("Pyr");
    CResQ all, guanines, purineQ, pyrimidineQ, both, purinesOrG, pyrimidinesOrG;
    guanines.AddResType(r_rG);
    purineQ.AddResType(pur);
    pyrimidineQ.AddResType(pyr);
    both.AddResType(pur);
    both.AddResType(pyr);
    purinesOrG.AddResType(pur);
    purinesOrG.AddResType(r_rG);
    pyrimidinesOrG.AddResType(pyr);
    pyrimidinesOrG.AddResType(r_rG);
    for (const CResQ* q :
         {&all, &guanines, &purineQ, &pyrimidineQ, &both, &purinesOrG, &pyrimidinesOrG})
      cache.GetResSet(db, *q, false, 0, 1.f);
    cache.GetTfoSet(db, CTfoQ(), false, 0, 1.f);
    const std::string cacheFile = record([&](oBinstream& os) { os << cache; });
    save("corpus/setcache/queries.bin", cacheFile);
    save("regressions/setcache/misc-names-longer-than-stored.bin",
         renamed(renamed(cacheFile, "Pur", "Purine"), "Pyr", "Pyrimidine"));

    // Binary records: the first byte chooses the record (see binrecords.cpp).
    const std::string holderRecord = record([&](oBinstream& os) { holder.Write(os); });
    save("corpus/binrecords/model.bin", std::string(1, '\0') + holderRecord);

    auto it = holder.begin();
    Model::model_iterator r1 = it++, r2 = it++, r3 = it;
    const CResLSet c1 = confosOfType(db, *r1), c3 = confosOfType(db, *r3);
    CTfoLSet tfos;
    for (CLabel* l : db.transfos)
      tfos.push_back(l);
    CConfoFG g1("first", r1, c1.empty() ? CResLSet(db.confos) : c1);
    CConfoFG g3("third", r3, c3.empty() ? CResLSet(db.confos) : c3);
    CTransfoFG t23("second -> third", r2, r3, &g3, tfos);
    CTransfoFG t12("first -> second", r1, r2, &t23, tfos);
    CBacktrackFG root;
    root.SetName("root");
    root.AddLevel(&g1);
    root.AddLevel(&t12);
    save("corpus/binrecords/holder-tree.bin",
         std::string(1, '\1') + holderRecord + record([&](oBinstream& os) { root.Write(os); }));

    // A checkpoint of that tree over the holder (see checkpoint.cpp), its content uncompressed.
    {
      char folder[] = "/tmp/fuzz-seeds-XXXXXX";
      if (mkdtemp(folder) == nullptr)
        throw CLibException("no temporary folder for the checkpoint");
      SetCacheDir(folder);
      ModelFilterStrategy* noFilter = nullptr;
      unsigned int count = 1;
      root.Init();
      CStatusMgr status(&root, &holder, &noFilter, &count);
      status.SaveStatus();
      alarm(0);
      std::string content;
      {
        izfBinstream in(status.GetStatusFile(), binmode::in);
        char c;
        while (in.readBytes(&c, 1))
          content += c;
      }
      status.RemoveStatusFile();
      rmdir(folder);
      save("corpus/checkpoint/three-residues.stz", content);
    }

    // Server replies (see serverreplies.cpp): a model and no model from the model server, a
    // residue set and a transform set with their status from the fragment server.
    save("corpus/serverreplies/model.bin", std::string(1, '\0') + record([&](oBinstream& os) {
                                             os << 9 << static_cast<const Model&>(holder);
                                           }));
    save("corpus/serverreplies/no-model.bin",
         std::string(1, '\0') + record([&](oBinstream& os) { os << 0; }));
    save("corpus/serverreplies/residue-set.bin",
         std::string(1, '\1') + record([&](oBinstream& os) { os << c1 << 0; }));
    save("corpus/serverreplies/transform-set.bin",
         std::string(1, '\2') + record([&](oBinstream& os) { os << tfos << 0; }));

    CDistCst distance(r1, r3, a_C1p, a_C1p, 4.f, 12.f);
    save("corpus/binrecords/holder-constraint.bin",
         std::string(1, '\2') + holderRecord + record([&](oBinstream& os) { distance.Write(os); }));

    // Purine residues that miss their critical atoms: completion names each after its type.
    Model purines;
    for (int n = 1; n <= 3; ++n)
      purines.push_back(new CResidue(r_Purine, {CAtom(0, 0, float(n), a_C1p)}, CResId(n)));
    save("regressions/binrecords/purines-without-their-atoms.bin",
         std::string(1, '\0') + record([&](oBinstream& os) { os << purines; }));

    // A child's stream (see childstream.cpp): the expected residue count, two models of two
    // header lines each, then the end record.
    ResidueSet two;
    {
      Model::model_iterator r = holder.begin();
      two.insert(r++);
      two.insert(r);
    }
    const std::string stream = record([&](oBinstream& os) {
      for (int m = 0; m < 2; ++m)
        os << 2 << "REMARK 220 File generated by TESSEL"
           << "REMARK 220 model" << two;
      SearchStatsRecord stats;
      stats.values[SearchStatsRecord::kSeconds] = 3;
      os << kEndOfChild << stats;
    });
    save("corpus/childstream/two-models.bin", std::string(1, '\2') + stream);
  } catch (const CException& e) {
    std::cerr << "fuzz_make_seeds: " << e.GetMessage() << "\n";
    return 1;
  }
  return 0;
}
