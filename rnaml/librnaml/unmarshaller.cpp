// The unmarshaller: its settings record, the reading rules of RNAML documents and the
// parser handlers that build a record tree from them.
#include "rnaml/unmarshaller.h"
#include "record.h"

#include "dtdkit/constraints.h"
#include "dtdkit/parser.h"
#include "dtdkit/validator.h"

#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace rnamlimpl;

namespace {

/* What happens to an element's record beyond attaching it to its parent. */
enum Special {
  spNone,
  spOwnValue, /* takes the pending text as its value */
  spTable,    /* takes one value per token of the pending text */
  spRevision, /* starts by dropping the pending text, ends by keeping it as a PcData */
  spDate,     /* drops the pending text once attached */
  spRoot,     /* the document's root: attached to nothing */
};

constexpr int kEndOfList = -1;

/* One element that makes a record. `record`: the record is made at the start tag and
 * gathers its children; otherwise (text-only elements) it is made at the end tag from
 * the pending text. `common`: its start tag's comment and id attributes are read. The
 * parents are the kinds it may be attached to (the record on top of the stack). */
struct Rule {
  const char* element;
  int kind;
  bool record;
  bool common;
  Special special;
  int parents[9];
};

#define K(k) rnamlKind##k
const Rule kRules[] = {
    {"rnaml", K(Rnaml), true, true, spRoot, {kEndOfList}},
    {"molecule",
     K(Molecule),
     true,
     true,
     spNone,
     {K(Rnaml), K(MoleculeClass), K(ConsensusMolecule), kEndOfList}},
    {"molecule-class", K(MoleculeClass), true, true, spNone, {K(Rnaml), kEndOfList}},
    {"interactions", K(Interactions), true, true, spNone, {K(Rnaml), kEndOfList}},
    {"database-entry", K(DataBaseEntry), true, true, spNone, {K(Rnaml), kEndOfList}},
    {"analysis", K(Analysis), true, true, spNone, {K(Rnaml), kEndOfList}},
    {"reference",
     K(Reference),
     true,
     true,
     spNone,
     {K(Rnaml), K(Analysis), K(Program), kEndOfList}},
    {"revision", K(Revision), true, true, spRevision, {K(Rnaml), kEndOfList}},
    {"identity", K(Identity), true, true, spNone, {K(Molecule), K(MoleculeClass), kEndOfList}},
    {"taxonomy", K(Taxonomy), true, true, spNone, {K(Identity), kEndOfList}},
    {"sequence", K(Sequence), true, true, spNone, {K(Molecule), kEndOfList}},
    {"numbering-system",
     K(NumberingSystem),
     true,
     true,
     spNone,
     {K(Sequence), K(MoleculeClass), kEndOfList}},
    {"numbering-range", K(NumberingRange), true, true, spNone, {K(NumberingSystem), kEndOfList}},
    {"numbering-table", K(NumberingTable), true, true, spTable, {K(NumberingSystem), kEndOfList}},
    {"seq-data", K(SeqData), true, true, spOwnValue, {K(Sequence), K(AliSequence), kEndOfList}},
    {"seq-annotation", K(SeqAnnotation), true, true, spNone, {K(Sequence), kEndOfList}},
    {"modification", K(Modification), true, true, spNone, {K(SeqAnnotation), kEndOfList}},
    {"segment", K(Segment), true, true, spNone, {K(SeqAnnotation), K(SingleStrand), kEndOfList}},
    {"base-id",
     K(BaseId),
     true,
     false,
     spNone,
     {K(Modification), K(BaseConformation), K(BaseId5p), K(BaseId3p), K(SurfaceConstraint),
      K(SsBaseCoord), K(BaseStack), K(DistanceConstraint), kEndOfList}},
    {"molecule-id",
     K(MoleculeId),
     true,
     false,
     spNone,
     {K(MoleculeClass), K(AliSequence), K(BaseId), kEndOfList}},
    {"model-id", K(ModelId), true, false, spNone, {K(BaseId), kEndOfList}},
    {"base-id-5p",
     K(BaseId5p),
     true,
     false,
     spNone,
     {K(Segment), K(BasePair), K(Helix), kEndOfList}},
    {"base-id-3p",
     K(BaseId3p),
     true,
     false,
     spNone,
     {K(BasePair), K(Helix), K(Segment), kEndOfList}},
    {"structure", K(Structure), true, true, spNone, {K(Molecule), kEndOfList}},
    {"model", K(Model), true, true, spNone, {K(Structure), kEndOfList}},
    {"model-info", K(ModelInfo), true, true, spNone, {K(Model), kEndOfList}},
    {"method", K(Method), true, true, spOwnValue, {K(ModelInfo), kEndOfList}},
    {"resolution", K(Resolution), true, true, spOwnValue, {K(ModelInfo), kEndOfList}},
    {"free-energy", K(FreeEnergy), true, true, spOwnValue, {K(ModelInfo), kEndOfList}},
    {"base", K(Base), true, true, spNone, {K(Model), kEndOfList}},
    {"atom", K(Atom), true, true, spNone, {K(Base), kEndOfList}},
    {"str-annotation",
     K(StrAnnotation),
     true,
     true,
     spNone,
     {K(Model), K(Interactions), kEndOfList}},
    {"base-conformation", K(BaseConformation), true, true, spNone, {K(StrAnnotation), kEndOfList}},
    {"base-torsion-angles",
     K(BaseTorsionAngles),
     true,
     true,
     spNone,
     {K(BaseConformation), kEndOfList}},
    {"base-pair", K(BasePair), true, true, spNone, {K(StrAnnotation), K(BaseTriple), kEndOfList}},
    {"base-pair-id", K(BasePairId), true, false, spNone, {K(BaseTriple), kEndOfList}},
    {"base-triple", K(BaseTriple), true, true, spNone, {K(StrAnnotation), kEndOfList}},
    {"base-stack", K(BaseStack), true, true, spNone, {K(StrAnnotation), kEndOfList}},
    {"helix", K(Helix), true, true, spNone, {K(StrAnnotation), kEndOfList}},
    {"pseudoknot", K(Pseudoknot), true, true, spNone, {K(StrAnnotation), kEndOfList}},
    {"single-strand", K(SingleStrand), true, true, spNone, {K(StrAnnotation), kEndOfList}},
    {"distance-constraint",
     K(DistanceConstraint),
     true,
     true,
     spNone,
     {K(StrAnnotation), kEndOfList}},
    {"surface-constraint",
     K(SurfaceConstraint),
     true,
     true,
     spNone,
     {K(StrAnnotation), kEndOfList}},
    {"helix-id", K(HelixId), true, true, spNone, {K(Pseudoknot), kEndOfList}},
    {"secondary-structure-display",
     K(SecondaryStructureDisplay),
     true,
     true,
     spNone,
     {K(Model), kEndOfList}},
    {"ss-base-coord",
     K(SsBaseCoord),
     true,
     true,
     spNone,
     {K(SecondaryStructureDisplay), kEndOfList}},
    {"consensus-molecule",
     K(ConsensusMolecule),
     true,
     true,
     spNone,
     {K(MoleculeClass), kEndOfList}},
    {"alignment", K(Alignment), true, true, spNone, {K(MoleculeClass), kEndOfList}},
    {"alignment-id", K(AlignmentId), true, false, spNone, {K(ConsensusMolecule), kEndOfList}},
    {"ali-sequence", K(AliSequence), true, true, spNone, {K(Alignment), kEndOfList}},
    {"author", K(Author), true, false, spNone, {K(Reference), K(Analysis), kEndOfList}},
    {"person", K(Person), true, false, spNone, {K(Author), kEndOfList}},
    {"program", K(Program), true, false, spNone, {K(Analysis), kEndOfList}},
    {"date", K(Date), true, false, spDate, {K(Reference), K(Analysis), K(Revision), kEndOfList}},
    {"path", K(Path), true, false, spNone, {K(Reference), K(DataBaseEntry), kEndOfList}},
    /* Text-only elements whose value becomes a record of their own. */
    {"end", K(End), false, false, spNone, {K(NumberingRange), kEndOfList}},
    {"length",
     K(Length),
     false,
     false,
     spNone,
     {K(NumberingRange), K(Segment), K(Helix), kEndOfList}},
    {"affiliation", K(Affiliation), false, false, spNone, {K(Person), kEndOfList}},
    {"title", K(Title), false, false, spNone, {K(Reference), kEndOfList}},
    {"journal", K(Journal), false, false, spNone, {K(Reference), kEndOfList}},
    {"pubmed-id", K(PubmedId), false, false, spNone, {K(Reference), kEndOfList}},
    {"book-title", K(BookTitle), false, false, spNone, {K(Reference), kEndOfList}},
    {"editor", K(Editor), false, false, spNone, {K(Reference), kEndOfList}},
    {"volume", K(Volume), false, false, spNone, {K(Reference), kEndOfList}},
    {"issue", K(Issue), false, false, spNone, {K(Reference), kEndOfList}},
    {"pages", K(Pages), false, false, spNone, {K(Reference), kEndOfList}},
    {"url", K(Url), false, false, spNone, {K(Path), kEndOfList}},
    {"file", K(File), false, false, spNone, {K(Path), kEndOfList}},
    {"prog-name", K(ProgName), false, false, spNone, {K(Program), kEndOfList}},
    {"prog-version", K(ProgVersion), false, false, spNone, {K(Program), kEndOfList}},
};
#undef K

/* A leaf element that fills a field of the record on top of the stack: the fields of
 * that name (catalogue: Elem and coordinates), by kind. */
struct FieldRef {
  int kind;
  int field;
};

struct Entry {
  const Rule* rule = nullptr;
  std::vector<FieldRef> fields;
};

/* The element names, built once from the rules and the catalogue. */
const std::unordered_map<std::string_view, Entry>& entries()
{
  static const std::unordered_map<std::string_view, Entry> table = [] {
    std::unordered_map<std::string_view, Entry> t;
    for (const Rule& r : kRules)
      t[r.element].rule = &r;
    for (int kind = 0; kind <= rnamlKindEnd; ++kind) {
      const KindDesc* d = kindOf(kind);
      for (int i = 0; d != nullptr && i < d->fieldCount; ++i) {
        XmlForm x = d->fields[i].xml;
        if (x == xfElem || x == xfCoord3 || x == xfCoord2)
          t[d->fields[i].xmlName].fields.push_back({kind, i});
      }
    }
    return t;
  }();
  return table;
}

const Entry* entryOf(const char* name)
{
  if (name == nullptr)
    return nullptr;
  const auto& table = entries();
  auto it = table.find(name);
  return it != table.end() ? &it->second : nullptr;
}

bool among(int kind, const int* kinds)
{
  for (; *kinds != kEndOfList; ++kinds)
    if (*kinds == kind)
      return true;
  return false;
}

/* An open record and its list, appended to in constant time. */
struct Frame {
  rnamlOBJECT* record;
  ListAppender list;
};

dtdkitOBJECT* listOf(rnamlOBJECT* record)
{
  const KindDesc* d = kindOfRecord(record);
  for (int i = 0; d != nullptr && i < d->fieldCount; ++i)
    if (d->fields[i].type == ftList)
      return slot<dtdkitOBJECT*>(record, d->fields[i]);
  return nullptr;
}

/* The unmarshalling state, one per process like dtdkit's parser. */
struct State {
  std::vector<Frame> stack;
  const char* pending = nullptr; /* points into the parser's tree */
  rnamlOBJECT* root = nullptr;
};
State gState;

void freeStack()
{
  for (Frame& f : gState.stack)
    rnamldelete(f.record);
  gState.stack.clear();
}

void unregister()
{
  dtdkitsetCharDataContentHandler(nullptr);
  dtdkitsetDocumentContentHandler(nullptr, nullptr);
  dtdkitsetElementContentHandler(nullptr, nullptr);
}

bool isAbsent(rnamlOBJECT* r, const FieldDesc& f)
{
  switch (f.type) {
  case ftInt:
  case ftChar:
    return slot<int>(r, f) == -1;
  case ftCount:
  case ftBool:
    return slot<int>(r, f) == 0;
  case ftFloat:
    return slot<float>(r, f) == 0.0f;
  case ftHuge:
    return slot<float>(r, f) == FLT_MAX;
  case ftText:
    return slot<char*>(r, f) == nullptr;
  case ftChild:
    return slot<rnamlOBJECT*>(r, f) == nullptr;
  default:
    return false;
  }
}

/* Exactly `count` finite decimal numbers between blanks, as a PDB coordinate is read (no
 * hexadecimal, infinite or NaN form); false for anything else. */
bool readCoordinates(const char* text, int count, float* v)
{
  const char* p = text;
  for (int k = 0; k < count; ++k) {
    while (isspace((unsigned char)*p)) ++p;
    const char* start = p;
    while (*p != '\0' && !isspace((unsigned char)*p)) ++p;
    std::string number(start, p);
    if (number.empty() || number.find_first_of("xXiInN") != std::string::npos) return false;
    char* end = nullptr;
    v[k] = strtof(number.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v[k])) return false;
  }
  while (isspace((unsigned char)*p)) ++p;
  return *p == '\0';
}

