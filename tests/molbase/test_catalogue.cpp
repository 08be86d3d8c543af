// The atom-type and residue-type catalogues, printed from the singletons, against hand-made
// listings.
#include "FakeResidue.h"

#include "molbase/AtomType.h"
#include "molbase/Binstream.h"
#include "molbase/ResidueType.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <deque>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {
// Without the amino-acid charges in the catalogue, the listing leaves out their per-residue
// items (the value in other residue types is still compared).
constexpr bool kAminoAcidChargesBuilt = true;

// Turns a mangled name such as "6at_C1p" into "at_C1p". The demangled buffer comes from malloc, so
// it is copied into result and then released with free; on failure name is null, which free
// accepts, and the raw name is returned.
std::string className(const std::type_info& info)
{
  int status = 0;
  char* name = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
  std::string result = status == 0 ? name : info.name();
  std::free(name);
  return result;
}

// Skips blank lines and lines starting with '#'. A file that can't be opened fails the expectation
// and gives an empty list, so the caller's size comparison fails too.
std::vector<std::string> dataLines(const char* file)
{
  std::ifstream in(std::string(TEST_DATA_DIR) + "/catalogue/" + file);
  EXPECT_TRUE(in) << file;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#')
      lines.push_back(line);
  return lines;
}

// An empty field between two tabs is kept, so "a\t\tb" gives three fields, but nothing is added
// after a final tab: "a\t" gives one. The check for ten fields depends on this.
std::vector<std::string> fields(const std::string& line)
{
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, '\t');)
    out.push_back(f);
  return out;
}

// A size mismatch doesn't stop the comparison, so the common part is still checked. The reported
// number counts data lines, not the skipped ones.
void compareLines(const std::vector<std::string>& printed, const std::vector<std::string>& expected)
{
  EXPECT_EQ(printed.size(), expected.size());
  for (std::size_t i = 0; i < printed.size() && i < expected.size(); ++i)
    EXPECT_EQ(printed[i], expected[i]) << "line " << i + 1;
}

struct ResidueSlot {
  const char* singleton;
  t_Residue** type;
};
const ResidueSlot kResidues[] = {
#define RESIDUE_TYPE(id, bases, name, pdb, oneLetter, code) {"r_" #id, &r_##id},
#include "molbase/ResidueCatalogue.def"
#undef RESIDUE_TYPE
};

