// Inside the record library: the record layouts, the field descriptors that drive the
// generic operations, and the macros that define each kind's family of functions.
#ifndef RNAML_LIBRNAML_RECORD_H
#define RNAML_LIBRNAML_RECORD_H

#include "rnaml/rnaml.h"

#include <float.h>
#include <stddef.h>
#include <string.h>

/* Each kind's record: the head, then its fields in catalogue order. */
#define RNAML_CTYPE_Int int
// These names turn a catalogue type into the C type of its member. Types that share a C type still
// differ in their absent value, so Int and Count are both int but start at -1 and 0.
#define RNAML_CTYPE_Count int
#define RNAML_CTYPE_Bool int
#define RNAML_CTYPE_Char int /* sign-extended, -1 absent */
#define RNAML_CTYPE_Float float
#define RNAML_CTYPE_Huge float
#define RNAML_CTYPE_Text char*
// Points to a shared constant that the record does not own, unlike Text, whose memory is freed
// with the record.
#define RNAML_CTYPE_Static const char*
// The catalogue calls one of three macros for each field: S for a scalar, C for a single child, L
// for a list. Passing another trio over the same catalogue yields the structs here, the descriptor
// rows in object.cpp and the accessors below, so all three must keep the same parameters.
#define RNAML_MEMBER_S(K, F, T, X, N) RNAML_CTYPE_##T F;
#define RNAML_MEMBER_C(K, F, A, X) rnamlOBJECT* F;
#define RNAML_MEMBER_L(K, P, S, A, X) dtdkitOBJECT* P;
// The head must stay the first member: records are passed around as rnamlOBJECT pointers and cast
// back to this struct.
#define RNAML_RECORD_STRUCT(N, K, E)                                                               \
  struct rnaml##K##Record {                                                                        \
    rnamlOBJECT head;                                                                              \
    RNAML_FIELDS_##K(RNAML_MEMBER_S, RNAML_MEMBER_C, RNAML_MEMBER_L)                               \
  };
RNAML_KINDS(RNAML_RECORD_STRUCT)
#undef RNAML_RECORD_STRUCT

namespace rnamlimpl {

// Tells the generic operations how to treat a slot. The first four are ints, the next two floats;
// ftText is owned memory and ftStatic is not. ftInt and ftChar are absent at -1 and ftHuge at
// FLT_MAX, while the other scalars start at zero or null, apart from ftStatic, which starts as
// "rna". A new value needs a case in the creation, copy, comparison and deletion switches wherever
// their default does not suit it.
enum FieldType {
  ftInt,
  ftCount,
  ftBool,
  ftChar,
  ftFloat,
  ftHuge,
  ftText,
  ftStatic,
  ftChild,
  ftList,
  ftIntList
};
// Says what form a field has in XML. Creation, copying, comparison and deletion take no notice of
// it.
enum XmlForm {
  xfAttr,
  xfAttrId,
  xfAttrCountId,
  xfAttrTrue,
  xfAttrType,
  xfElem,
  xfCoord3,
  xfCoord2,
  xfInCoord,
  xfOwn,
  xfPages,
  xfInPages,
  xfNested,
  xfRequired,
  xfNone
};
/* Which elements a child or list takes. */
enum Accept { acNone, acOne, acTwo, acAnyRecord, acAnything, acInt };

// One row per field, built from the catalogue. Rows are constant and shared by all records of the
// kind, so they describe where a value lies and never hold one.
struct FieldDesc {
  const char* name;
  FieldType type;
  XmlForm xml;
  // Null for children and lists, whose catalogue entries carry no XML name.
  const char* xmlName;
  // Counted in bytes from the start of the whole record, head included, as slot expects.
  size_t offset;
  // Has a meaning for children and lists only; scalars have acNone.
  Accept accept;
  // acOne uses kindA alone and acTwo uses both; a kind that is not used is -1.
  int kindA, kindB;
};

// Ties a kind number to its layout. There is one constant per kind, so descriptors may be compared
// by address.
struct KindDesc {
  int kind;
  const char* name;    /* record name, "Atom" */
  const char* element; /* element name, NULL for PcData and the settings kinds */
  // The number of bytes newRecord allocates, covering the head and the kind's own fields.
  size_t size;
  const FieldDesc* fields;
  int fieldCount;
};

/* The descriptor of a kind number; NULL for 43 and numbers outside 0-73. */
const KindDesc* kindOf(int kind);
/* The descriptor of a live record's kind, NULL for anything else. */
const KindDesc* kindOfRecord(const rnamlOBJECT* record);
/* Whether the element is one the accept rule takes. */
bool accepts(Accept accept, int kindA, int kindB, const rnamlOBJECT* element);

// Gives a reference, so the same call reads and writes. T must be the C type that belongs to
// f.type, such as float for ftHuge, and f must come from the record's own kind; neither is checked
// here.
template <class T> T& slot(rnamlOBJECT* record, const FieldDesc& f)
{
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(record) + f.offset);
}