/* Reads the text into the field at `i` (and, for coordinates, the fields after it). A
 * number is stored only when the text holds one; coordinates that are not all there as
 * finite numbers are stored as NaN, which no coordinate is, so that a reader of atoms
 * can refuse them; text fields take the text as it is, and are cleared when there is
 * none. */
bool readField(rnamlOBJECT* r, const KindDesc* d, int i, const char* text)
{
  const FieldDesc& f = d->fields[i];
  if (f.type == ftText)
    return storeText(&slot<char*>(r, f), text) != 0;
  if (text == nullptr && f.xml != xfCoord3 && f.xml != xfCoord2)
    return true;
  if (f.xml == xfCoord3 || f.xml == xfCoord2 || f.xml == xfPages) {
    int count = f.xml == xfCoord3 ? 3 : 2;
    if (f.xml == xfPages) {
      int v[2];
      int n = sscanf(text, " %d , %d ", &v[0], &v[1]);
      for (int k = 0; k < n && k < count; ++k)
        slot<int>(r, d->fields[i + k]) = v[k];
    } else {
      float v[3];
      bool whole = text != nullptr && readCoordinates(text, count, v);
      for (int k = 0; k < count; ++k)
        slot<float>(r, d->fields[i + k]) = whole ? v[k] : NAN;
    }
    return true;
  }
  switch (f.type) {
  case ftInt: {
    int v;
    if (sscanf(text, " %d ", &v) == 1)
      slot<int>(r, f) = v;
    break;
  }
  case ftChar: {
    char c;
    if (sscanf(text, " %c ", &c) == 1)
      slot<int>(r, f) = static_cast<signed char>(c);
    break;
  }
  case ftFloat:
  case ftHuge: {
    float v;
    if (sscanf(text, " %f ", &v) == 1)
      slot<float>(r, f) = v;
    break;
  }
  default:
    break;
  }
  return true;
}