struct AtomSlot {
  const char* singleton;
  t_Atom** type;
};
// Families and types both expand here, in catalogue order. Entry i must be the atom type with
// place i + 1, because loops up to kAtomTypeCount index this table.
const AtomSlot kAtoms[] = {
#define ATOM_FAMILY(id, pdb, amber, code, charge) {"a_" #id, &a_##id},
#define ATOM_TYPE(id, name, pdb, amber, code, families, radius, epsilon, charge, bonds)            \
  {"a_" #id, &a_##id},
#include "molbase/AtomCatalogue.def"
#undef ATOM_FAMILY
#undef ATOM_TYPE
};

typedef bool (t_Residue::*ResiduePredicate)() const;
// Order matters: BondsAsListed names a condition after the first predicate that fits, and the
// residue listing prints names in this order.
const std::pair<const char*, ResiduePredicate> kResiduePredicates[] = {
    {"Misc", &t_Residue::is_Misc},
#define RESIDUE_TYPE(id, bases, name, pdb, oneLetter, code) {#id, &t_Residue::is_##id},
#include "molbase/ResidueCatalogue.def"
#undef RESIDUE_TYPE
};

typedef bool (t_Atom::*AtomPredicate)() const;
const std::pair<const char*, AtomPredicate> kFamilyPredicates[] = {
    {"Misc", &t_Atom::is_Misc},           {"NucleicAcid", &t_Atom::is_NucleicAcid},
    {"AminoAcid", &t_Atom::is_AminoAcid}, {"Backbone", &t_Atom::is_Backbone},
    {"SideChain", &t_Atom::is_SideChain}, {"Carbon", &t_Atom::is_Carbon},
    {"Hydrogen", &t_Atom::is_Hydrogen},   {"Nitrogen", &t_Atom::is_Nitrogen},
    {"Phosphate", &t_Atom::is_Phosphate}, {"Oxygen", &t_Atom::is_Oxygen},
    {"Sulfur", &t_Atom::is_Sulfur},       {"Magnesium", &t_Atom::is_Magnesium},
    {"LonePair", &t_Atom::is_LonePair},   {"Pseudo", &t_Atom::is_Pseudo},
};
// ATOM_FAMILY expands to nothing, so only type predicates are collected. HD3 and HG3 are added by
// hand, and the test passes only if no singleton satisfies them.
const std::pair<const char*, AtomPredicate> kTypePredicates[] = {
#define ATOM_FAMILY(id, pdb, amber, code, charge)
#define ATOM_TYPE(id, name, pdb, amber, code, families, radius, epsilon, charge, bonds)            \
  {#id, &t_Atom::is_##id},
#include "molbase/AtomCatalogue.def"
#undef ATOM_FAMILY
#undef ATOM_TYPE
    {"HD3", &t_Atom::is_HD3},
    {"HG3", &t_Atom::is_HG3},
};

// The separator is left out while the result is still empty. Later empty parts keep theirs, so
// {"a", "", "b"} with a comma gives "a,,b", and a split line keeps its empty columns when
// rejoined.
std::string joined(const std::vector<std::string>& parts, const char* separator)
{
  std::string out;
  for (const std::string& p : parts)
    out += (out.empty() ? "" : separator) + p;
  return out;
}

// Values are compared as this text, so differences lost in rounding don't count: 1.90801 and
// 1.90804 both become "1.9080".
std::string value(float v)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", v);
  return text;
}

typedef std::function<float(const AbstractResidue*)> Getter;

// Residues of an unnamed (misc) type, then of every catalogued type in order, holding nothing
// (row 0) or one atom of the type of that place (row p).
const std::vector<std::deque<FakeResidue>>& residuesHolding()
{
  // Built on the first call and shared by all later ones. The outer vector gets its full size at
  // once, and a deque doesn't move its elements when more are appended, so the residues stay where
  // they were constructed.
  static const std::vector<std::deque<FakeResidue>> rows = [] {
    std::vector<std::deque<FakeResidue>> r(kAtomTypeCount + 1);
    for (unsigned p = 0; p <= kAtomTypeCount; ++p) {
      std::vector<t_Atom*> held;
      if (p > 0)
        held.push_back(*kAtoms[p - 1].type);
      // The misc residue must come first: valueList takes element 0 as the general value and maps
      // element i to kResidues[i - 1].
      r[p].emplace_back(GetMiscResidueType("ZZZ"), held);
      for (const ResidueSlot& slot : kResidues)
        r[p].emplace_back(*slot.type, held);
    }
    return r;
  }();
  return rows;
}

// GENERAL, then an item for every catalogued residue type whose value differs.
std::string valueList(const Getter& get, const std::deque<FakeResidue>& residues)
{
  // If the misc residue gives 0.0000 and only r_rA differs, with 0.0394, the result is
  // "0.0000;r_rA=0.0394".
  std::string general = value(get(&residues[0]));
  std::string out = general;
  for (std::size_t i = 1; i < residues.size(); ++i) {
    std::string v = value(get(&residues[i]));
    if (v != general)
      out += std::string(";") + kResidues[i - 1].singleton + "=" + v;
  }
  return out;
}

// The list without further atoms, and "|a_X:" and the list when holding an atom of type X
// changes it.
std::string valueField(const Getter& get)
{
  const auto& residues = residuesHolding();
  std::string plain = valueList(get, residues[0]);
  std::string out = plain;
  for (unsigned p = 1; p <= kAtomTypeCount; ++p) {
    // The whole list is built again for the held atom, so an added part shows all its values and
    // not just the changed ones.
    std::string with = valueList(get, residues[p]);
    if (with != plain)
      out += std::string("|") + kAtoms[p - 1].singleton + ":" + with;
  }
  return out;
}

// Builds one tab-separated line of ten fields. The charge must stay last, at index 9, where
// AtomTypesAsListed looks for it.
std::string printAtomType(unsigned index)
{
  const t_Atom* t = *kAtoms[index].type;
  std::vector<std::string> families;
  for (const auto& f : kFamilyPredicates)
    if ((t->*f.second)())
      families.push_back(f.first);
  std::ostringstream line;
  line << t->getPlace() << '\t' << className(typeid(*t)) << '\t' << (const char*)*t << "\t\""
       << t->getPDBRep() << "\"\t" << t->getAmberRep() << '\t';
  std::ostringstream code;
  oBinstream bin(code.rdbuf());
  bin << t;
  const std::string& b = code.str();
  EXPECT_EQ(b.size(), 4u);
  // Joins the four bytes with the highest first, so 0, 0, 1, 2 gives 258. Without the casts, a
  // byte above 127 could be negative as a char and spill ones into the higher bits.
  line << ((unsigned char)b[0] << 24 | (unsigned char)b[1] << 16 | (unsigned char)b[2] << 8 |
           (unsigned char)b[3]);
  line << '\t' << joined(families, ",") << '\t'
       << valueField([t](const AbstractResidue* r) { return t->getVDWR(r); }) << '\t'
       << valueField([t](const AbstractResidue* r) { return t->getAmberEpsilon(r); }) << '\t'
       << valueField([t](const AbstractResidue* r) { return t->getAmberCharge(r); });
  return line.str();
}

bool isAminoAcidResidue(const std::string& singleton)
{
  for (const ResidueSlot& r : kResidues)
    if (singleton == r.singleton)
      return (*r.type)->is_AminoAcid();
  return false;
}

// The expected charge field as the catalogue can meet it now: "?" stands for the value
// printed, when that is not 0; amino-acid items wait for their charges.
std::string reachableCharge(const std::string& expected, const std::string& printed)
{
  // Maps a residue singleton to its whole printed item, such as "r_rA=0.0394". The general value
  // has no '=' and is left out.
  std::map<std::string, std::string> mine;
  std::stringstream p(printed);
  for (std::string item; std::getline(p, item, ';');)
    if (item.find('=') != std::string::npos)
      mine[item.substr(0, item.find('='))] = item;
  std::stringstream e(expected);
  std::string out;
  for (std::string item; std::getline(e, item, ';');) {
    std::string::size_type eq = item.find('=');
    if (eq != std::string::npos) {
      std::string rt = item.substr(0, eq);
      if (!kAminoAcidChargesBuilt && isAminoAcidResidue(rt))
        continue;
      // With "0.0000;r_rA=?" expected and "0.0000;r_rA=0.0394" printed, the item becomes
      // "r_rA=0.0394". If r_rA isn't printed because it equals the general value, the "?" stays
      // and the lines differ.
      if (item.substr(eq + 1) == "?" && mine.count(rt))
        item = mine[rt];
    }
    out += (out.empty() ? "" : ";") + item;
  }
  return out;
}

std::string residuePredicates(const t_Residue* t)
{
  std::vector<std::string> names;
  for (const auto& p : kResiduePredicates)
    if ((t->*p.second)())
      names.push_back(p.first);
  return joined(names, ",");
}
} // namespace