/* A new record of the kind, absent fields and empty lists; reports as
 * ":librnaml/<kind>:<line>: Out of memory" and gives NULL when memory runs out. */
rnamlOBJECT* newRecord(int kind, int line);
/* The generic operations, without recursion; the kind test is the caller's. */
rnamlOBJECT* cloneRecord(rnamlOBJECT* record);
// Frees owned children and list elements too, so pointers to any record below this one are dead
// afterwards. Null and unrecognised pointers are ignored.
void deleteRecord(rnamlOBJECT* record);
// Compares heads, fields and whole subtrees, with list elements in order.
bool equalRecords(rnamlOBJECT* a, rnamlOBJECT* b);
/* The element tree of a record; `generic` reports "Invalid rnaml structure." for what
 * no element can be made of. */
dtdkitOBJECT* recordToXML(rnamlOBJECT* record, bool generic);

/* Field stores behind the setters and adders; each gives non-zero when it stored. */
int storeText(char** field, const char* text);
// Takes over the child when it returns 1. The previous child is deleted even if the new one is
// refused, unless both are the same record.
int storeChild(rnamlOBJECT* record, rnamlOBJECT** field, rnamlOBJECT* child, Accept accept,
               int kindA, int kindB);
// The list must be one of the record's own; record itself is passed so that it can be refused as
// its own element.
int appendElement(rnamlOBJECT* record, dtdkitOBJECT* list, rnamlOBJECT* element, Accept accept,
                  int kindA, int kindB);
// Overload for lists of ints. It ignores the record and the accept arguments, which are there so
// that one macro can call either version.
int appendElement(rnamlOBJECT* record, dtdkitOBJECT* list, int value, Accept accept, int kindA,
                  int kindB);

/* Appends to a dtdkit list in constant time while nothing else shortens the list: the
 * last cell is remembered (and found again if others appended meanwhile). */
class ListAppender {
public:
  // Does no work on the list, so a null or unsuitable one shows up only when append returns false.
  // The list is not owned and must outlive the appender.
  explicit ListAppender(dtdkitOBJECT* list) : mList(list) {}
  // Stores the pointer as given, without copying what it points to. On false the element was not
  // added and remains the caller's to free.
  bool append(void* element);

private:
  dtdkitOBJECT* mList;
  // Stays null until the first append finds the sentinel. If the cell it names were freed, the
  // next append would follow a dead pointer.
  dtdkitOBJECT* mLast = nullptr;
};

/* The texts of the Molecule type. */
extern const char kTypeRna[];
// Setters store the address of one of these two constants, never the caller's text.
extern const char kTypeDna[];

} // namespace rnamlimpl

// Each rule expands to three values separated by commas, which serve both as the last initialisers
// of a FieldDesc and as the last arguments of storeChild and appendElement. The table and the
// setters thus apply the same rule.
#define RNAML_ACC_One(k) rnamlimpl::acOne, rnamlKind##k, -1
#define RNAML_ACC_Two(a, b) rnamlimpl::acTwo, rnamlKind##a, rnamlKind##b
#define RNAML_ACC_AnyRecord rnamlimpl::acAnyRecord, -1, -1
#define RNAML_ACC_Anything rnamlimpl::acAnything, -1, -1
#define RNAML_ACC_IntValues rnamlimpl::acInt, -1, -1

// A bare cast with no test of its own. Use it only after the matching rnamlis function has
// accepted the pointer.
#define RNAML_REC(K, r) (reinterpret_cast<rnaml##K##Record*>(r))

/* ------------------------------------------------------------ definitions per kind */