/* A text-only element's record takes the text as its value (its first field). */
bool readOwnValue(rnamlOBJECT* r, const char* text)
{
  return readField(r, kindOfRecord(r), 0, text);
}

void readTable(rnamlOBJECT* table, const char* text)
{
  if (text == nullptr)
    return;
  ListAppender values(rnamlgetNumberingTableValues(table));
  for (const char* p = text; *p != '\0';) {
    p += strspn(p, " \n\t");
    size_t n = strcspn(p, " \n\t");
    int v;
    if (n > 0 && sscanf(p, "%d", &v) == 1)
      values.append(reinterpret_cast<void*>(static_cast<intptr_t>(v)));
    p += n;
  }
}

/* Attaches `child` to the record of `parent`: a field that names the child's kind comes
 * before one that takes any record; a list takes it at its end; of several single
 * fields the first empty one takes it, else the last (which frees what it held). The
 * parent owns the child afterwards in every case (a child it cannot take is freed). */
void attach(Frame& parent, rnamlOBJECT* child)
{
  rnamlOBJECT* p = parent.record;
  const KindDesc* d = kindOfRecord(p);
  for (bool specific : {true, false}) {
    int chosen = -1;
    for (int i = 0; i < d->fieldCount; ++i) {
      const FieldDesc& f = d->fields[i];
      bool names = f.accept == acOne || f.accept == acTwo;
      if ((f.type != ftChild && f.type != ftList) || names != specific ||
          !accepts(f.accept, f.kindA, f.kindB, child))
        continue;
      if (f.type == ftList) {
        if (!parent.list.append(child))
          rnamldelete(child);
        return;
      }
      if (chosen < 0 || !isAbsent(p, d->fields[chosen]))
        chosen = i;
    }
    if (chosen >= 0) {
      const FieldDesc& f = d->fields[chosen];
      storeChild(p, &slot<rnamlOBJECT*>(p, f), child, f.accept, f.kindA, f.kindB);
      return;
    }
  }
  rnamldelete(child);
}

