// The PDB name tables: every accepted spelling of an atom or residue name and the type it gives.
#include "molbase/Pdbstream.h"

#include "molbase/CException.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Turns the atom and residue names of PDB fields into type objects. Two constant tables pair each
// accepted spelling with the address of a global type pointer, and a NameIndex, built on first
// use, finds a name by its packed integer key. GetAtomType and GetResidueType clean up the field,
// ask the index, and hand names it does not know to the miscellaneous types. The tables hold
// addresses of pointers, so they can exist before the types do, but the types must have been made
// by the time a name is looked up.
struct AtomName {
  const char* name;
  t_Atom** type;
};

// Stripped names, primes written *. "O" is not here: it depends on the residue.
const AtomName kAtomNames[] = {
    // Each type's own name.
    {"C1*", &a_C1p},
    {"C2*", &a_C2p},
    {"C3*", &a_C3p},
    {"C4*", &a_C4p},
    {"C5*", &a_C5p},
    {"H1*", &a_H1p},
    {"H2*", &a_H2p},
    {"H3*", &a_H3p},
    {"H4*", &a_H4p},
    {"H5*", &a_H5p},
    {"1H2*", &a_1H2p},
    {"1H5*", &a_1H5p},
    {"2H2*", &a_2H2p},
    {"2H5*", &a_2H5p},
    {"HO2*", &a_HO2p},
    {"HO3*", &a_HO3p},
    {"O1P", &a_O1P},
    {"O2*", &a_O2p},
    {"O2P", &a_O2P},
    {"O3*", &a_O3p},
    {"O3P", &a_O3P},
    {"O4*", &a_O4p},
    {"O5*", &a_O5p},
    {"OXT", &a_OXT},
    {"P", &a_P},
    {"C2", &a_C2},
    {"C4", &a_C4},
    {"C5", &a_C5},
    {"C5M", &a_C5M},
    {"C6", &a_C6},
    {"C8", &a_C8},
    {"H1", &a_H1},
    {"H2", &a_H2},
    {"H3", &a_H3},
    {"H5", &a_H5},
    {"H6", &a_H6},
    {"H7", &a_H7},
    {"H8", &a_H8},
    {"1H2", &a_1H2},
    {"1H4", &a_1H4},
    {"1H5M", &a_1H5M},
    {"1H6", &a_1H6},
    {"2H2", &a_2H2},
    {"2H4", &a_2H4},
    {"2H5M", &a_2H5M},
    {"2H6", &a_2H6},
    {"3H5M", &a_3H5M},
    {"N1", &a_N1},
    {"N2", &a_N2},
    {"N3", &a_N3},
    {"N4", &a_N4},
    {"N6", &a_N6},
    {"N7", &a_N7},
    {"N9", &a_N9},
    {"O2", &a_O2},
    {"O4", &a_O4},
    {"O6", &a_O6},
    {"2LP6", &a_2LP6},
    {"1LP6", &a_1LP6},
    {"LP7", &a_LP7},
    {"LP3", &a_LP3},
    {"LP1", &a_LP1},
    {"2LP2", &a_2LP2},
    {"1LP2", &a_1LP2},
    {"2LP4", &a_2LP4},
    {"1LP4", &a_1LP4},
    {"PSY", &a_PSY},
    {"PSZ", &a_PSZ},
    {"H3T", &a_H3T},
    {"H5T", &a_H5T},
    {"C", &a_C},
    {"CA", &a_CA},
    {"CB", &a_CB},
    {"CD", &a_CD},
    {"CD1", &a_CD1},
    {"CD2", &a_CD2},
    {"CE", &a_CE},
    {"CE1", &a_CE1},
    {"CE2", &a_CE2},
    {"CE3", &a_CE3},
    {"CG", &a_CG},
    {"CG1", &a_CG1},
    {"CG2", &a_CG2},
    {"CH2", &a_CH2},
    {"CZ", &a_CZ},
    {"CZ2", &a_CZ2},
    {"CZ3", &a_CZ3},
    {"H", &a_H},
    {"1H", &a_1H},
    {"2H", &a_2H},
    {"3H", &a_3H},
    {"HA", &a_HA},
    {"HB", &a_HB},
    {"HD1", &a_HD1},
    {"HD2", &a_HD2},
    {"HE", &a_HE},
    {"HE1", &a_HE1},
    {"HE2", &a_HE2},
    {"HE3", &a_HE3},
    {"HG", &a_HG},
    {"HG1", &a_HG1},
    {"HH", &a_HH},
    {"HH2", &a_HH2},
    {"HXT", &a_HXT},
    {"HZ", &a_HZ},
    {"HZ2", &a_HZ2},
    {"HZ3", &a_HZ3},
    {"N", &a_N},
    {"ND1", &a_ND1},
    {"ND2", &a_ND2},
    {"NE", &a_NE},
    {"NE1", &a_NE1},
    {"NE2", &a_NE2},
    {"NH1", &a_NH1},
    {"NH2", &a_NH2},
    {"NZ", &a_NZ},
    {"OD1", &a_OD1},
    {"OD2", &a_OD2},
    {"OE1", &a_OE1},
    {"OE2", &a_OE2},
    {"OG", &a_OG},
    {"OG1", &a_OG1},
    {"OH", &a_OH},
    {"SD", &a_SD},
    {"SG", &a_SG},
    {"1HD1", &a_1HD1},
    {"1HD2", &a_1HD2},
    {"1HE2", &a_1HE2},
    {"1HG1", &a_1HG1},
    {"1HG2", &a_1HG2},
    {"1HH1", &a_1HH1},
    {"1HH2", &a_1HH2},
    {"2HD1", &a_2HD1},
    {"2HD2", &a_2HD2},
    {"2HE2", &a_2HE2},
    {"2HG1", &a_2HG1},
    {"2HG2", &a_2HG2},
    {"2HH1", &a_2HH1},
    {"2HH2", &a_2HH2},
    {"3HD1", &a_3HD1},
    {"3HD2", &a_3HD2},
    {"3HG1", &a_3HG1},
    {"3HG2", &a_3HG2},
    {"MG", &a_MG},
    {"PSAZ", &a_PSAZ},
    // Further names; the only ones of HA1, HA2, HB1, HB2, HB3, HG2 and HZ1.
    {"H2*1", &a_1H2p},
    {"H5*1", &a_1H5p},
    {"H5**", &a_2H5p},
    {"H5*2", &a_2H5p},
    {"H2**", &a_HO2p},
    {"HO*2", &a_HO2p},
    {"2HO*", &a_HO2p},
    {"HO*3", &a_HO3p},
    {"O3T", &a_O3p},
    {"O5T", &a_O5p},
    {"C7", &a_C5M},
    {"C5A", &a_C5M},
    {"H21", &a_1H2},
    {"H41", &a_1H4},
    {"H71", &a_1H5M},
    {"1H5A", &a_1H5M},
    {"H61", &a_1H6},
    {"H22", &a_2H2},
    {"H42", &a_2H4},
    {"H72", &a_2H5M},
    {"2H5A", &a_2H5M},
    {"H62", &a_2H6},
    {"H73", &a_3H5M},
    {"3H5A", &a_3H5M},
    {"HN1", &a_1H},
    {"HN2", &a_2H},
    {"HN3", &a_3H},
    {"1HA", &a_HA1},
    {"2HA", &a_HA2},
    {"1HB", &a_HB1},
    {"2HB", &a_HB2},
    {"3HB", &a_HB3},
    {"1HD", &a_HD1},
    {"2HD", &a_HD2},
    {"1HE", &a_HE1},
    {"2HE", &a_HE2},
    {"3HE", &a_HE3},
    {"1HG", &a_HG1},
    {"2HG", &a_HG2},
    {"1HZ", &a_HZ1},
    {"2HZ", &a_HZ2},
    {"3HZ", &a_HZ3},
    // The phosphate oxygens as current PDB files name them; written back as O1P, O2P, O3P.
    {"OP1", &a_O1P},
    {"OP2", &a_O2P},
    {"OP3", &a_O3P},
};

