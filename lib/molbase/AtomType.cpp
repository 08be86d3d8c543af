// The atom-type classes generated from the catalogue, their rules, misc atom types and their binary
// form.
#include "molbase/AtomType.h"

#include "molbase/AbstractResidue.h"
#include "molbase/MiscTypeRegistry.h"
#include "molbase/Binstream.h"
#include "molbase/CException.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {
// Each catalogue entry, family or type, becomes one enumerator, so its value is the entry's
// zero-based row in catalogue order. The same number indexes kRows, gRules and gAtomTypeSlots. The
// place handed to t_Atom is the row plus one: row 0 has place 1.
enum AtomPlace {
#define ATOM_FAMILY(id, pdb, amber, code, charge) AP_##id,
#define ATOM_TYPE(id, name, pdb, amber, code, families, radius, epsilon, charge, bonds) AP_##id,
#include "molbase/AtomCatalogue.def"
#undef ATOM_FAMILY
#undef ATOM_TYPE
  AP_Count
};
// gAtomTypeSlots is sized by this constant and filled from the catalogue, so an entry added or
// removed without changing the constant stops the build here.
static_assert(AP_Count == kAtomTypeCount, "the catalogue holds 166 types");

// The last four columns stay as text because they can hold small rules, not just numbers.
// MakeAtomTypes turns them into gRules once.
struct AtomRow {
  const char* id;
  const char* name;
  const char* pdb;
  const char* amber;
  int code;
  const char* radius;
  const char* epsilon;
  const char* charge;
  const char* bonds;
};