void appendText(Frame& revision, const char* text)
{
  rnamlOBJECT* data = rnamlnewPcData();
  if (data == nullptr || !rnamlsetPcDataValue(data, text) || !revision.list.append(data)) {
    rnamldelete(data);
    throw std::bad_alloc();
  }
}

const char* valueOf(dtdkitOBJECT* map, const char* name)
{
  const char* value = nullptr;
  dtdkitOBJECT* it = dtdkitnewIterator(map);
  while (value == nullptr && dtdkithasNext(it)) {
    dtdkitOBJECT* entry = dtdkitnext(it);
    const char* key = dtdkitgetStringStr(dtdkitgetKey(entry));
    if (key != nullptr && strcmp(key, name) == 0)
      value = dtdkitgetStringStr(dtdkitgetValue(entry));
  }
  dtdkitdelete(it);
  return value;
}

/* The kind's own attributes (catalogue: Attr forms). */
void readAttributes(rnamlOBJECT* r, dtdkitOBJECT* map)
{
  const KindDesc* d = kindOfRecord(r);
  for (int i = 0; i < d->fieldCount; ++i) {
    const FieldDesc& f = d->fields[i];
    const char* value;
    switch (f.xml) {
    case xfAttr:
    case xfAttrId:
      if ((value = valueOf(map, f.xmlName)) != nullptr && !storeText(&slot<char*>(r, f), value))
        throw std::bad_alloc();
      break;
    case xfAttrCountId: {
      int v;
      if ((value = valueOf(map, f.xmlName)) != nullptr && sscanf(value, "%d", &v) == 1)
        slot<int>(r, f) = v;
      break;
    }
    case xfAttrTrue:
      if ((value = valueOf(map, f.xmlName)) != nullptr && strcmp(value, "true") == 0)
        slot<int>(r, f) = 1;
      break;
    case xfAttrType:
      if ((value = valueOf(map, f.xmlName)) != nullptr)
        rnamlsetMoleculeType(r, value);
      break;
    default:
      break;
    }
  }
}

