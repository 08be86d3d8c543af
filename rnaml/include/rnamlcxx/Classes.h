// The element classes of namespace rnaml: one class per record kind of the catalogue
// (kinds.def), the marshaller and unmarshaller settings excepted, made from the catalogue.
//
// Every class K derives from rnaml::Object and has a default constructor (a new record of
// kind K; rnaml::Rnaml takes a version instead, "1.1" for null), a deep copy constructor,
// a destructor and operator=. Its single children F have
//   F-class* getF() const    a new attached wrapper of the child record (pack), owned by
//                            the caller, every call a new one; null without the child
//   void setF(F-class* w)    moves w's record into the held record, replacing (and
//                            freeing) the child held before, and deletes w. A record of a
//                            kind the field refuses is freed with w, the field left empty.
//                            w must own its record: an attached w is refused and left with
//                            the caller, nothing changed. Null clears the child.
// A kind with a list (20 of them) also has its scalar fields (getF() const / setF(v): texts
// as const char*, kept as copies, null clearing; ints, chars and flags as int, char, bool),
// clone() (a new heap copy) and a mirror of the list: one wrapper per record of the list,
// in list order (ints for NumberingTable). Its adder addS(e) appends e to the mirror and
// e's record to the record's list; the object then owns e. A null e does nothing; an e whose
// record the list refuses (or that holds none) is deleted with its record, so mirror and
// list stay equal; an attached e is left with the caller. The mirror getter returns the
// vector itself; changing it changes no record.
#ifndef RNAMLCXX_CLASSES_H
#define RNAMLCXX_CLASSES_H

#include "rnamlcxx/Object.h"

#include <vector>

// Macro bodies without statement ends: clang-format would join their lines.
// clang-format off

// ------------------------------------------------------------ preprocessor helpers
// A probe macro that is defined expands to "~, value," and so moves `value` into the second
// place of RNAMLCXX_SECOND; an undefined one stays a single token and the default wins.
#define RNAMLCXX_CAT_(a, b) a##b
#define RNAMLCXX_CAT(a, b) RNAMLCXX_CAT_(a, b)
#define RNAMLCXX_SECOND_(a, b, ...) b
#define RNAMLCXX_SECOND(...) RNAMLCXX_SECOND_(__VA_ARGS__)

#define RNAMLCXX_NO_S(K, F, T, X, N)
#define RNAMLCXX_NO_C(K, F, A, X)
#define RNAMLCXX_NO_L(K, P, S, A, X)
#define RNAMLCXX_SKIP(N, K, E)