// Has the same member names as AtomName, which is all the constructor template of NameIndex asks
// of a row.
struct ResidueName {
  const char* name;
  t_Residue** type;
};

// Stripped names. Nucleotides give the generic types; completion tells RNA from DNA.
const ResidueName kResidueNames[] = {
    {"A", &r_A},           {"C", &r_C},     {"G", &r_G},     {"T", &r_T},     {"U", &r_U},
    {"RA", &r_A},          {"DA", &r_A},    {"RC", &r_C},    {"DC", &r_C},    {"RG", &r_G},
    {"DG", &r_G},          {"RU", &r_U},    {"DT", &r_T},    {"ADE", &r_A},   {"RA5", &r_A},
    {"RA3", &r_A},         {"DA5", &r_A},   {"DA3", &r_A},   {"CYT", &r_C},   {"RC5", &r_C},
    {"RC3", &r_C},         {"DC5", &r_C},   {"DC3", &r_C},   {"GUA", &r_G},   {"RG5", &r_G},
    {"RG3", &r_G},         {"DG5", &r_G},   {"DG3", &r_G},   {"TYM", &r_T},   {"DT5", &r_T},
    {"DT3", &r_T},         {"URI", &r_U},   {"RU5", &r_U},   {"RU3", &r_U},   {"URA", &r_U},
    {"PO4", &r_Phosphate}, {"ALA", &r_ALA}, {"ARG", &r_ARG}, {"ASN", &r_ASN}, {"ASP", &r_ASP},
    {"CYS", &r_CYS},       {"GLN", &r_GLN}, {"GLU", &r_GLU}, {"GLY", &r_GLY}, {"HIS", &r_HIS},
    {"ILE", &r_ILE},       {"LEU", &r_LEU}, {"LYS", &r_LYS}, {"MET", &r_MET}, {"PHE", &r_PHE},
    {"PRO", &r_PRO},       {"SER", &r_SER}, {"THR", &r_THR}, {"TRP", &r_TRP}, {"TYR", &r_TYR},
    {"VAL", &r_VAL},
};