void startElement(const char* name, dtdkitOBJECT* attributes)
{
  const Entry* e = entryOf(name);
  if (e == nullptr || e->rule == nullptr || !e->rule->record)
    return;
  rnamlOBJECT* r = newRecord(e->rule->kind, __LINE__);
  if (r == nullptr)
    throw std::bad_alloc();
  try {
    gState.stack.push_back(Frame{r, ListAppender(listOf(r))});
  } catch (...) {
    rnamldelete(r);
    throw;
  }
  if (e->rule->special == spRevision)
    gState.pending = nullptr;
  dtdkitOBJECT* map = rnamlmapAttributes(attributes);
  if (map == nullptr)
    throw std::bad_alloc();
  try {
    if (e->rule->common)
      rnamladdObjectAttributes(r, map);
    readAttributes(r, map);
  } catch (...) {
    dtdkitdelete(map);
    throw;
  }
  dtdkitdelete(map);
}

/* Ends an element; false when it stands where RNAML puts none. */
bool endElement(const char* name)
{
  const Entry* e = entryOf(name);
  if (e == nullptr)
    return true;
  const char* text = gState.pending;
  if (e->rule != nullptr && e->rule->record) {
    const Rule& rule = *e->rule;
    if (gState.stack.empty())
      return false;
    rnamlOBJECT* r = gState.stack.back().record;
    switch (rule.special) {
    case spOwnValue:
      if (!readOwnValue(r, text))
        throw std::bad_alloc();
      break;
    case spTable:
      readTable(r, text);
      break;
    case spRevision:
      if (text != nullptr)
        appendText(gState.stack.back(), text);
      break;
    default:
      break;
    }
    gState.stack.pop_back();
    if (rule.special == spRoot) {
      /* The root alone: an rnaml element inside another element is misplaced. */
      if (!gState.stack.empty()) {
        rnamldelete(r);
        return false;
      }
      gState.root = r;
      return true;
    }
    if (gState.stack.empty() || !among(gState.stack.back().record->kind, rule.parents)) {
      rnamldelete(r);
      return false;
    }
    attach(gState.stack.back(), r);
    if (rule.special == spDate)
      gState.pending = nullptr;
    return true;
  }
  if (gState.stack.empty())
    return false;
  Frame& top = gState.stack.back();
  gState.pending = nullptr;
  if (e->rule != nullptr) {
    if (!among(top.record->kind, e->rule->parents))
      return false;
    rnamlOBJECT* r = newRecord(e->rule->kind, __LINE__);
    if (r == nullptr || !readOwnValue(r, text)) {
      rnamldelete(r);
      throw std::bad_alloc();
    }
    attach(top, r);
    return true;
  }
  /* A field of the record on top: the first of that name still empty, else the last. */
  const KindDesc* d = kindOfRecord(top.record);
  int chosen = -1;
  for (const FieldRef& ref : e->fields) {
    if (ref.kind != d->kind)
      continue;
    if (chosen < 0 || !isAbsent(top.record, d->fields[chosen]))
      chosen = ref.field;
  }
  if (chosen < 0)
    return false;
  if (!readField(top.record, d, chosen, text))
    throw std::bad_alloc();
  return true;
}

} // namespace