// 1 for a kind whose fields hold a list, else 0.
#define RNAMLCXX_LIST_PROBE(K, P, S, A, X) ~, 1,
#define RNAMLCXX_HAS_LIST(K)                                                                       \
  RNAMLCXX_SECOND(RNAML_FIELDS_##K(RNAMLCXX_NO_S, RNAMLCXX_NO_C, RNAMLCXX_LIST_PROBE) ~, 0, ~)
// 1 for the document root.
#define RNAMLCXX_ROOT_PROBE_Rnaml ~, 1,
#define RNAMLCXX_IS_ROOT(K) RNAMLCXX_SECOND(RNAMLCXX_ROOT_PROBE_##K ~, 0, ~)
// The name of a mirror: the list's plural, except that the children of a seq-annotation,
// read from the record as rnamlgetSeqAnnotationChild, are getChildren as everywhere else.
#define RNAMLCXX_PLURAL_SeqAnnotation_Child ~, Children,
#define RNAMLCXX_PLURAL(K, P) RNAMLCXX_SECOND(RNAMLCXX_PLURAL_##K##_##P ~, P, ~)
#define RNAMLCXX_MIRROR(K, P) RNAMLCXX_CAT(m, RNAMLCXX_PLURAL(K, P))
#define RNAMLCXX_GETTER(K, P) RNAMLCXX_CAT(get, RNAMLCXX_PLURAL(K, P))

// The class of a child, and the element type of a mirror.
#define RNAMLCXX_CHILD_One(k) k
#define RNAMLCXX_CHILD_Two(a, b) Object
#define RNAMLCXX_CHILD_AnyRecord Object
#define RNAMLCXX_ELEM_One(k) k*
#define RNAMLCXX_ELEM_AnyRecord Object*
#define RNAMLCXX_ELEM_Anything Object*
#define RNAMLCXX_ELEM_IntValues int

// The C++ type of a scalar field.
#define RNAMLCXX_TYPE_Int int
#define RNAMLCXX_TYPE_Count int
#define RNAMLCXX_TYPE_Bool bool
#define RNAMLCXX_TYPE_Char char
#define RNAMLCXX_TYPE_Float float
#define RNAMLCXX_TYPE_Huge float
#define RNAMLCXX_TYPE_Text const char*
#define RNAMLCXX_TYPE_Static const char*

// ------------------------------------------------------------ declarations
#define RNAMLCXX_DECL_SCALAR(K, F, T, X, N)                                                        \
  RNAMLCXX_TYPE_##T get##F() const;                                                                \
  void set##F(RNAMLCXX_TYPE_##T value);
#define RNAMLCXX_DECL_CHILD(K, F, A, X)                                                            \
  RNAMLCXX_CHILD_##A* get##F() const;                                                              \
  void set##F(RNAMLCXX_CHILD_##A* child);
#define RNAMLCXX_DECL_LIST(K, P, S, A, X)                                                          \
  void add##S(RNAMLCXX_ELEM_##A element);                                                          \
  std::vector<RNAMLCXX_ELEM_##A>& RNAMLCXX_GETTER(K, P)();                                         \
  const std::vector<RNAMLCXX_ELEM_##A>& RNAMLCXX_GETTER(K, P)() const;
#define RNAMLCXX_DECL_MIRROR(K, P, S, A, X) std::vector<RNAMLCXX_ELEM_##A> RNAMLCXX_MIRROR(K, P);

#define RNAMLCXX_CTOR_0(K) K();
#define RNAMLCXX_CTOR_1(K)                                                                         \
  /* A new root record of that version ("1.1" for null). */                                        \
  explicit K(const char* version = nullptr);                                                       \
  /* A new XML document (prolog and root element), the caller's; null on failure. */               \
  dtdkitOBJECT* toXMLDocument() const;

#define RNAMLCXX_CLASS_0(K)                                                                        \
  class K : public Object {                                                                        \
  public:                                                                                          \
    K();                                                                                           \
    K(const K& other) = default;                                                                   \
    ~K() override = default;                                                                       \
    K& operator=(const K& other) = default;                                                        \
    RNAML_FIELDS_##K(RNAMLCXX_NO_S, RNAMLCXX_DECL_CHILD, RNAMLCXX_NO_L)                            \
  };

#define RNAMLCXX_CLASS_1(K)                                                                        \
  class K : public Object {                                                                        \
  public:                                                                                          \
    RNAMLCXX_CAT(RNAMLCXX_CTOR_, RNAMLCXX_IS_ROOT(K))(K)                                           \
    K(const K& other);                                                                             \
    ~K() override;                                                                                 \
    K& operator=(const K& other);                                                                  \
    void setCStructure(rnamlOBJECT* record) override;                                              \
    K* clone() const;                                                                              \
    RNAML_FIELDS_##K(RNAMLCXX_DECL_SCALAR, RNAMLCXX_DECL_CHILD, RNAMLCXX_DECL_LIST)                \
                                                                                                   \
  private:                                                                                         \
    RNAML_FIELDS_##K(RNAMLCXX_NO_S, RNAMLCXX_NO_C, RNAMLCXX_DECL_MIRROR)                           \
  };

// clang-format on

#define RNAMLCXX_FORWARD(N, K, E) class K;
#define RNAMLCXX_CLASS(N, K, E) RNAMLCXX_CAT(RNAMLCXX_CLASS_, RNAMLCXX_HAS_LIST(K))(K)

namespace rnaml {

RNAML_ELEMENT_KINDS(RNAMLCXX_FORWARD, RNAMLCXX_SKIP)
RNAML_ELEMENT_KINDS(RNAMLCXX_CLASS, RNAMLCXX_SKIP)

} // namespace rnaml

#endif
