// modelcheck: tells whether RNA models are chemically valid: every O3'(i)-P(i+1) link of
// consecutive nucleotides within range, and no two heavy atoms of different nucleotides
// closer than the clash distance, apart from a linked O3'-P pair.
#include "molbase/AbstractResidue.h"
#include "molbase/CAtom.h"
#include "molbase/CException.h"
#include "molbase/Model.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const char* const kName = "modelcheck";

enum Status { kValid = 0, kInvalid = 1, kUnreadable = 2 };

struct Limits {
  float linkMin = 1.3f;
  float linkMax = 1.9f;
  float clash = 2.2f;
};

void usage(std::ostream& os)
{
  os << "Usage: " << kName << " [-h] [-l min-max] [-c distance] file...\n"
     << "Checks the chemistry of each model of each PDB file (plain or gzip): every\n"
     << "O3'(i)-P(i+1) link of consecutive nucleotides (next in the file, same chain, no TER\n"
     << "record between them) must lie within the link range, and no two heavy atoms of\n"
     << "different nucleotides may be closer than the clash distance, apart from a linked\n"
     << "O3'-P pair. Water, ions, amino acids and other residues that are no nucleotides are\n"
     << "not checked.\n"
     << "  -l  link range in Angstroms (default 1.3-1.9)\n"
     << "  -c  clash distance in Angstroms (default 2.2)\n"
     << "  -h  this help\n"
     << "Each fault is one line, then one verdict line per model:\n"
     << "  FILE: valid: R residues, L links, 0 links out of range, 0 clashing pairs\n"
     << "Exit status: 0 when every model is valid, 1 when one is not, 2 when a file cannot\n"
     << "be read or the options are wrong.\n";
}

// A finite distance of at least 0 and at most kMaxDistance, nothing after it; end, when not
// null, takes the rest of the text instead.
constexpr float kMaxDistance = 100;
bool parseDistance(const char* text, float& value, const char** end = nullptr)
{
  char* stop = nullptr;
  errno = 0;
  const float v = std::strtof(text, &stop);
  if (stop == text || errno != 0 || !std::isfinite(v) || v < 0 || v > kMaxDistance)
    return false;
  if (end != nullptr)
    *end = stop;
  else if (*stop != '\0')
    return false;
  value = v;
  return true;
}

bool parseRange(const char* text, Limits& limits)
{
  const char* rest = nullptr;
  float low = 0, high = 0;
  if (!parseDistance(text, low, &rest) || *rest != '-' || !parseDistance(rest + 1, high) ||
      low > high)
    return false;
  limits.linkMin = low;
  limits.linkMax = high;
  return true;
}

// Atom names as PDB files of today write them: a prime, not a star.
std::string atomName(const t_Atom* type)
{
  std::string name = (const char*)*type;
  std::replace(name.begin(), name.end(), '*', '\'');
  return name;
}

std::string residueName(const AbstractResidue& r)
{
  return (const char*)(const CResId&)r;
}

// Distances to the thousandth, as the coordinates; limits as given.
std::string distanceText(float d)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", double(d));
  return text;
}

std::string limitText(float d)
{
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(d));
  return text;
}

bool isNucleotide(const AbstractResidue& r)
{
  return (r.GetType() != nullptr && r.GetType()->is_NucleicAcid()) || r.isModifiedNucleotide();
}

// For each model that holds atoms, the residues after which a TER record ends a chain. The
// model reader passes over TER records: the file is read once more for them.
std::vector<std::set<CResId>> chainEnds(const char* name)
{
  std::vector<std::set<CResId>> ends;
  izfPdbstream in;
  in.open(name);
  bool atoms = false;
  CResId last;
  while (in.good() && !in.IsEND()) {
    const int length = in.getline();
    const std::string record = in.GetRecordType();
    if ((record == "ATOM  " || record == "HETATM") && length >= 54) {
      if (!atoms)
        ends.emplace_back();
      atoms = true;
      CAtom atom;
      in.getatom(atom);
      last = in.GetLineResId();
    } else if (in.IsTER() && atoms) {
      ends.back().insert(last);
    } else if (in.IsENDMDL()) {
      atoms = false;
    }
  }
  return ends;
}

struct HeavyAtom {
  CPoint3D point;
  const t_Atom* type;
  unsigned residue; // index among the nucleotides
};

// The grid cell of a coordinate; coordinates that are no numbers or far out share the edge
// cells, so the arithmetic stays within range.
long long cell(float v, float size)
{
  const double c = std::floor(double(v) / double(size));
  if (!(c > -1e9))
    return -1000000000LL;
  if (c > 1e9)
    return 1000000000LL;
  return (long long)c;
}