extern "C" {

RNAML_DEFINE_RECORD_OPS(Unmarshaller)

rnamlOBJECT* rnamlnewUnmarshaller(void)
{
  rnamlOBJECT* u = newRecord(rnamlKindUnmarshaller, 60);
  if (u != nullptr) {
    dtdkitUserOptions |= 1 | 2;
    rnamlinit();
  }
  return u;
}

int rnamlsetUnmarshallerValidating(rnamlOBJECT* u, int v)
{
  if (!rnamlisUnmarshaller(u))
    return 0;
  return RNAML_REC(Unmarshaller, u)->Validating = v;
}

void rnamlSetHandlers(void)
{
  dtdkitsetCharDataContentHandler(rnamlCharDatContentHandler);
  dtdkitsetDocumentContentHandler(rnamlStartDocumentContentHandler, rnamlEndDocumentContentHandler);
  dtdkitsetElementContentHandler(rnamlStartElementContentHandler, rnamlEndElementContentHandler);
}

void rnamlStopHandlers(void)
{
  freeStack();
  gState.pending = nullptr;
  unregister();
}

rnamlOBJECT* rnamlgetRoot(void)
{
  return gState.root;
}

void rnamlCharDatContentHandler(const char* text, int, int)
{
  try {
    if (!gState.stack.empty() && rnamlisRevision(gState.stack.back().record))
      appendText(gState.stack.back(), text != nullptr ? text : "");
    else
      gState.pending = text;
  } catch (...) {
    rnamlStopHandlers();
  }
}

void rnamlStartDocumentContentHandler(void)
{
  freeStack(); /* what a broken-off document left */
  gState.pending = nullptr;
}

void rnamlEndDocumentContentHandler(void)
{
  freeStack();
}

void rnamlStartElementContentHandler(const char*, const char*, const char* name,
                                     dtdkitOBJECT* attributes)
{
  try {
    startElement(name, attributes);
  } catch (...) {
    rnamlStopHandlers();
  }
}

void rnamlEndElementContentHandler(const char*, const char*, const char* name)
{
  bool ok;
  try {
    ok = endElement(name);
  } catch (...) {
    ok = false;
  }
  if (!ok)
    rnamlStopHandlers();
}

dtdkitOBJECT* rnamlmapAttributes(dtdkitOBJECT* attributes)
{
  if (attributes == nullptr || attributes->kind != dtdkitKindList)
    return nullptr;
  dtdkitOBJECT* map = dtdkitnewMap();
  if (map == nullptr)
    return nullptr;
  dtdkitOBJECT* it = dtdkitnewIterator(attributes);
  while (dtdkithasNext(it)) {
    dtdkitOBJECT* a = dtdkitnext(it);
    if (a == nullptr || a->kind != dtdkitKindAttribute)
      continue;
    dtdkitOBJECT* value = dtdkitclone(dtdkitgetAttributeValue(a));
    if (value != nullptr)
      dtdkitdelete(dtdkitput(map, dtdkitgetAttributeName(a), value));
  }
  dtdkitdelete(it);
  return map;
}

void rnamladdObjectAttributes(rnamlOBJECT* record, dtdkitOBJECT* map)
{
  if (!rnamlisObject(record))
    return;
  const char* value;
  if ((value = valueOf(map, "comment")) != nullptr)
    rnamlsetObjectComment(record, value);
  if ((value = valueOf(map, "reference-ids")) != nullptr)
    rnamladdObjectReferenceId(record, value);
  if ((value = valueOf(map, "analysis-ids")) != nullptr)
    rnamladdObjectAnalysisId(record, value);
  if ((value = valueOf(map, "database-ids")) != nullptr)
    rnamladdObjectDatabaseId(record, value);
}

rnamlOBJECT* rnamlunmarshallUnmarshallerStream(rnamlOBJECT* u, dtdkitINPUTSTREAM* input)
{
  if (!rnamlisUnmarshaller(u) || !dtdkitisInputStream(input)) {
    errno = EINVAL;
    return nullptr;
  }
  try {
    entries(); /* built before the parse, so that no handler meets a failure to build it */
  } catch (...) {
    return nullptr;
  }
  gState.root = nullptr;
  dtdkitINPUTSTREAM* previous = dtdkitin;
  dtdkitin = input;
  rnamlSetHandlers();
  int result = dtdkitparse();
  unregister();
  dtdkitin = previous;
  /* A document broken off leaves open records, and perhaps a root before trailing
   * garbage: neither is a document read whole. */
  freeStack();
  gState.pending = nullptr;
  rnamlOBJECT* root = gState.root;
  gState.root = nullptr;
  dtdkitOBJECT* tree = dtdkitast;
  dtdkitast = nullptr;
  if (result != 0 || tree == nullptr) {
    dtdkitdelete(tree);
    rnamldelete(root);
    return nullptr;
  }
  if (RNAML_REC(Unmarshaller, u)->Validating)
    dtdkitvalidate(tree);
  dtdkitdelete(tree);
  return root;
}

rnamlOBJECT* rnamlunmarshallUnmarshaller(rnamlOBJECT* u, FILE* file)
{
  if (!rnamlisUnmarshaller(u) || file == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  dtdkitINPUTSTREAM* input = dtdkitnewFileInputStreamFILE(file);
  if (input == nullptr)
    return nullptr;
  rnamlOBJECT* root = rnamlunmarshallUnmarshallerStream(u, input);
  dtdkitdeleteFileInputStream(input);
  return root;
}

} // extern "C"