#define RNAML_DEF_INTLIKE(K, F, ABSENT)                                                            \
  int rnamlget##K##F(rnamlOBJECT* r)                                                               \
  {                                                                                                \
    return rnamlis##K(r) ? RNAML_REC(K, r)->F : ABSENT;                                            \
  }                                                                                                \
  int rnamlset##K##F(rnamlOBJECT* r, int v)                                                        \
  {                                                                                                \
    if (!rnamlis##K(r))                                                                            \
      return 0;                                                                                    \
    RNAML_REC(K, r)->F = v;                                                                        \
    return 1;                                                                                      \
  }
// A getter gives the absent value for a record of the wrong kind as well, so -1 does not tell an
// unset field from a wrong record. The setter's result does, being 0 only for the latter.
#define RNAML_DEF_Int(K, F) RNAML_DEF_INTLIKE(K, F, -1)
// Zero is both the starting value and a value that can be set, so the two cannot be told apart.
#define RNAML_DEF_Count(K, F) RNAML_DEF_INTLIKE(K, F, 0)
#define RNAML_DEF_Bool(K, F) RNAML_DEF_INTLIKE(K, F, 0)
// The char is kept as an int after sign extension: 'A' is stored as 65 in ASCII, and the byte 0xFF
// as -1, the same as absent. The getter returns a char, so where char is unsigned an absent value
// reads as 255, not -1.
#define RNAML_DEF_Char(K, F)                                                                       \
  char rnamlget##K##F(rnamlOBJECT* r)                                                              \
  {                                                                                                \
    return static_cast<char>(rnamlis##K(r) ? RNAML_REC(K, r)->F : -1);                             \
  }                                                                                                \
  int rnamlset##K##F(rnamlOBJECT* r, char v)                                                       \
  {                                                                                                \
    if (!rnamlis##K(r))                                                                            \
      return 0;                                                                                    \
    RNAML_REC(K, r)->F = static_cast<signed char>(v);                                              \
    return 1;                                                                                      \
  }
// Values are stored as they come, NaN included, which the comparison allows for.
#define RNAML_DEF_FLOATLIKE(K, F, ABSENT)                                                          \
  float rnamlget##K##F(rnamlOBJECT* r)                                                             \
  {                                                                                                \
    return rnamlis##K(r) ? RNAML_REC(K, r)->F : ABSENT;                                            \
  }                                                                                                \
  int rnamlset##K##F(rnamlOBJECT* r, float v)                                                      \
  {                                                                                                \
    if (!rnamlis##K(r))                                                                            \
      return 0;                                                                                    \
    RNAML_REC(K, r)->F = v;                                                                        \
    return 1;                                                                                      \
  }
#define RNAML_DEF_Float(K, F) RNAML_DEF_FLOATLIKE(K, F, 0.0f)
// FLT_MAX stands for absent, which leaves 0.0 free as a real value. Test for it before doing
// arithmetic with the result.
#define RNAML_DEF_Huge(K, F) RNAML_DEF_FLOATLIKE(K, F, FLT_MAX)
// The getter returns the record's own text, which the next set or a delete frees. The setter keeps
// a copy, so the caller's buffer may go at once; null clears the field.
#define RNAML_DEF_Text(K, F)                                                                       \
  char* rnamlget##K##F(rnamlOBJECT* r)                                                             \
  {                                                                                                \
    return rnamlis##K(r) ? RNAML_REC(K, r)->F : nullptr;                                           \
  }                                                                                                \
  int rnamlset##K##F(rnamlOBJECT* r, const char* text)                                             \
  {                                                                                                \
    return rnamlis##K(r) ? rnamlimpl::storeText(&RNAML_REC(K, r)->F, text) : 0;                    \
  }
/* Only the Molecule type is static: "dna" for the text dna, "rna" for anything else. */
#define RNAML_DEF_Static(K, F)                                                                     \
  const char* rnamlget##K##F(rnamlOBJECT* r)                                                       \
  {                                                                                                \
    return rnamlis##K(r) ? RNAML_REC(K, r)->F : nullptr;                                           \
  }                                                                                                \
  int rnamlset##K##F(rnamlOBJECT* r, const char* text)                                             \
  {                                                                                                \
    if (!rnamlis##K(r))                                                                            \
      return 0;                                                                                    \
    RNAML_REC(K, r)->F = text != nullptr && strcmp(text, rnamlimpl::kTypeDna) == 0                 \
                             ? rnamlimpl::kTypeDna                                                 \
                             : rnamlimpl::kTypeRna;                                                \
    return 1;                                                                                      \
  }

// Only the type matters for the accessors; the XML form and name are dropped here.
#define RNAML_DEF_S(K, F, T, X, N) RNAML_DEF_##T(K, F)
// The getter lends the child and the record goes on owning it. After a set that returns 1 the
// caller must not delete the child separately.
#define RNAML_DEF_C(K, F, A, X)                                                                    \
  rnamlOBJECT* rnamlget##K##F(rnamlOBJECT* r)                                                      \
  {                                                                                                \
    return rnamlis##K(r) ? RNAML_REC(K, r)->F : nullptr;                                           \
  }                                                                                                \
  int rnamlset##K##F(rnamlOBJECT* r, rnamlOBJECT* child)                                           \
  {                                                                                                \
    return rnamlis##K(r) ? rnamlimpl::storeChild(r, &RNAML_REC(K, r)->F, child, RNAML_ACC_##A)     \
                         : 0;                                                                      \
  }
// P names the list and S a single element in the function names. RNAML_ADDARG_ picks the type of
// the parameter from the accept rule, and that type selects the appendElement overload. The getter
// gives the live list, so changes made to it change the record.
#define RNAML_DEF_L(K, P, S, A, X)                                                                 \
  dtdkitOBJECT* rnamlget##K##P(rnamlOBJECT* r)                                                     \
  {                                                                                                \
    return rnamlis##K(r) ? RNAML_REC(K, r)->P : nullptr;                                           \
  }                                                                                                \
  int rnamladd##K##S(rnamlOBJECT* r, RNAML_ADDARG_##A element)                                     \
  {                                                                                                \
    return rnamlis##K(r) ? rnamlimpl::appendElement(r, RNAML_REC(K, r)->P, element, RNAML_ACC_##A) \
                         : 0;                                                                      \
  }

/* new, clone, delete, is and equals of a kind. */
#define RNAML_DEFINE_NEW(K)                                                                        \
  rnamlOBJECT* rnamlnew##K(void)                                                                   \
  {                                                                                                \
    return rnamlimpl::newRecord(rnamlKind##K, __LINE__);                                           \
  }
// The rnamlis test guards the rest: a null, unmarked or differently typed record gives null or 0
// before its fields are read. Equality first compares addresses, so two nulls are equal. These are
// separate from new and toXML so that a settings kind can have them alone.
#define RNAML_DEFINE_RECORD_OPS(K)                                                                 \
  int rnamlis##K(rnamlOBJECT* r)                                                                   \
  {                                                                                                \
    return r != nullptr && r->marker == RNAML_MARKER && r->kind == rnamlKind##K;                   \
  }                                                                                                \
  rnamlOBJECT* rnamlclone##K(rnamlOBJECT* r)                                                       \
  {                                                                                                \
    return rnamlis##K(r) ? rnamlimpl::cloneRecord(r) : nullptr;                                    \
  }                                                                                                \
  int rnamldelete##K(rnamlOBJECT* r)                                                               \
  {                                                                                                \
    if (!rnamlis##K(r))                                                                            \
      return 0;                                                                                    \
    rnamlimpl::deleteRecord(r);                                                                    \
    return 1;                                                                                      \
  }                                                                                                \
  int rnamlequals##K(rnamlOBJECT* a, rnamlOBJECT* b)                                               \
  {                                                                                                \
    return a == b || (rnamlis##K(a) && rnamlis##K(b) && rnamlimpl::equalRecords(a, b));            \
  }
// Passes false for generic, so this route does not ask for the structure report.
#define RNAML_DEFINE_TOXML(K)                                                                      \
  dtdkitOBJECT* rnamltoXML##K(rnamlOBJECT* r)                                                      \
  {                                                                                                \
    return rnamlis##K(r) ? rnamlimpl::recordToXML(r, false) : nullptr;                             \
  }

/* The whole family of a kind that stands for an element (or for character data). */
#define RNAML_DEFINE_KIND(K)                                                                       \
  extern "C" {                                                                                     \
  RNAML_DEFINE_NEW(K)                                                                              \
  RNAML_DEFINE_RECORD_OPS(K)                                                                       \
  RNAML_DEFINE_TOXML(K)                                                                            \
  RNAML_FIELDS_##K(RNAML_DEF_S, RNAML_DEF_C, RNAML_DEF_L)                                          \
  }

#endif