long long cellKey(long long x, long long y, long long z)
{
  // 21 bits a coordinate: cells far apart may share a key, which only costs a distance test.
  const long long mask = (1LL << 21) - 1;
  return ((x & mask) << 42) | ((y & mask) << 21) | (z & mask);
}

struct Report {
  std::vector<std::string> faults;
  unsigned residues = 0, others = 0, links = 0, badLinks = 0, clashes = 0;
};

// The linked O3'-P pairs: residue i's O3' with residue i + 1's P, for the i marked true.
Report check(const Model& model, const std::set<CResId>& chainEnds, const Limits& limits,
             std::vector<bool>& linked, std::vector<const AbstractResidue*>& nucleotides)
{
  Report report;
  for (const AbstractResidue& r : model) {
    if (isNucleotide(r))
      nucleotides.push_back(&r);
    else
      ++report.others;
  }
  report.residues = unsigned(nucleotides.size());

  // Links: nucleotides next to each other in the file, of one chain, with no TER record
  // between them. The numbers are not asked: tRNA numbering skips and inserts numbers along a
  // chain.
  linked.assign(nucleotides.size(), false);
  const AbstractResidue* previous = nullptr;
  std::size_t index = 0;
  for (const AbstractResidue& r : model) {
    const AbstractResidue* current = isNucleotide(r) ? &r : nullptr;
    if (previous != nullptr && current != nullptr &&
        static_cast<const CResId&>(*previous).GetChainId() ==
            static_cast<const CResId&>(*current).GetChainId()) {
      ++report.links;
      linked[index - 1] = true;
      const std::string pair =
          "link " + residueName(*previous) + " O3' - " + residueName(*current) + " P";
      AbstractResidue::ResidueConstIterator o3 = previous->find(a_O3p);
      AbstractResidue::ResidueConstIterator p = current->find(a_P);
      if (o3 == previous->end() || p == current->end()) {
        ++report.badLinks;
        report.faults.push_back(pair + ": no " +
                                (o3 == previous->end() ? "O3' in " + residueName(*previous)
                                                       : "P in " + residueName(*current)));
      } else {
        const float d = *o3 | *p;
        if (!(d >= limits.linkMin && d <= limits.linkMax)) {
          ++report.badLinks;
          report.faults.push_back(pair + " " + distanceText(d) + " A, out of " +
                                  limitText(limits.linkMin) + "-" + limitText(limits.linkMax) +
                                  " A");
        }
      }
    }
    if (current != nullptr)
      ++index;
    previous = chainEnds.count(r) ? nullptr : current;
  }

  // Clashes: heavy atoms in cells of the clash distance; a pair closer than it lies in the
  // same or a neighbouring cell.
  std::vector<HeavyAtom> atoms;
  for (unsigned i = 0; i < nucleotides.size(); ++i) {
    AtomSet* heavy = new atomset_and(new no_pse_lp_atom_set, new no_hydrogen_set);
    for (AbstractResidue::ResidueConstIterator it = nucleotides[i]->begin(heavy);
         it != nucleotides[i]->end(); ++it)
      atoms.push_back({*it, it->GetType(), i});
  }
  const float size = std::max(limits.clash, 0.5f);
  std::unordered_map<long long, std::vector<unsigned>> cells;
  for (unsigned a = 0; a < atoms.size(); ++a)
    cells[cellKey(cell(atoms[a].point.x, size), cell(atoms[a].point.y, size),
                  cell(atoms[a].point.z, size))]
        .push_back(a);

  struct Clash {
    unsigned a, b;
    float d;
  };
  std::vector<Clash> clashes;
  for (unsigned a = 0; a < atoms.size(); ++a) {
    const HeavyAtom& x = atoms[a];
    const long long cx = cell(x.point.x, size), cy = cell(x.point.y, size),
                    cz = cell(x.point.z, size);
    for (long long dx = -1; dx <= 1; ++dx)
      for (long long dy = -1; dy <= 1; ++dy)
        for (long long dz = -1; dz <= 1; ++dz) {
          auto found = cells.find(cellKey(cx + dx, cy + dy, cz + dz));
          if (found == cells.end())
            continue;
          for (unsigned b : found->second) {
            const HeavyAtom& y = atoms[b];
            if (b <= a || y.residue == x.residue)
              continue;
            const unsigned first = std::min(x.residue, y.residue);
            const unsigned second = std::max(x.residue, y.residue);
            const HeavyAtom& early = x.residue < y.residue ? x : y;
            const HeavyAtom& late = x.residue < y.residue ? y : x;
            if (second == first + 1 && linked[first] && early.type == a_O3p && late.type == a_P)
              continue;
            const float d = x.point | y.point;
            if (d < limits.clash)
              clashes.push_back({x.residue < y.residue ? a : b, x.residue < y.residue ? b : a, d});
          }
        }
  }
  // Neighbouring cells may share a key: each pair once, in the order of the atoms.
  std::sort(clashes.begin(), clashes.end(),
            [](const Clash& p, const Clash& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; });
  clashes.erase(
      std::unique(clashes.begin(), clashes.end(),
                  [](const Clash& p, const Clash& q) { return p.a == q.a && p.b == q.b; }),
      clashes.end());
  for (const Clash& c : clashes) {
    const HeavyAtom& x = atoms[c.a];
    const HeavyAtom& y = atoms[c.b];
    report.faults.push_back("clash " + residueName(*nucleotides[x.residue]) + " " +
                            atomName(x.type) + " - " + residueName(*nucleotides[y.residue]) + " " +
                            atomName(y.type) + " " + distanceText(c.d) + " A, under " +
                            limitText(limits.clash) + " A");
  }
  report.clashes = unsigned(clashes.size());
  return report;
}

