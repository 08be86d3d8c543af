// The element classes, made from the catalogue, and the factory that wraps any record in
// an object of its own class.
#include "rnamlcxx/Classes.h"

#include "Links.h"

namespace rnaml {

using detail::Links;

// A flag is stored as 1 or 0 and read as whether it is non-zero.
#define RNAMLCXX_GET_Bool(v) ((v) != 0)
#define RNAMLCXX_PUT_Bool(v) ((v) ? 1 : 0)
// Identity conversion: the value passes through unchanged, so a text getter hands back the very
// pointer the C getter returned.
#define RNAMLCXX_GET_Int(v) v
#define RNAMLCXX_PUT_Int(v) v
// The remaining types borrow the Int pair by name alone. RNAMLCXX_GET_Count takes no parameters,
// so RNAMLCXX_GET_Count(x) first becomes RNAMLCXX_GET_Int(x) and is then scanned again, giving x.
// A new field type needs a GET and a PUT name here, because the accessor macros paste the type's
// name onto both prefixes.
#define RNAMLCXX_GET_Count RNAMLCXX_GET_Int
#define RNAMLCXX_PUT_Count RNAMLCXX_PUT_Int
#define RNAMLCXX_GET_Char RNAMLCXX_GET_Int
#define RNAMLCXX_PUT_Char RNAMLCXX_PUT_Int
#define RNAMLCXX_GET_Float RNAMLCXX_GET_Int
#define RNAMLCXX_PUT_Float RNAMLCXX_PUT_Int
#define RNAMLCXX_GET_Huge RNAMLCXX_GET_Int
#define RNAMLCXX_PUT_Huge RNAMLCXX_PUT_Int
#define RNAMLCXX_GET_Text RNAMLCXX_GET_Int
#define RNAMLCXX_PUT_Text RNAMLCXX_PUT_Int
#define RNAMLCXX_GET_Static RNAMLCXX_GET_Int
#define RNAMLCXX_PUT_Static RNAMLCXX_PUT_Int

// Getter and setter of a plain field, both forwarding to C functions whose names are pasted from
// the kind and the field: K as PcData and F as Value give rnamlsetPcDataValue. The object keeps no
// copy of the value, so a change made through the C functions shows at the next get. X and N are
// accepted to fit the catalogue's argument list and are not used.
#define RNAMLCXX_DEF_SCALAR(K, F, T, X, N)                                                         \
  RNAMLCXX_TYPE_##T K::get##F() const                                                              \
  {                                                                                                \
    return RNAMLCXX_GET_##T(rnamlget##K##F(getCStructure()));                                      \
  }                                                                                                \
  void K::set##F(RNAMLCXX_TYPE_##T value)                                                          \
  {                                                                                                \
    rnamlset##K##F(getCStructure(), RNAMLCXX_PUT_##T(value));                                      \
  }
// Accessors of a single child record. The C side deals in records and the class in objects, so
// Links translates both ways: the getter turns the record it finds into the object type chosen by
// A, and the setter passes the C setter along as a function, which lets one routine serve every
// such field.
#define RNAMLCXX_DEF_CHILD(K, F, A, X)                                                             \
  RNAMLCXX_CHILD_##A* K::get##F() const                                                            \
  {                                                                                                \
    return Links::attached<RNAMLCXX_CHILD_##A>(rnamlget##K##F(getCStructure()));                   \
  }                                                                                                \
  void K::set##F(RNAMLCXX_CHILD_##A* child)                                                        \
  {                                                                                                \
    Links::setChild(getCStructure(), child, rnamlset##K##F);                                       \
  }
// Accessors of a list field, which exists twice: as the C record's list and as a vector in the
// object, the mirror. P names the mirror and its getter, S the add method. Additions belong in
// add, which hands Links::add both the mirror and the C function; pushing into the vector returned
// by the non-const getter changes the mirror alone and leaves the C record as it was.
#define RNAMLCXX_DEF_LIST(K, P, S, A, X)                                                           \
  void K::add##S(RNAMLCXX_ELEM_##A element)                                                        \
  {                                                                                                \
    Links::add(RNAMLCXX_MIRROR(K, P), element, getCStructure(), rnamladd##K##S);                   \
  }                                                                                                \
  std::vector<RNAMLCXX_ELEM_##A>& K::RNAMLCXX_GETTER(K, P)()                                       \
  {                                                                                                \
    return RNAMLCXX_MIRROR(K, P);                                                                  \
  }                                                                                                \
  const std::vector<RNAMLCXX_ELEM_##A>& K::RNAMLCXX_GETTER(K, P)() const                           \
  {                                                                                                \
    return RNAMLCXX_MIRROR(K, P);                                                                  \
  }
// Fills one mirror from the C list of the current record, so it must run after the object has
// received that record. For K as NumberingTable and P as Values it reads
// rnamlgetNumberingTableValues. The copy constructor runs it after its base is built, and
// setCStructure after the base has switched records.
#define RNAMLCXX_BUILD(K, P, S, A, X)                                                              \
  Links::build(RNAMLCXX_MIRROR(K, P), rnamlget##K##P(getCStructure()));
// Counterpart of the build step, run while the old record is still in place: before setCStructure
// or an assignment replaces it, and in the destructor's body, which runs before the base class is
// destroyed.
#define RNAMLCXX_RELEASE(K, P, S, A, X) Links::release(RNAMLCXX_MIRROR(K, P));

#define RNAMLCXX_CTORDEF_0(K)                                                                      \
  K::K() : Object(rnamlnew##K()) {}
// Constructor for a root kind, chosen when RNAMLCXX_IS_ROOT gives 1. A null version is stored as
// "1.1"; any other string, even an empty one, is passed on as given. The document conversion is
// defined here too, so other kinds do not get it.
#define RNAMLCXX_CTORDEF_1(K)                                                                      \
  K::K(const char* version) : Object(rnamlnew##K())                                                \
  {                                                                                                \
    rnamlset##K##Version(getCStructure(), version != nullptr ? version : "1.1");                   \
  }                                                                                                \
  dtdkitOBJECT* K::toXMLDocument() const                                                           \
  {                                                                                                \
    return rnamltoXMLDocument(getCStructure());                                                    \
  }

// Kinds without a list have no mirror to build or release, so only the constructor and the child
// accessors are defined here. This variant does not consult RNAMLCXX_IS_ROOT: a root kind gets its
// version constructor only through the list variant.
#define RNAMLCXX_DEFINE_0(K)                                                                       \
  K::K() : Object(rnamlnew##K()) {}                                                                \
  RNAML_FIELDS_##K(RNAMLCXX_NO_S, RNAMLCXX_DEF_CHILD, RNAMLCXX_NO_L)

// clang-format off
#define RNAMLCXX_DEFINE_1(K)                                                                       \
  RNAMLCXX_CAT(RNAMLCXX_CTORDEF_, RNAMLCXX_IS_ROOT(K))(K)                                        \
  K::K(const K& other) : Object(other)                                                             \
  {                                                                                                \
    RNAML_FIELDS_##K(RNAMLCXX_NO_S, RNAMLCXX_NO_C, RNAMLCXX_BUILD)                                 \
  }                                                                                                \
  K::~K()                                                                                          \
  {                                                                                                \
    RNAML_FIELDS_##K(RNAMLCXX_NO_S, RNAMLCXX_NO_C, RNAMLCXX_RELEASE)                               \
  }                                                                                                \
  K& K::operator=(const K& other)                                                                  \
  {                                                                                                \
    if (this != &other) {                                                                          \
      RNAML_FIELDS_##K(RNAMLCXX_NO_S, RNAMLCXX_NO_C, RNAMLCXX_RELEASE)                             \
      Object::operator=(other);                                                                    \
    }                                                                                              \
    return *this;                                                                                  \
  }                                                                                                \
  void K::setCStructure(rnamlOBJECT* record)                                                       \
  {                                                                                                \
    RNAML_FIELDS_##K(RNAMLCXX_NO_S, RNAMLCXX_NO_C, RNAMLCXX_RELEASE)                               \
    Object::setCStructure(record);                                                                 \
    RNAML_FIELDS_##K(RNAMLCXX_NO_S, RNAMLCXX_NO_C, RNAMLCXX_BUILD)                                 \
  }                                                                                                \
  K* K::clone() const                                                                              \
  {                                                                                                \
    return new K(*this);                                                                           \
  }                                                                                                \
  RNAML_FIELDS_##K(RNAMLCXX_DEF_SCALAR, RNAMLCXX_DEF_CHILD, RNAMLCXX_DEF_LIST)

// clang-format on

#define RNAMLCXX_DEFINE(N, K, E) RNAMLCXX_CAT(RNAMLCXX_DEFINE_, RNAMLCXX_HAS_LIST(K))(K)
// Expands the definitions for the catalogue's element kinds, with RNAMLCXX_HAS_LIST picking the
// variant. The switch in pack splits the catalogue the same way, so a kind defined here also has
// its case there.
RNAML_ELEMENT_KINDS(RNAMLCXX_DEFINE, RNAMLCXX_SKIP)

Object* Object::pack(rnamlOBJECT* record)
{
  // Null in, null out, without an error report: an absent record is an ordinary input, unlike one
  // of an unsuitable kind.
  if (record == nullptr)
    return nullptr;
  Object* object = nullptr;
  if (rnamlisObject(record)) {
    switch (record->kind) {
// The new object starts with a C record of its own, made by its constructor and replaced below.
// The root class fits this form too, as its version parameter can be left out.
#define RNAMLCXX_NEW(N, K, E)                                                                      \
  case N:                                                                                          \
    object = new K;                                                                                \
    break;
      RNAML_ELEMENT_KINDS(RNAMLCXX_NEW, RNAMLCXX_SKIP)
#undef RNAMLCXX_NEW
    default:
      break;
    }
  }
  // Reached both when the record fails the rnamlisObject test and when its kind has no case. The
  // record is not freed here, so it stays with the caller.
  if (object == nullptr) {
    dtdkitinternalError("Invalid Object", "librnamlc++/Object", 376);
    return nullptr;
  }
  // Fetched before the switch, since afterwards getCStructure would return the caller's record and
  // the constructor's own would be lost.
  rnamlOBJECT* fresh = object->getCStructure();
  // This call goes through an Object pointer, so setCStructure has to be virtual for the class's
  // own version to run and fill the list mirrors from the record.
  object->setCStructure(record);
  // Freed only now that the object no longer refers to it; freeing it earlier would leave
  // setCStructure working on a dead record.
  rnamldelete(fresh);
  return object;
}

} // namespace rnaml