// Built from the same include as AtomPlace, so kRows[AP_x] is the row of x. A family has no name
// column, so its id doubles as its name; its radius and epsilon are 0 and it lists no bonds.
const AtomRow kRows[AP_Count] = {
#define ATOM_FAMILY(id, pdb, amber, code, charge)                                                  \
  {#id, #id, pdb, amber, code, "0", "0", charge, ""},
#define ATOM_TYPE(id, name, pdb, amber, code, families, radius, epsilon, charge, bonds)            \
  {#id, name, pdb, amber, code, radius, epsilon, charge, bonds},
#include "molbase/AtomCatalogue.def"
#undef ATOM_FAMILY
#undef ATOM_TYPE
};

typedef bool (t_Residue::*ResiduePredicate)() const;

// Maps the residue ids written in the catalogue's rules to the test to call. It is searched only
// while rules are parsed; afterwards the rules hold the member pointers themselves.
const std::pair<const char*, ResiduePredicate> kResiduePredicates[] = {
#define RESIDUE_TYPE(id, bases, name, pdb, oneLetter, code) {#id, &t_Residue::is_##id},
#include "molbase/ResidueCatalogue.def"
#undef RESIDUE_TYPE
};

// A value chosen by the residue type: the first predicate that holds gives its value.
struct Choice {
  // Tested in order, so when a residue type satisfies two predicates the one written first in the
  // catalogue decides.
  std::vector<std::pair<ResiduePredicate, float>> cases;
  float otherwise = 0;

  // Without a residue, or with a residue that has no type, no predicate can be asked and the
  // default value is the answer.
  float in(const AbstractResidue* residue) const
  {
    if (cases.empty())
      return otherwise;
    const t_Residue* type = residue ? residue->GetType() : nullptr;
    if (!type)
      return otherwise;
    for (const auto& c : cases)
      if ((type->*c.first)())
        return c.second;
    return otherwise;
  }
};

// A value of an atom type in a residue; with a terminal atom, the choice depends on whether
// the residue holds an atom of that type.
struct Rule {
  // The address of the global pointer, not the atom type itself: rules are parsed before
  // MakeAtomTypes creates the types, when the pointer is still null. It is read afresh at each
  // lookup.
  t_Atom** terminal = nullptr;
  Choice without;
  Choice holding;

  // A null residue cannot hold the terminal atom, so it takes the `without` branch, as does a rule
  // with no terminal atom.
  float in(const AbstractResidue* residue) const
  {
    if (terminal && residue && residue->ref(*terminal))
      return holding.in(residue);
    return without.in(residue);
  }
};

struct Partner {
  // One-based, so that it compares directly with getPlace().
  unsigned place;
  ResiduePredicate condition; // null: bonded in every residue type
};

struct AtomRules {
  Rule radius, epsilon, charge;
  std::vector<Partner> partners;
};

// Indexed by row. Until MakeAtomTypes fills it, each lookup gives 0 and no atom is bonded to
// another.
AtomRules gRules[AP_Count];

// Reports the row's id, the column and the offending text. It does not return, and the parsers
// rely on that: they go on to use an index or a pointer that has just been checked.
[[noreturn]] void badEntry(unsigned row, const char* column, const std::string& text)
{
  throw CFatalIntLibException("Bad atom catalogue entry ", __FILE__, __LINE__)
      << kRows[row].id << " (" << column << "): " << text.c_str();
}

// Gives the zero-based row, or -1 for an unknown id. It compares the catalogue id, not the printed
// name, which may differ for a concrete type.
int placeOf(const std::string& id)
{
  for (unsigned i = 0; i < AP_Count; ++i)
    if (id == kRows[i].id)
      return int(i);
  return -1;
}

ResiduePredicate predicateOf(const std::string& name)
{
  for (const auto& p : kResiduePredicates)
    if (name == p.first)
      return p.second;
  return nullptr;
}

// The whole token must be used up, so "1.5x" is no number. The test on the first character also
// turns away words that strtof would accept, such as "inf", leaving them to be looked up as
// residue names.
bool parseNumber(const std::string& token, float& value)
{
  if (token.empty())
    return false;
  char* end = nullptr;
  value = std::strtof(token.c_str(), &end);
  return end == token.c_str() + token.size() &&
         (std::isdigit((unsigned char)token[0]) || token[0] == '-' || token[0] == '.');
}

// Reads residue names followed by the value they share, and a default. With A and B as residue
// ids, "A B 0.5 else 0.1" gives the cases (A, 0.5) and (B, 0.5) and the default 0.1. No tokens at
// all give a plain 0.
Choice parseChoice(const std::vector<std::string>& tokens, unsigned row, const char* column,
                   const std::string& text)
{
  Choice choice;
  std::vector<ResiduePredicate> pending;
  bool otherwiseNext = false;
  for (const std::string& token : tokens) {
    float value;
    // Names still waiting for their value, or a second "else" in a row, make the entry malformed.
    if (token == "else") {
      if (!pending.empty() || otherwiseNext)
        badEntry(row, column, text);
      otherwiseNext = true;
    } else if (parseNumber(token, value)) {
      // A number with no names before it is the default, with or without "else": "1.2 A 1.5" means
      // 1.5 for A and 1.2 for the rest. A later default replaces an earlier one.
      if (pending.empty())
        choice.otherwise = value;
      for (ResiduePredicate p : pending)
        choice.cases.emplace_back(p, value);
      pending.clear();
      otherwiseNext = false;
    } else if (ResiduePredicate p = predicateOf(token)) {
      // After "else" a number must follow, not another residue name.
      if (otherwiseNext)
        badEntry(row, column, text);
      pending.push_back(p);
    } else {
      badEntry(row, column, text);
    }
  }
  // The text ended while names or an "else" still lacked their number.
  if (!pending.empty() || otherwiseNext)
    badEntry(row, column, text);
  return choice;
}

// Splits at white space only. In the catalogue, "?" and ":" therefore need spaces around them,
// while a conditional bond such as "X(R)" must be written without any.
std::vector<std::string> tokensOf(const char* text)
{
  std::istringstream in(text);
  std::vector<std::string> tokens;
  for (std::string t; in >> t;)
    tokens.push_back(t);
  return tokens;
}

// Accepts either a plain choice or "X ? choice : choice", where X is an atom id. For "X ? 0.2 :
// 0.3", a residue holding an atom of type X gets 0.2 and any other gets 0.3.
Rule parseRule(unsigned row, const char* column, const char* text)
{
  std::vector<std::string> tokens = tokensOf(text);
  Rule rule;
  if (tokens.size() >= 2 && tokens[1] == "?") {
    int terminal = placeOf(tokens[0]);
    auto colon = std::find(tokens.begin(), tokens.end(), ":");
    if (terminal < 0 || colon == tokens.end())
      badEntry(row, column, text);
    // The slot's address is already valid here although the type it will point to may not exist
    // yet.
    rule.terminal = gAtomTypeSlots[terminal];
    // The tokens between "?" and the first ":" apply when the atom is present, those after it when
    // it is absent. Either side may hold residue names of its own; an empty side yields 0.
    rule.holding = parseChoice({tokens.begin() + 2, colon}, row, column, text);
    rule.without = parseChoice({colon + 1, tokens.end()}, row, column, text);
  } else {
    rule.without = parseChoice(tokens, row, column, text);
  }
  return rule;
}

// Reads the bonded atoms of a row. "X Y(R)" means bonded to X in every residue type, and to Y only
// where the residue type satisfies is_R.
std::vector<Partner> parsePartners(unsigned row)
{
  std::vector<Partner> partners;
  for (const std::string& token : tokensOf(kRows[row].bonds)) {
    std::string id = token;
    ResiduePredicate condition = nullptr;
    std::string::size_type open = token.find('(');
    if (open != std::string::npos) {
      if (token.back() != ')')
        badEntry(row, "bonds", token);
      id = token.substr(0, open);
      // Takes what lies between the parentheses: for "Y(R)", open is 1 and the size 4, so one
      // character is taken from position 2. An empty or unknown name finds no predicate and is
      // refused below.
      condition = predicateOf(token.substr(open + 1, token.size() - open - 2));
      if (!condition)
        badEntry(row, "bonds", token);
    }
    int place = placeOf(id);
    // An atom listed as its own partner is refused along with unknown ids.
    if (place < 0 || unsigned(place) == row)
      badEntry(row, "bonds", token);
    // placeOf counts from 0 and getPlace() from 1, hence the addition.
    partners.push_back({unsigned(place) + 1, condition});
  }
  return partners;
}

// Looks only in this row's own list, so a bond is seen from both atoms only if both rows name it.
// The first partner with the right place decides, and later entries for the same place are not
// tried. A conditional bond is false when the residue type is null; an unconditional one still
// holds.
bool connected(unsigned row, const t_Atom* other, const t_Residue* residueType)
{
  if (!other)
    return false;
  for (const Partner& p : gRules[row].partners)
    if (p.place == other->getPlace())
      return !p.condition || (residueType && (residueType->*p.condition)());
  return false;
}

// Misc types order after every catalogued type, among themselves by their making.
unsigned gNextMiscPlace = AP_Count + 1;

// The lock keeps two threads from drawing the same place. It is released on return, before the
// at_Misc constructor takes the same mutex again to register the type.
unsigned nextMiscPlace()
{
  std::lock_guard<std::recursive_mutex> lock(molbase_detail::MiscTypeMutex());
  return gNextMiscPlace++;
}

// The target must have kTextMax + 1 bytes. Longer text is cut, and since strncpy leaves no
// terminator in that case, the last byte is set by hand.
void copyText(char* to, const char* from)
{
  std::strncpy(to, from, at_Misc::kTextMax);
  to[at_Misc::kTextMax] = '\0';
}
} // namespace

t_Atom::~t_Atom() {}

// The default for types without a bond list; the family expansion below defines no override.
bool t_Atom::is_connected(const t_Atom*, const t_Residue*) const
{
  return false;
}

// What families and concrete types share; the texts and values come from the row.
#define MOLBASE_AT_COMMON(id, c)                                                                   \
  at_##id::at_##id() : t_Atom(AP_##id + 1) {}                                                      \
  at_##id::~at_##id() {}                                                                           \
  at_##id::operator const char*() const                                                            \
  {                                                                                                \
    return kRows[AP_##id].name;                                                                    \
  }                                                                                                \
  const char* at_##id::getPDBRep() const                                                           \
  {                                                                                                \
    return kRows[AP_##id].pdb;                                                                     \
  }                                                                                                \
  const char* at_##id::getAmberRep() const                                                         \
  {                                                                                                \
    return kRows[AP_##id].amber;                                                                   \
  }                                                                                                \
  float at_##id::getVDWR(const AbstractResidue* r) const                                           \
  {                                                                                                \
    return gRules[AP_##id].radius.in(r);                                                           \
  }                                                                                                \
  float at_##id::getAmberEpsilon(const AbstractResidue* r) const                                   \
  {                                                                                                \
    return gRules[AP_##id].epsilon.in(r);                                                          \
  }                                                                                                \
  float at_##id::getAmberCharge(const AbstractResidue* r) const                                    \
  {                                                                                                \
    return gRules[AP_##id].charge.in(r);                                                           \
  }                                                                                                \
  oBinstream& at_##id::Binoutput(oBinstream& os) const                                             \
  {                                                                                                \
    return os << int(c);                                                                           \
  }
#define ATOM_FAMILY(id, pdb_, amber_, code_, charge_) MOLBASE_AT_COMMON(id, code_)
// A concrete type adds its bond test to the shared members, passing its own row to connected().
#define ATOM_TYPE(id, name_, pdb_, amber_, code_, families_, radius_, epsilon_, charge_, bonds_)   \
  MOLBASE_AT_COMMON(id, code_)                                                                     \
  bool at_##id::is_connected(const t_Atom* other, const t_Residue* residueType) const              \
  {                                                                                                \
    return connected(AP_##id, other, residueType);                                                 \
  }
#include "molbase/AtomCatalogue.def"
#undef ATOM_FAMILY
#undef ATOM_TYPE
#undef MOLBASE_AT_COMMON

// The pointers are null until MakeAtomTypes runs.
#define ATOM_FAMILY(id, pdb, amber, code, charge) t_Atom* a_##id = nullptr;
#define ATOM_TYPE(id, name, pdb, amber, code, families, radius, epsilon, charge, bonds)            \
  t_Atom* a_##id = nullptr;
#include "molbase/AtomCatalogue.def"
#undef ATOM_FAMILY
#undef ATOM_TYPE

// Same order as AtomPlace, so a row from placeOf picks the matching pointer. The addresses are
// fixed even while the pointers are still null.
t_Atom** const gAtomTypeSlots[kAtomTypeCount] = {
#define ATOM_FAMILY(id, pdb, amber, code, charge) &a_##id,
#define ATOM_TYPE(id, name, pdb, amber, code, families, radius, epsilon, charge, bonds) &a_##id,
#include "molbase/AtomCatalogue.def"
#undef ATOM_FAMILY
#undef ATOM_TYPE
};

// Maps the code written by Binoutput back to the one shared object of that type. Two catalogue
// entries with the same code would give duplicate case labels and fail to compile. The result is
// also null for a known code before MakeAtomTypes has run.
t_Atom* AtomTypeOfCode(int code)
{
  switch (code) {
#define ATOM_FAMILY(id, pdb, amber, c, charge)                                                     \
  case c:                                                                                          \
    return a_##id;
#define ATOM_TYPE(id, name, pdb, amber, c, families, radius, epsilon, charge, bonds)               \
  case c:                                                                                          \
    return a_##id;
#include "molbase/AtomCatalogue.def"
#undef ATOM_FAMILY
#undef ATOM_TYPE
  default:
    return nullptr;
  }
}

// Has to run before any atom type is used. All rules are parsed before the first type is created,
// so a malformed entry throws while the pointers are still untouched. Each call creates new
// objects, and types are compared by pointer or place, so one call at start-up is the rule.
void MakeAtomTypes()
{
  for (unsigned row = 0; row < AP_Count; ++row) {
    gRules[row].radius = parseRule(row, "radius", kRows[row].radius);
    gRules[row].epsilon = parseRule(row, "epsilon", kRows[row].epsilon);
    gRules[row].charge = parseRule(row, "charge", kRows[row].charge);
    gRules[row].partners = parsePartners(row);
  }
#define ATOM_FAMILY(id, pdb, amber, code, charge) a_##id = new at_##id;
#define ATOM_TYPE(id, name, pdb, amber, code, families, radius, epsilon, charge, bonds)            \
  a_##id = new at_##id;
#include "molbase/AtomCatalogue.def"
#undef ATOM_FAMILY
#undef ATOM_TYPE
}

// Takes the next free place and registers the new type under its key. Both texts are cut to
// kTextMax characters.
at_Misc::at_Misc(const char* key, const char* field) : t_Atom(nextMiscPlace())
{
  copyText(mKey, key);
  copyText(mField, field);
  // A key already there keeps its text (the key field of the type that first registered it,
  // which lives on); only the value moves to the new type.
  std::lock_guard<std::recursive_mutex> lock(molbase_detail::MiscTypeMutex());
  // The key text must be filled in before this, because the lookup compares it.
  gMiscAtomString[mKey] = this;
}

// A copy gets a place of its own and is not registered: looking up the key still finds the type
// that was registered before.
at_Misc::at_Misc(const at_Misc& other) : t_Atom(nextMiscPlace())
{
  std::memcpy(mKey, other.mKey, sizeof mKey);
  std::memcpy(mField, other.mField, sizeof mField);
}

// Only the texts are taken over; the place, and with it the position in the ordering, stays this
// object's own.
at_Misc& at_Misc::operator=(const at_Misc& other)
{
  if (this != &other) {
    std::memcpy(mKey, other.mKey, sizeof mKey);
    std::memcpy(mField, other.mField, sizeof mField);
  }
  return *this;
}

at_Misc::~at_Misc()
{
  // The library never destroys a misc type; a user who does must not leave the registry
  // pointing at it, nor keyed by its text.
  std::lock_guard<std::recursive_mutex> lock(molbase_detail::MiscTypeMutex());
  auto it = gMiscAtomString.find(mKey);
  // Leaves the registry alone when the entry neither uses this object's text as its key nor points
  // to this object, as is the case for an unregistered copy.
  if (it == gMiscAtomString.end() || (it->first != mKey && it->second != this))
    return;
  t_Atom* registered = it->second;
  gMiscAtomString.erase(it);
  // With A and then B made for the same key, the entry has A's text and B as its value. Destroying
  // A removes it and enters B again under B's own text; destroying B just removes it.
  if (registered != this) {
    const at_Misc* other = dynamic_cast<const at_Misc*>(registered);
    if (other)
      gMiscAtomString[other->mKey] = registered;
  }
}

// Skips digits, blanks and signs: a field " 1HB" gives 'H'. The letter's case is kept, and a field
// without letters gives the null character. The cast is needed because isalpha is undefined for
// negative values.
char at_Misc::GetFirstAlpha() const
{
  for (const char* c = mField; *c; ++c)
    if (std::isalpha((unsigned char)*c))
      return *c;
  return '\0';
}

// The reader expects this order: code, key, field.
oBinstream& at_Misc::Binoutput(oBinstream& os) const
{
  return os << int(kCode) << mKey << mField;
}

// The field counts only when a new type has to be made; a key already registered returns its
// existing type, whatever field that one carries.
t_Atom* GetMiscAtomType(const char* key, const char* field)
{
  // Looked up as it is stored, so that a key too long for the type still finds its type.
  char stored[at_Misc::kTextMax + 1];
  copyText(stored, key);
  return molbase_detail::FindOrMakeMiscType(
      [&stored]() -> t_Atom* {
        auto it = gMiscAtomString.find(stored);
        return it == gMiscAtomString.end() ? nullptr : it->second;
      },
      [&stored, field]() -> t_Atom* { return new at_Misc(stored, field); });
}

// The pointer must not be null; CAtom's writer handles a missing type itself by writing a 0 code.
oBinstream& operator<<(oBinstream& os, const t_Atom* t)
{
  return t->Binoutput(os);
}

// Leaves t null when the stream fails and also when the code is unknown. In the second case the
// stream stays good, so callers must check both.
iBinstream& operator>>(iBinstream& is, t_Atom*& t)
{
  int code = 0;
  t = nullptr;
  if (!(is >> code))
    return is;
  // The misc code is tested before the catalogue is consulted, so no catalogue entry may use it.
  if (code != at_Misc::kCode) {
    t = AtomTypeOfCode(code);
    return is;
  }
  char key[at_Misc::kTextMax + 1];
  char field[at_Misc::kTextMax + 1];
  // A stored text longer than kTextMax fails the stream instead of being cut, and no type is made.
  if (is.readText(key, sizeof key) && is.readText(field, sizeof field))
    t = GetMiscAtomType(key, field);
  return is;
}