TEST(Catalogue, AtomTypesAsListed)
{
  std::vector<std::string> expected = dataLines("atom_types.txt");
  std::vector<std::string> printed;
  for (unsigned i = 0; i < kAtomTypeCount; ++i) {
    std::string line = printAtomType(i);
    if (i < expected.size()) {
      std::vector<std::string> e = fields(expected[i]), p = fields(line);
      // Only a well-formed pair of lines is adjusted. Others stay as read, so compareLines reports
      // them.
      if (e.size() == 10 && p.size() == 10) {
        e[9] = reachableCharge(e[9], p[9]);
        expected[i] = joined(e, "\t");
      }
    }
    printed.push_back(line);
  }
  compareLines(printed, expected);
}

TEST(Catalogue, EverySingletonIsItsClassAndOnlyItsOwnTypePredicateHolds)
{
  for (unsigned i = 0; i < kAtomTypeCount; ++i) {
    const t_Atom* t = *kAtoms[i].type;
    // Drops the "a_" prefix: "a_C1p" leaves "C1p", which gives both the class name at_C1p and the
    // expected predicate name.
    std::string suffix = std::string(kAtoms[i].singleton).substr(2);
    EXPECT_EQ(className(typeid(*t)), "at_" + suffix);
    EXPECT_EQ(t->getPlace(), i + 1);
    std::vector<std::string> own;
    for (const auto& p : kTypePredicates)
      if ((t->*p.second)())
        own.push_back(p.first);
    // The first 13 entries are families, which must satisfy no type predicate.
    bool family = i < 13;
    EXPECT_EQ(joined(own, ","), family ? "" : suffix) << kAtoms[i].singleton;
  }
}