// Every name of the tables has one to four characters; packed into an integer, a lookup is
// a binary search over integers, once per atom line.
constexpr std::size_t kPackedMax = 4;

// The first character goes into the highest byte and missing ones count as zero: "CA" gives
// 0x43410000. Names of different length therefore get different keys. On false, key is left unset.
bool pack(const char* name, std::size_t length, std::uint32_t& key)
{
  if (length == 0 || length > kPackedMax)
    return false;
  key = 0;
  // The cast to unsigned char keeps a character above 127 from spreading its sign over the other
  // bytes.
  for (std::size_t i = 0; i < kPackedMax; ++i)
    key = (key << 8) | (i < length ? (unsigned char)name[i] : 0u);
  return true;
}

// A sorted array of keys with their slots. Nothing changes it after construction, so threads can
// share one index without a lock.
template <class Slot> class NameIndex {
public:
  template <class Row, std::size_t N> explicit NameIndex(const Row (&rows)[N])
  {
    for (const Row& row : rows) {
      std::uint32_t key;
      // A table name that is empty or longer than four characters stops the construction, so a
      // mistake in a new row shows at the first lookup, whichever name is asked for.
      if (!pack(row.name, std::strlen(row.name), key))
        throw CFatalIntLibException("Bad PDB name ", __FILE__, __LINE__) << row.name;
      mEntries.push_back({key, row.type});
    }
    // The binary search in find depends on this order.
    std::sort(mEntries.begin(), mEntries.end(),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    // Sorting puts equal keys side by side, so comparing neighbours finds each repeated name. A
    // spelling can thus give one type only.
    for (std::size_t i = 1; i < mEntries.size(); ++i)
      if (mEntries[i].key == mEntries[i - 1].key)
        throw CFatalIntLibException("Duplicated PDB name", __FILE__, __LINE__);
  }

  // The slot of the name, null when the tables do not know it.
  Slot* find(const std::string& name) const
  {
    std::uint32_t key;
    // A name that cannot be packed cannot be in the tables either, so no search is needed.
    if (!pack(name.c_str(), name.size(), key))
      return nullptr;
    // Gives the first key that is not smaller. For an unknown name that is a larger key or the
    // end, hence the test for equality before the slot is returned.
    auto it = std::lower_bound(mEntries.begin(), mEntries.end(), key,
                               [](const Entry& e, std::uint32_t k) { return e.key < k; });
    return it != mEntries.end() && it->key == key ? it->slot : nullptr;
  }

private:
  struct Entry {
    std::uint32_t key;
    // Address of the global type pointer; the caller reads the pointer itself only after the
    // lookup.
    Slot* slot;
  };
  std::vector<Entry> mEntries;
};

// The local static is built once, on the first call, even when several threads arrive together. If
// a bad row makes the constructor throw, the next call tries again.
const NameIndex<t_Atom*>& atomNames()
{
  static const NameIndex<t_Atom*> index(kAtomNames);
  return index;
}

const NameIndex<t_Residue*>& residueNames()
{
  static const NameIndex<t_Residue*> index(kResidueNames);
  return index;
}

// Drops inner spaces as well as outer ones. Unlike Strip it leaves its argument alone, because
// GetAtomType still needs the field with its columns.
std::string stripped(const char* text)
{
  std::string s;
  for (const char* c = text; *c; ++c)
    if (*c != ' ')
      s += *c;
  return s;
}
} // namespace

