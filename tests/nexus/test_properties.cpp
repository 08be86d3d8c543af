// Property lattice: the catalogue against its expected listing, type numbers, the registry,
// kind tests, serial order, and the binary and text forms.
#include "nexus/PropertyType.h"

#include "helpers.h"
#include "molbase/CException.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

using testbin::encode;
using testbin::hex;
using testbin::Reader;
using testbin::unhex;

namespace {

// Applying typeid to the object, not the pointer, gives the most derived class. The demangled name
// is allocated with malloc and must be released with free; on failure the pointer is null, which
// free accepts, and "?" is returned.
std::string className(const t_Property* p)
{
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(*p).name(), nullptr, nullptr, &status);
  std::string s = status == 0 ? name : "?";
  std::free(name);
  return s;
}

// Gets the number by writing the property and reading back the leading integer. A misc property
// writes its name after that, which is simply left unread.
int typeNumber(const t_Property* p)
{
  std::string b = encode([&](oBinstream& os) { p->Binoutput(os); });
  int n = 0;
  Reader r(b);
  r.in() >> n;
  return n;
}

// Every class of the lattice: the singletons in table order with one misc object at order 1.
std::vector<const t_Property*> classesInOrder()
{
  // The table holds only the singletons, so the misc class needs an object made for it. Inserting
  // it at index 1 moves p_pairing and everything after it up by one.
  std::vector<const t_Property*> all(gPropertyTable, gPropertyTable + kPropertySingletonCount);
  all.insert(all.begin() + 1, getMiscProperty("listing misc"));
  return all;
}

// The proper ancestors of p as the lattice answers them (`is`), the direct base first.
std::vector<const t_Property*> ancestors(const t_Property* p,
                                         const std::vector<const t_Property*>& all)
{
  // Comparing class names, and not just addresses, keeps another object of the same class out of
  // the list, since two misc properties answer true to `is` for each other.
  std::vector<const t_Property*> up;
  for (const t_Property* q : all)
    if (q != p && p->is(q) && className(q) != className(p))
      up.push_back(q);
  // The depth of a class is the number of its own ancestors. The recursion ends because an
  // ancestor has fewer ancestors than the class below it, down to p_any with none.
  auto depth = [&](const t_Property* q) { return ancestors(q, all).size(); };
  // Deepest first puts the direct base in front and p_any last: p_wobble comes before p_XXVIII
  // because p_XXVIII is among its ancestors. Classes of equal depth would keep their table order.
  std::stable_sort(up.begin(), up.end(),
                   [&](const t_Property* a, const t_Property* b) { return depth(a) > depth(b); });
  return up;
}

// The library's catalogue, printed from the live objects in the listing's format.
std::vector<std::string> printedCatalogue()
{
  // Each line holds class name, property name, type number and ancestors, separated by tabs. The
  // misc object prints "-" as its name because that text is arbitrary and says nothing about the
  // class. The root has no ancestors and also gets a "-".
  std::vector<const t_Property*> all = classesInOrder();
  std::vector<std::string> lines;
  for (const t_Property* p : all) {
    std::ostringstream line;
    line << className(p) << '\t' << (p->is_Misc() ? "-" : static_cast<const char*>(*p)) << '\t'
         << typeNumber(p) << '\t';
    std::vector<const t_Property*> up = ancestors(p, all);
    if (up.empty())
      line << '-';
    for (std::size_t i = 0; i < up.size(); ++i)
      line << (i ? "," : "") << className(up[i]);
    lines.push_back(line.str());
  }
  return lines;
}

std::string errorText(const CException& e)
{
  std::ostringstream os;
  os << e;
  return os.str();
}