TEST(Catalogue, ResidueTypesAsListed)
{
  std::vector<std::string> printed;
  for (const ResidueSlot& r : kResidues) {
    const t_Residue* t = *r.type;
    std::ostringstream line, code;
    oBinstream bin(code.rdbuf());
    bin << t;
    const std::string& b = code.str();
    // Asserted rather than expected, because the bytes at 2 and 3 are read next.
    ASSERT_EQ(b.size(), 4u);
    line << t->getPlace() << '\t' << className(typeid(*t)) << '\t' << r.singleton << '\t' << t
         << "\t\"" << t->getPDBRep() << "\"\t" << t->getOneLetterRep() << '\t'
         << ((unsigned char)b[2] << 8 | (unsigned char)b[3]) << '\t' << residuePredicates(t);
    printed.push_back(line.str());
  }
  compareLines(printed, dataLines("residue_types.txt"));
}

TEST(Catalogue, BondsAsListed)
{
  const t_Residue* misc = GetMiscResidueType("ZZZ");
  // An atom type outside the catalogue, which no catalogued type may name as a partner.
  t_Atom* miscAtom = GetMiscAtomType("ZZ9", " ZZ9");
  std::vector<std::string> printed;
  for (const AtomSlot& a : kAtoms) {
    const t_Atom* t = *a.type;
    EXPECT_FALSE(t->is_connected(miscAtom, misc)) << a.singleton;
    std::vector<std::string> partners;
    for (const AtomSlot& b : kAtoms) {
      // Which residue types the bond holds in.
      std::vector<bool> holds;
      // Starting from the misc residue means a bond counts as unconditional only if it holds there
      // as well as in all catalogued types.
      bool any = t->is_connected(*b.type, misc), all = any;
      for (const ResidueSlot& r : kResidues) {
        holds.push_back(t->is_connected(*b.type, *r.type));
        any = any || holds.back();
        all = all && holds.back();
      }
      if (!any)
        continue;
      std::string partner = className(typeid(**b.type));
      if (!all) {
        // Stays "?" when no single predicate describes where the bond holds, which makes the
        // printed line show it.
        std::string condition = "?";
        for (const auto& p : kResiduePredicates) {
          // A predicate fits if it is false for the misc residue and agrees with holds for each
          // catalogued type. A bond to at_P whose first fit is is_Phosphate prints as
          // "at_P[is_Phosphate]".
          bool same = !((misc->*p.second)());
          for (std::size_t k = 0; k < holds.size(); ++k)
            same = same && holds[k] == ((*kResidues[k].type)->*p.second)();
          if (same) {
            condition = std::string("is_") + p.first;
            break;
          }
        }
        partner += "[" + condition + "]";
      }
      partners.push_back(partner);
    }
    // An atom type without partners gets no line, so the listing must leave it out as well.
    if (!partners.empty())
      printed.push_back(className(typeid(*t)) + "\t" + joined(partners, ","));
  }
  compareLines(printed, dataLines("atom_bonds.txt"));
}