char* iPdbstream::Strip(char* text)
{
  // The write position never passes the read position, so one buffer is enough; the text can only
  // get shorter.
  char* to = text;
  for (const char* from = text; *from; ++from)
    if (*from != ' ')
      *to++ = *from;
  *to = '\0';
  return text;
}

// Changes the caller's field: its first four characters become upper case and primes become stars.
// A field holding o5' turns into O5* and gives a_O5p. The residue type matters only for the name
// O, which the table leaves out.
t_Atom* iPdbstream::GetAtomType(char* field, t_Residue* residueType)
{
  // Stops at the terminator as well, so a field shorter than four characters is accepted.
  for (std::size_t i = 0; i < kPackedMax && field[i]; ++i) {
    // toupper is only defined for values of unsigned char and EOF, so a plain negative char must
    // not reach it.
    field[i] = (char)std::toupper((unsigned char)field[i]);
    if (field[i] == '\'')
      field[i] = '*';
  }
  std::string name = stripped(field);
  if (t_Atom** slot = atomNames().find(name))
    return *slot;
  // Model::find asks without a residue type; then nothing speaks against the catalogue.
  if (name == "O" && (!residueType || residueType->is_AminoAcid()))
    return a_O;
  // strncpy adds no terminator after four full characters; the zeroed fifth byte supplies it. The
  // copy keeps the spaces, so two fields with the same stripped name but different columns can
  // still be told apart.
  char normalised[kPackedMax + 1] = {};
  std::strncpy(normalised, field, kPackedMax);
  return GetMiscAtomType(name.c_str(), normalised);
}

t_Residue* iPdbstream::GetResidueType(char* name)
{
  // Saved before Strip shortens the caller's buffer, so an unknown name is passed on with its
  // spaces. Letters are not raised to upper case here, unlike in GetAtomType: "ade" does not match
  // "ADE".
  std::string given = name;
  Strip(name);
  if (t_Residue** slot = residueNames().find(name))
    return *slot;
  return GetMiscResidueType(given.c_str());
}