// Checks every model of the file; the worse of their statuses.
Status checkFile(const char* name, const Limits& limits)
{
  Molecule models;
  std::vector<std::set<CResId>> ends;
  try {
    izfPdbstream in;
    in.open(name);
    if (in.fail() || in.bad()) {
      std::cerr << kName << ": File " << name
                << (in.IsDirectory() ? " is a directory, not a PDB file." : " not found.")
                << std::endl;
      return kUnreadable;
    }
    in >> models;
    in.RequireAtomRecords();
    ends = chainEnds(name);
  } catch (const CException& e) {
    std::cerr << kName << ": " << e << std::endl;
    return kUnreadable;
  }

  Status status = kValid;
  unsigned number = 0;
  for (const Model* model : models) {
    ++number;
    const std::string label =
        std::string(name) + (models.size() > 1 ? " model " + std::to_string(number) : "");
    std::vector<bool> linked;
    std::vector<const AbstractResidue*> nucleotides;
    const Report report =
        check(*model, number <= ends.size() ? ends[number - 1] : std::set<CResId>(), limits, linked,
              nucleotides);
    for (const std::string& fault : report.faults)
      std::cout << label << ": " << fault << "\n";
    if (report.others > 0)
      std::cout << label << ": " << report.others
                << " other residues not checked (water, ions, amino acids ...)\n";
    const bool valid = report.badLinks == 0 && report.clashes == 0;
    std::cout << label << ": " << (valid ? "valid" : "INVALID") << ": " << report.residues
              << " residues, " << report.links << " links, " << report.badLinks
              << " links out of range, " << report.clashes << " clashing pairs" << std::endl;
    if (!valid)
      status = kInvalid;
  }
  return status;
}

} // namespace

int main(int argc, char** argv)
{
  MolBaseInit();
  Limits limits;
  int option;
  while ((option = getopt(argc, argv, "hl:c:")) != -1) {
    switch (option) {
    case 'l':
      if (!parseRange(optarg, limits)) {
        std::cerr << kName << ": invalid link range: " << optarg
                  << " (two distances in Angstroms, min-max, such as 1.3-1.9)" << std::endl;
        return kUnreadable;
      }
      break;
    case 'c':
      if (!parseDistance(optarg, limits.clash) || limits.clash <= 0) {
        std::cerr << kName << ": invalid clash distance: " << optarg
                  << " (a distance in Angstroms above 0, such as 2.2)" << std::endl;
        return kUnreadable;
      }
      break;
    case 'h':
      usage(std::cout);
      return 0;
    default:
      usage(std::cerr);
      return kUnreadable;
    }
  }
  if (optind == argc) {
    std::cerr << kName << ": no file given" << std::endl;
    usage(std::cerr);
    return kUnreadable;
  }

  int status = kValid;
  unsigned valid = 0, invalid = 0, unreadable = 0;
  for (int i = optind; i < argc; ++i) {
    const Status s = checkFile(argv[i], limits);
    (s == kValid ? valid : s == kInvalid ? invalid : unreadable)++;
    status = std::max(status, int(s));
  }
  if (argc - optind > 1) {
    std::cout << argc - optind << " files: " << valid << " valid, " << invalid << " invalid";
    if (unreadable > 0)
      std::cout << ", " << unreadable << " unreadable";
    std::cout << std::endl;
  }
  return status;
}