// The 190 lines are the 189 singletons plus the misc class. Both sizes are asserted before the
// loop, which indexes the two lists side by side.
TEST(PropertyCatalogue, MatchesTheExpectedListing)
{
  std::ifstream in(TEST_DATA_DIR "/catalogue/properties.txt");
  ASSERT_TRUE(in) << "missing expected listing";
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#')
      expected.push_back(line);
  std::vector<std::string> printed = printedCatalogue();
  ASSERT_EQ(expected.size(), 190u);
  ASSERT_EQ(printed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(printed[i], expected[i]) << "class order " << i;
}

// A serial number is the table index plus one, except for p_any, because 1 belongs to the misc
// class: p_pairing at index 1 has serial 2. Inserting a class in the middle of the table shifts
// every later position and serial.
TEST(PropertyCatalogue, SingletonsSitAtTheirPositionsAndAreNamedGlobals)
{
  EXPECT_EQ(gPropertyTable[0], p_any);
  EXPECT_EQ(gPropertyTable[1], p_pairing);
  EXPECT_EQ(gPropertyTable[19], p_wc);
  EXPECT_EQ(gPropertyTable[20], p_DIR_5p);
  EXPECT_EQ(gPropertyTable[179], p_Ww);
  EXPECT_EQ(gPropertyTable[180], p_Ws);
  EXPECT_EQ(gPropertyTable[188], p_Bh);
  EXPECT_EQ(gPropertyString.size(), 189u);
  // The fixed classes are numbered by their class order: a set of them iterates in table order.
  for (unsigned i = 0; i < kPropertySingletonCount; ++i)
    EXPECT_EQ(gPropertyTable[i]->getSerial(), i == 0 ? 0u : i + 1) << i;
}

// Type numbers are written as four bytes, high byte first, and are not the serials throughout. Up
// to p_wc at index 19 both are 20, but p_DIR_5p at index 20 has serial 21 and number 24 (hex 18),
// because 21 to 23 are not assigned. From there on the number stays three ahead.
TEST(PropertyBinary, TypeNumbersOnTheWire)
{
  const struct {
    const t_Property* p;
    const char* bytes;
  } cases[] = {
      {p_any, "00 00 00 00"}, {p_pairing, "00 00 00 02"}, {p_cis, "00 00 00 05"},
      {p_wc, "00 00 00 14"},  {p_DIR_5p, "00 00 00 18"},  {p_saenger, "00 00 00 1D"},
      {p_I, "00 00 00 1E"},   {p_XXVIII, "00 00 00 39"},  {p_29, "00 00 00 3B"},
      {p_106, "00 00 00 88"}, {p_108, "00 00 00 89"},     {p_137, "00 00 00 A6"},
      {p_Ww, "00 00 00 B7"},  {p_Ws, "00 00 00 B8"},      {p_Bh, "00 00 00 C0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<const char*>(*c.p));
    EXPECT_EQ(hex(encode([&](oBinstream& os) { os << c.p; })), c.bytes);
    Reader r(unhex(c.bytes));
    const t_Property* back = nullptr;
    r.in() >> back;
    EXPECT_EQ(back, c.p);
  }
}

// Checks the address and not just the name, since code elsewhere compares properties as pointers.
// Nothing may be left in the buffer, or the next value in a stream would be read from the wrong
// place.
TEST(PropertyBinary, EverySingletonReadsBackAsItself)
{
  for (const t_Property* p : gPropertyTable) {
    Reader r(encode([&](oBinstream& os) { os << p; }));
    const t_Property* back = nullptr;
    r.in() >> back;
    EXPECT_EQ(back, p) << *p;
    EXPECT_EQ(r.left(), 0);
  }
}

// The cases are the three unassigned numbers 21 to 23, a negative one, and 193, one past p_Bh at
// 192. The message is compared whole, including its location prefix and the two line ends.
TEST(PropertyBinary, NumbersThatNameNoClassThrowAndLeaveThePointer)
{
  const struct {
    const char* bytes;
    const char* message;
  } cases[] = {
      {"00 00 00 15", "lib/PropertyTypeImp:808: Invalid binary property number 21\n\n"},
      {"00 00 00 16", "lib/PropertyTypeImp:808: Invalid binary property number 22\n\n"},
      {"00 00 00 17", "lib/PropertyTypeImp:808: Invalid binary property number 23\n\n"},
      {"FF FF FF FF", "lib/PropertyTypeImp:808: Invalid binary property number -1\n\n"},
      {"00 00 00 C1", "lib/PropertyTypeImp:808: Invalid binary property number 193\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    Reader r(unhex(c.bytes));
    // Starts at a known property so that the check after the exception can tell an untouched
    // pointer from one that was reset.
    const t_Property* p = p_cis;
    try {
      r.in() >> p;
      ADD_FAILURE() << "no exception";
    } catch (const CIntLibException& e) {
      EXPECT_EQ(errorText(e), c.message);
    }
    EXPECT_EQ(p, p_cis);
    EXPECT_EQ(r.left(), 0) << "the four bytes are consumed";
  }
}

// A misc property is the number 1, a two-byte length and the characters without a terminator, so
// "ab" takes eight bytes and the empty name six. Reading goes through the registry and returns the
// object already made for that text.
TEST(PropertyBinary, MiscPropertiesCarryTheirName)
{
  const t_Property* ab = getMiscProperty("ab");
  EXPECT_EQ(hex(encode([&](oBinstream& os) { os << ab; })), "00 00 00 01 00 02 61 62");
  const t_Property* empty = getMiscProperty("");
  EXPECT_EQ(hex(encode([&](oBinstream& os) { os << empty; })), "00 00 00 01 00 00");

  const struct {
    const char* bytes;
    const t_Property* expected;
  } reads[] = {{"00 00 00 01 00 02 61 62", ab}, {"00 00 00 01 00 00", empty}};
  for (const auto& c : reads) {
    Reader r(unhex(c.bytes));
    const t_Property* p = nullptr;
    r.in() >> p;
    EXPECT_EQ(p, c.expected) << c.bytes;
  }

  // Under number 1 a catalogue name still makes a misc property.
  Reader r(unhex("00 00 00 01 00 03 63 69 73"));
  const t_Property* cis = nullptr;
  r.in() >> cis;
  ASSERT_NE(cis, nullptr);
  // The type number decides the kind, not the name: number 1 with the text "cis" must not be
  // turned into the fixed p_cis.
  EXPECT_NE(cis, p_cis);
  EXPECT_TRUE(cis->is_Misc());
  EXPECT_STREQ(*cis, "cis");
  EXPECT_EQ(cis, getMiscProperty("cis"));
}

// The first input ends inside the type number; the second promises five characters and holds two.
// Unlike an invalid number, neither throws: the caller has to test the stream, and the pointer
// keeps its old value.
TEST(PropertyBinary, ATruncatedPropertyFailsTheStreamWithoutAResult)
{
  for (const char* bytes : {"00 00", "00 00 00 01 00 05 61 62"}) {
    Reader r(unhex(bytes));
    const t_Property* p = p_syn;
    r.in() >> p;
    EXPECT_TRUE(r.in().fail()) << bytes;
    EXPECT_EQ(p, p_syn) << bytes;
  }
}

// Lookup is by exact text, including case and the prime sign. An unknown name is not an error: it
// creates a misc property, and asking again returns the same object, so a mistyped name shows only
// through is_Misc().
TEST(PropertyRegistry, LookupByName)
{
  for (const t_Property* p : gPropertyTable)
    EXPECT_EQ(getProperty(*p), p) << *p;
  EXPECT_EQ(getProperty("any"), p_any);
  EXPECT_EQ(getProperty("C3'_endo"), p_C3p_endo);
  EXPECT_EQ(getProperty("DIR_5'"), p_DIR_5p);

  // Near misses and the missing "107" become misc properties, one per text.
  for (const char* near : {"c3'_endo", "C3_endo", "107", "w", "Cis"}) {
    const t_Property* p = getProperty(near);
    EXPECT_TRUE(p->is_Misc()) << near;
    EXPECT_STREQ(*p, near);
    EXPECT_EQ(getProperty(near), p) << near;
    EXPECT_EQ(getMiscProperty(near), p) << near;
  }
  EXPECT_NE(getProperty("c3'_endo"), getProperty("C3_endo"));

  // A misc property of a catalogue name does not hide the fixed one.
  const t_Property* misc = getMiscProperty("trans");
  EXPECT_NE(misc, p_trans);
  EXPECT_TRUE(misc->is_Misc());
  EXPECT_EQ(getProperty("trans"), p_trans);
}

// Changes the caller's buffer after the call. The property must still read "file-1.pdb" and be
// found under that text, while the altered buffer, now "file-2.pdb", names a different object.
TEST(PropertyRegistry, MiscNamesAreCopied)
{
  char name[] = "file-1.pdb";
  const t_Property* p = getMiscProperty(name);
  name[5] = '2';
  EXPECT_STREQ(*p, "file-1.pdb");
  EXPECT_EQ(getMiscProperty("file-1.pdb"), p);
  EXPECT_NE(getMiscProperty(name), p);
}

// The relation holds between a class and itself or its ancestors, and only upwards: p_wobble is a
// p_XXVIII but not the reverse. It compares classes, not objects, so two different misc properties
// are each other's kind. Similar names prove nothing: p_non_adjacent is not a p_adjacent.
TEST(PropertyKinds, IsFollowsTheLattice)
{
  const t_Property* m1 = getMiscProperty("kind misc 1");
  const t_Property* m2 = getMiscProperty("kind misc 2");
  const struct {
    const t_Property* a;
    const t_Property* b;
    bool is;
  } cases[] = {
      {p_wobblet, p_wobble, true},
      {p_wobblet, p_XXVIII, true},
      {p_wobblet, p_saenger, true},
      {p_wobblet, p_pairing, true},
      {p_wobblet, p_any, true},
      {p_wobblet, p_wobblet, true},
      {p_wobble, p_XXVIII, true},
      {p_XXVIII, p_wobble, false},
      {p_wobblet, p_one_hbond, false},
      {p_cis, p_trans, false},
      {p_connect, p_adjacent, true},
      {p_non_adjacent, p_adjacent, false},
      {p_nostack, p_stack, false},
      {p_reverse, p_stack, true},
      {p_stack, p_reverse, false},
      {p_Ww, p_W, true},
      {p_C8, p_H, true},
      {p_W, p_Ww, false},
      {p_any, p_any, true},
      {p_any, p_cis, false},
      {p_29, p_one_hbond, true},
      {m1, m2, true},
      {m2, m1, true},
      {m1, p_any, true},
      {p_any, m1, false},
      {m1, p_cis, false},
      {p_cis, m1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.a->is(c.b), c.is) << *c.a << " is " << *c.b;
}

TEST(PropertyKinds, PredicatesAnswerForTheClassAndItsAncestors)
{
  const t_Property* w = p_wobblet;
  EXPECT_TRUE(w->is_wobblet() && w->is_wobble() && w->is_XXVIII() && w->is_saenger() &&
              w->is_pairing() && w->is_any());
  EXPECT_FALSE(w->is_one_hbond() || w->is_wc() || w->is_wct() || w->is_Misc() || w->is_XXVII() ||
               w->is_cis());

  // The root is of no fixed class, and each predicate is true on exactly its class and the
  // classes below it: count how many singletons answer true.
  EXPECT_TRUE(p_any->is_any());
  // Counting over the whole table catches a predicate that is true too often as well as one that
  // is never true. is_wobble gives 2, for p_wobble and p_wobblet; is_any gives all 189; is_Misc
  // gives 0 because the table holds no misc object.
  const struct {
    bool (t_Property::*predicate)() const;
    unsigned count;
  } counts[] = {{&t_Property::is_any, 189},       {&t_Property::is_Misc, 0},
                {&t_Property::is_pairing, 145},   {&t_Property::is_saenger, 31},
                {&t_Property::is_one_hbond, 109}, {&t_Property::is_wobble, 2},
                {&t_Property::is_W, 4},           {&t_Property::is_Ws, 1},
                {&t_Property::is_Ww, 1},          {&t_Property::is_stack, 2}};
  for (const auto& c : counts) {
    unsigned n = 0;
    for (const t_Property* p : gPropertyTable)
      n += (p->*c.predicate)();
    EXPECT_EQ(n, c.count);
  }
  // In contrast to `is`, describe does not look upwards: asked about p_any it is true for p_any
  // alone, though every property is a p_any. A null argument is allowed and gives false.
  for (const t_Property* p : gPropertyTable) {
    EXPECT_FALSE(p->describe(nullptr)) << *p;
    EXPECT_EQ(p->describe(p_any), p == p_any) << *p;
  }
  EXPECT_TRUE(getMiscProperty("pred misc")->is_Misc());
  EXPECT_FALSE(getMiscProperty("pred misc")->is_cis());
}

// The names are chosen so that alphabetical order would reverse the order of creation. They must
// not be used by another test, because an earlier request would already have fixed their serials.
TEST(PropertySets, OrderBySerialNumberNotAddress)
{
  // Misc properties follow every fixed class, in the order they were made.
  const t_Property* first = getMiscProperty("serial zz first");
  const t_Property* second = getMiscProperty("serial aa second");
  EXPECT_GE(first->getSerial(), unsigned(po_count));
  EXPECT_LT(first->getSerial(), second->getSerial());

  // p_syn is given twice and comes out once. A set ordered by address could iterate differently
  // from run to run, and so could any output written from it.
  PropertySet set{second, p_Bh, first, p_syn, p_any, p_cis, p_syn};
  std::ostringstream os;
  for (const t_Property* p : set)
    os << p << ';';
  EXPECT_EQ(os.str(), "any;cis;syn;Bh;serial zz first;serial aa second;");
}

// Both a property and a pointer to one print the bare name, as the last item shows; the pointer
// does not print as an address.
TEST(PropertyText, NameOnly)
{
  std::ostringstream os;
  os << *p_DIR_5p << '|' << *p_C1p_endo << '|' << *getMiscProperty("1abc.pdb") << '|' << p_any;
  EXPECT_EQ(os.str(), "DIR_5'|C1'_endo|1abc.pdb|any");
}

TEST(PropertyText, VersionBanner)
{
  // The banner goes to standard output and not to a stream passed in, so it has to be captured
  // around the call. Reading the captured text also ends the capture.
  testing::internal::CaptureStdout();
  Nexus_version();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "nexus 1.2\n");
}

// The singletons must survive a repeated start-up at the same addresses, because pointers to them
// are held and compared throughout. A call that built them anew would break each comparison with a
// pointer taken earlier.
TEST(PropertyStartUp, ASecondCallChangesNothing)
{
  const t_Property* cis = p_cis;
  NexusInit();
  EXPECT_EQ(p_cis, cis);
  EXPECT_EQ(getProperty("cis"), cis);
}

} // namespace
