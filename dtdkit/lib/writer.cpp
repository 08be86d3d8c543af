// The compact and the indented XML writers, byte for byte as stored documents hold them.
#include "dtdkit/dtdkit.h"

#include "internal.h"

#include <errno.h>
#include <string.h>

namespace {

// Callers pass markup here as it stands. It must not go through printEscaped, which would turn its
// angle brackets and quotes into references.
void put(dtdkitOUTPUTSTREAM* ps, const char* s)
{
  dtdkitprintPrintStreamString(ps, s);
}

// A double quote inside a String record comes out of printEscaped as &#34;, so the text cannot end
// a value quoted with this mark early.
const char kQuote[] = "\"";

// Declared ahead because the helpers below and these two functions call each other down the record
// tree. writeNode gives 0 on every path; prettyNode gives 1 or 0, and its callers use that to
// decide on line breaks.
int writeNode(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* x);
int prettyNode(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* x, int n);

// W of each element of a List, with `separator` between them (NULL: nothing).
void writeItems(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* list, const char* separator)
{
  bool first = true;
  dtdkitForEach(list, [&](dtdkitOBJECT* item) {
    // The separator goes before each item but the first, so none trails: three names with " | "
    // give a | b | c. The test looks at position only, so an item that writes nothing still gets
    // its separator.
    if (!first && separator != nullptr)
      put(ps, separator);
    first = false;
    writeNode(ps, item);
    return true;
  });
}

// Literal values take the quotation mark only when the text holds an apostrophe.
const char* quoteFor(const dtdkitOBJECT* value)
{
  // The test reads the raw text, before escaping. The text it's is therefore written as
  // "it&#39;s", and the text say "hi" as 'say &#34;hi&#34;'.
  return strchr(dtdkitTextOf(value), '\'') != nullptr ? "\"" : "'";
}

void writeQuoted(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* value, const char* quote)
{
  put(ps, quote);
  writeNode(ps, value);
  put(ps, quote);
}

bool contentEmpty(const dtdkitOBJECT* element)
{
  const dtdkitOBJECT* content = element->field[2].record;
  if (!dtdkitIsKind(content, dtdkitKindContent))
    return true;
  // The list begins with a sentinel cell that holds no item, so the content is empty when nothing
  // follows that cell. Testing the sentinel alone would make every list look filled.
  dtdkitOBJECT* sentinel = dtdkitSentinel(content->field[0].record);
  return sentinel == nullptr || dtdkitTail(sentinel) == nullptr;
}

// "<", the name and the attributes of an element's start tag.
void writeStartTag(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* element)
{
  put(ps, "<");
  writeNode(ps, element->field[0].record);
  // Both writers share this, so attributes stay on the tag's line in the indented layout too. The
  // tag is left open: the caller adds ">" or "/>" once it knows whether there is content.
  dtdkitForEach(element->field[1].record, [&](dtdkitOBJECT* attribute) {
    put(ps, " ");
    writeNode(ps, attribute);
    return true;
  });
}

void writeEndTag(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* element)
{
  put(ps, "</");
  writeNode(ps, element->field[0].record);
  put(ps, ">");
}

void writeXMLDecl(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* x)
{
  put(ps, "<?xml version=");
  writeQuoted(ps, x->field[0].record, kQuote);
  if (x->field[1].record != nullptr) {
    put(ps, " encoding=");
    writeQuoted(ps, x->field[1].record, kQuote);
  }
  // The field has three states: 0 writes no, 1 writes yes, and any other number leaves the
  // standalone part out. XML requires it to come after the encoding.
  if (x->field[2].number == 0)
    put(ps, " standalone=\"no\"");
  if (x->field[2].number == 1)
    put(ps, " standalone=\"yes\"");
  put(ps, "?>");
}

void writePI(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* x)
{
  put(ps, "<?");
  writeNode(ps, x->field[0].record);
  if (x->field[1].record != nullptr) {
    put(ps, " ");
    writeNode(ps, x->field[1].record);
  }
  put(ps, "?>");
}

// The declarations that both writers lay out alike after their line start: the opening
// keyword, the name, the body and the extern flag.
void writeDeclaration(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* x)
{
  // No case starts a line or ends with a newline of its own; the callers add what their layout
  // needs. Names and bodies go through writeNode, so they keep their compact form under the
  // indented writer as well.
  switch (x->kind) {
  case dtdkitKindElementDecl:
    put(ps, "<!ELEMENT ");
    writeNode(ps, x->field[0].record);
    put(ps, " ");
    writeNode(ps, x->field[1].record);
    put(ps, " ");
    // The flag is written as a number inside the declaration. It belongs to the stored form, so
    // dropping it or adding a space would change the bytes.
    dtdkitprintPrintStreamLong(ps, x->field[2].number);
    put(ps, ">");
    break;
  case dtdkitKindAttlistDecl:
    put(ps, "<!ATTLIST ");
    writeNode(ps, x->field[0].record);
    // No separator is needed because an AttDef puts a space before each of its three fields.
    writeItems(ps, x->field[1].record, nullptr);
    dtdkitprintPrintStreamLong(ps, x->field[2].number);
    put(ps, ">");
    break;
  case dtdkitKindGEDecl:
  case dtdkitKindPEDecl:
    put(ps, x->kind == dtdkitKindGEDecl ? "<!ENTITY " : "<!ENTITY % ");
    writeNode(ps, x->field[0].record);
    put(ps, " ");
    writeNode(ps, x->field[1].record);
    dtdkitprintPrintStreamLong(ps, x->field[2].number);
    put(ps, ">");
    break;
  case dtdkitKindNotationDecl:
    put(ps, "<!NOTATION ");
    writeNode(ps, x->field[0].record);
    put(ps, " ");
    writeNode(ps, x->field[1].record);
    put(ps, " ");
    dtdkitprintPrintStreamLong(ps, x->field[2].number);
    break;
  default:
    break;
  }
}

// The compact writer W. Pair chains are written in a loop, one cell after another.
int writeNode(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* x)
{
  // A loop keeps the call depth constant however long the chain is. Every head is followed by a
  // space, the last one too: a chain of a and b ending in null gives "a b ". A tail that is
  // neither a pair nor null falls through to the switch and is written as the last value.
  while (dtdkitIsKind(x, dtdkitKindPair)) {
    writeNode(ps, dtdkitHead(x));
    put(ps, " ");
    x = dtdkitTail(x);
  }
  // Null writes nothing, which lets the cases below pass optional fields without testing them.
  // Only those that need extra text around a field, such as a space, check it first.
  if (x == nullptr)
    return 0;
  switch (x->kind) {
  case dtdkitKindDocument:
    writeNode(ps, x->field[0].record);
    writeNode(ps, x->field[1].record);
    writeItems(ps, x->field[2].record, nullptr);
    put(ps, "\n");
    break;
  case dtdkitKindProlog:
    writeNode(ps, x->field[0].record);
    writeItems(ps, x->field[1].record, nullptr);
    writeNode(ps, x->field[2].record);
    writeItems(ps, x->field[3].record, nullptr);
    put(ps, "\n");
    break;
  case dtdkitKindElement:
    writeStartTag(ps, x);
    // An element whose third field is not a Content record also counts as empty, so it closes with
    // "/>" and that field is not written.
    if (contentEmpty(x)) {
      put(ps, "/>");
    } else {
      put(ps, ">");
      writeNode(ps, x->field[2].record);
      writeEndTag(ps, x);
    }
    break;
  case dtdkitKindAttribute:
    writeNode(ps, x->field[0].record);
    put(ps, "=");
    writeQuoted(ps, x->field[1].record, kQuote);
    break;
  case dtdkitKindContent:
    writeItems(ps, x->field[0].record, nullptr);
    // The newline follows the last item, inside the element: an element a holding the text x is
    // written as <a>x, a line break, then </a>.
    put(ps, "\n");
    break;
  case dtdkitKindCharData:
    writeNode(ps, x->field[0].record);
    break;
  case dtdkitKindString:
    // This is the one case that writes a text field, so names and values held as String records
    // are all escaped here and nowhere else.
    printEscaped(ps, x->field[0].text);
    break;
  case dtdkitKindComment:
    put(ps, "<!--");
    writeNode(ps, x->field[0].record);
    put(ps, "-->\n");
    break;
  case dtdkitKindPI:
    writePI(ps, x);
    break;
  case dtdkitKindCData:
    // One kind serves two uses: with a record it is a CDATA section, without one it is the bare
    // CDATA keyword.
    if (x->field[0].record != nullptr) {
      put(ps, "<![CDATA[");
      writeNode(ps, x->field[0].record);
      put(ps, "]]>\n");
    } else {
      put(ps, "CDATA\n");
    }
    break;
  case dtdkitKindXMLDecl:
    writeXMLDecl(ps, x);
    break;
  case dtdkitKindDocTypeDecl:
    put(ps, "<!DOCTYPE ");
    writeNode(ps, x->field[0].record);
    if (x->field[1].record != nullptr) {
      put(ps, " ");
      writeNode(ps, x->field[1].record);
    }
    // The brackets appear only around a list that has items; an empty one leaves just the name and
    // the external identifier.
    if (dtdkitsize(x->field[2].record) > 0) {
      put(ps, " [");
      writeItems(ps, x->field[2].record, nullptr);
      put(ps, "]");
    }
    put(ps, ">\n");
    break;
  case dtdkitKindPEReference:
    put(ps, "%");
    writeNode(ps, x->field[0].record);
    put(ps, ";\n");
    break;
  case dtdkitKindElementDecl:
    writeDeclaration(ps, x);
    put(ps, "\n");
    break;
  case dtdkitKindAttlistDecl:
  case dtdkitKindGEDecl:
  case dtdkitKindPEDecl:
  case dtdkitKindNotationDecl:
    writeDeclaration(ps, x);
    break;
  case dtdkitKindEmpty:
    put(ps, "EMPTY\n");
    break;
  case dtdkitKindAny:
    put(ps, "ANY");
    break;
  case dtdkitKindPCData:
    put(ps, "#PCDATA");
    break;
  case dtdkitKindChildrenOpt:
  case dtdkitKindChildrenStar:
  case dtdkitKindChildrenPlus:
    writeNode(ps, x->field[0].record);
    put(ps, x->kind == dtdkitKindChildrenOpt ? "?" : x->kind == dtdkitKindChildrenStar ? "*" : "+");
    break;
  case dtdkitKindChildrenAlt:
  case dtdkitKindChildrenSeq:
  case dtdkitKindEnumeration:
    put(ps, "(");
    // Only a sequence is joined with commas; alternatives and enumerations take the bar. A
    // ChildrenStar around the alternatives a and b gives (a | b)*.
    writeItems(ps, x->field[0].record, x->kind == dtdkitKindChildrenSeq ? ", " : " | ");
    put(ps, ")");
    break;
  case dtdkitKindNotationType:
    put(ps, "NOTATION (");
    writeItems(ps, x->field[0].record, " | ");
    put(ps, ")");
    break;
  case dtdkitKindAttDef:
    for (int i = 0; i < 3; ++i) {
      put(ps, " ");
      writeNode(ps, x->field[i].record);
    }
    break;
  case dtdkitKindId:
    put(ps, "ID");
    break;
  case dtdkitKindIdRef:
    put(ps, "IDREF");
    break;
  case dtdkitKindIdRefs:
    put(ps, "IDREFS");
    break;
  case dtdkitKindEntity:
    put(ps, "ENTITY");
    break;
  case dtdkitKindEntities:
    put(ps, "ENTITIES");
    break;
  case dtdkitKindNmToken:
    put(ps, "NMTOKEN");
    break;
  case dtdkitKindNmTokens:
    put(ps, "NMTOKENS");
    break;
  case dtdkitKindRequired:
    put(ps, "#REQUIRED\n");
    break;
  case dtdkitKindImplied:
    put(ps, "#IMPLIED");
    break;
  case dtdkitKindFixed:
    put(ps, "#FIXED ");
    writeQuoted(ps, x->field[0].record, quoteFor(x->field[0].record));
    break;
  case dtdkitKindAttValue:
  case dtdkitKindEntityValue:
    writeQuoted(ps, x->field[0].record, quoteFor(x->field[0].record));
    break;
  case dtdkitKindChar:
    // The number is written as a single character and does not pass through printEscaped.
    dtdkitprintPrintStreamChar(ps, static_cast<int>(x->field[0].number));
    break;
  case dtdkitKindEntityRef:
    put(ps, "&");
    writeNode(ps, x->field[0].record);
    put(ps, ";");
    break;
  case dtdkitKindExternalID:
    writeNode(ps, x->field[0].record);
    // No space is added between the fields, because an NDataDecl brings its own leading one.
    writeNode(ps, x->field[1].record);
    break;
  case dtdkitKindSystemExternalID:
    put(ps, "SYSTEM ");
    writeQuoted(ps, x->field[0].record, kQuote);
    break;
  case dtdkitKindPublicExternalID:
    put(ps, "PUBLIC ");
    writeQuoted(ps, x->field[0].record, kQuote);
    put(ps, " ");
    writeQuoted(ps, x->field[1].record, kQuote);
    break;
  case dtdkitKindNDataDecl:
    put(ps, " NDATA ");
    writeNode(ps, x->field[0].record);
    break;
  case dtdkitKindPublicID:
    put(ps, "PUBLIC ");
    writeQuoted(ps, x->field[0].record, kQuote);
    break;
  case dtdkitKindList:
    put(ps, "(");
    // A List is passed to writeItems itself, while a Map keeps its entries in a list in its first
    // field.
    writeItems(ps, x, " ");
    put(ps, ")");
    break;
  case dtdkitKindMap:
    put(ps, "[");
    writeItems(ps, x->field[0].record, ", ");
    put(ps, "]");
    break;
  case dtdkitKindMapEntry:
    put(ps, "(");
    writeNode(ps, x->field[0].record);
    put(ps, ",");
    writeNode(ps, x->field[1].record);
    put(ps, ")");
    break;
  default: // iterators, streams and records of other families
    break;
  }
  return 0;
}

// Element content: what follows a block, and what starts the content, goes on a new
// line at the content's indentation; character data stays inline.
int prettyContent(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* content, int n)
{
  // r tells whether the last output ended a block, and starts at 1 so that a leading child gets
  // its own line. With n = 2, the items <b/>, text, <c/> give a line break, two blanks, then
  // <b/>text<c/>: after the text r is 0, so <c/> stays inline. Adding white space next to text
  // would change the document's character data.
  int r = 1;
  dtdkitForEach(content->field[0].record, [&](dtdkitOBJECT* item) {
    if (r == 1 && !dtdkitIsKind(item, dtdkitKindCharData)) {
      put(ps, "\n");
      printIndent(ps, n);
    }
    r = prettyNode(ps, item, n);
    return true;
  });
  return r;
}

// The indented writer P; gives 1 when its output ended a block.
int prettyNode(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* x, int n)
{
  while (dtdkitIsKind(x, dtdkitKindPair)) {
    prettyNode(ps, dtdkitHead(x), n);
    put(ps, " ");
    x = dtdkitTail(x);
  }
  if (x == nullptr)
    return 0;
  switch (x->kind) {
  case dtdkitKindDocument:
    prettyNode(ps, x->field[0].record, n);
    put(ps, "\n");
    prettyNode(ps, x->field[1].record, n);
    dtdkitForEach(x->field[2].record, [&](dtdkitOBJECT* item) {
      put(ps, "\n");
      prettyNode(ps, item, n);
      return true;
    });
    return 1;
  case dtdkitKindProlog:
    prettyNode(ps, x->field[0].record, n);
    dtdkitForEach(x->field[1].record, [&](dtdkitOBJECT* item) {
      put(ps, "\n");
      prettyNode(ps, item, n);
      return true;
    });
    put(ps, "\n");
    prettyNode(ps, x->field[2].record, n);
    dtdkitForEach(x->field[3].record, [&](dtdkitOBJECT* item) {
      put(ps, "\n");
      prettyNode(ps, item, n);
      return true;
    });
    return 1;
  case dtdkitKindElement:
    writeStartTag(ps, x);
    if (contentEmpty(x)) {
      put(ps, "/>");
      return 1;
    }
    put(ps, ">");
    // A result of 1 means the content ended in a block, so the end tag gets its own line at this
    // element's indentation. After text the result is 0 and the tag follows directly, as in
    // <a>text</a>.
    if (prettyNode(ps, x->field[2].record, n + 2) == 1) {
      put(ps, "\n");
      printIndent(ps, n);
    }
    writeEndTag(ps, x);
    return 1;
  case dtdkitKindContent:
    return prettyContent(ps, x, n);
  case dtdkitKindCharData:
    writeNode(ps, x->field[0].record);
    return 0;
  case dtdkitKindComment:
    put(ps, "\n<!--");
    writeNode(ps, x->field[0].record);
    put(ps, "-->");
    return 1;
  case dtdkitKindPI:
    put(ps, "\n");
    writePI(ps, x);
    return 1;
  case dtdkitKindCData:
    if (x->field[0].record != nullptr) {
      put(ps, "\n<![CDATA[");
      writeNode(ps, x->field[0].record);
      put(ps, "]]>");
    } else {
      put(ps, "CDATA");
    }
    return 0;
  case dtdkitKindXMLDecl:
    writeXMLDecl(ps, x);
    return 1;
  case dtdkitKindDocTypeDecl:
    put(ps, "\n<!DOCTYPE ");
    writeNode(ps, x->field[0].record);
    if (x->field[1].record != nullptr) {
      put(ps, " ");
      prettyNode(ps, x->field[1].record, 0);
    }
    if (dtdkitsize(x->field[2].record) > 0) {
      put(ps, " [");
      dtdkitForEach(x->field[2].record, [&](dtdkitOBJECT* item) {
        // Each declaration writes its own newline and indentation, so nothing is put between the
        // items here.
        prettyNode(ps, item, n + 2);
        return true;
      });
      put(ps, "]");
    }
    put(ps, ">");
    return 1;
  case dtdkitKindElementDecl:
  case dtdkitKindAttlistDecl:
  case dtdkitKindGEDecl:
  case dtdkitKindPEDecl:
  case dtdkitKindNotationDecl:
    put(ps, "\n");
    printIndent(ps, n);
    writeDeclaration(ps, x);
    return 1;
  // Unlike the compact form, this adds no newline. A declaration does not reach this case, since
  // writeDeclaration hands its body to writeNode.
  case dtdkitKindEmpty:
    put(ps, "EMPTY");
    return 1;
  case dtdkitKindRequired:
    put(ps, "#REQUIRED");
    return 1;
  case dtdkitKindImplied:
    put(ps, "#IMPLIED");
    return 1;
  case dtdkitKindList:
    writeNode(ps, x);
    return 1;
  case dtdkitKindMap: {
    bool first = true;
    put(ps, "[");
    dtdkitForEach(x->field[0].record, [&](dtdkitOBJECT* entry) {
      if (!first)
        put(ps, ", ");
      first = false;
      prettyNode(ps, entry, n);
      return true;
    });
    put(ps, "]");
    return 0;
  }
  case dtdkitKindPEReference:
    put(ps, "%");
    writeNode(ps, x->field[0].record);
    put(ps, ";");
    return 0;
  default:
    // The remaining kinds have no indented form: they are written compactly and reported as
    // inline, so no line break follows on their account.
    writeNode(ps, x);
    return 0;
  }
}

// 0 when the stream shows no error after the writing, -1 when it does.
int outcome(dtdkitOUTPUTSTREAM* ps)
{
  if (!dtdkitisPrintStream(ps)) {
    errno = EINVAL;
    return -1;
  }
  // The writers ignore the result of each single write, so the stream's error state, read once at
  // the end, is what reveals a failure anywhere in the output.
  return dtdkitgetPrintStreamError(ps) == 0 ? 0 : -1;
}

// Runs `write` on a print stream over a temporary record for `file`.
template <class F> int onFile(FILE* file, F write)
{
  dtdkitOUTPUTSTREAM* fs = dtdkitnewFileOutputStreamFILE(file);
  if (fs == nullptr)
    return -1;
  dtdkitOUTPUTSTREAM* ps = dtdkitnewPrintStream(fs);
  if (ps == nullptr) {
    // No print stream exists yet to take over the file stream, so it has to be deleted here.
    dtdkitdeleteFileOutputStream(fs);
    return -1;
  }
  // The result is taken before the stream is deleted, because `write` reads the error state from
  // it.
  int r = write(ps);
  dtdkitdeletePrintStream(ps);
  return r;
}

} // namespace

void printEscaped(dtdkitOUTPUTSTREAM* ps, const char* text)
{
  if (text == nullptr)
    return;
  // run marks the first byte not yet written. For a<b, reaching "<" writes a, then &#60;, and
  // moves run to b, which is written at the terminator. The characters replaced are all ASCII, so
  // the bytes of a multibyte UTF-8 character are never split.
  const char* run = text;
  for (const char* p = text;; ++p) {
    const char* ref = nullptr;
    switch (*p) {
    case '"':
      ref = "&#34;";
      break;
    case '&':
      ref = "&#38;";
      break;
    case '\'':
      ref = "&#39;";
      break;
    case '<':
      ref = "&#60;";
      break;
    case '>':
      ref = "&#62;";
      break;
    default:
      break;
    }
    if (ref == nullptr && *p != '\0')
      continue;
    // Two special characters in a row, or one at the start, leave an empty run, which is skipped.
    if (p > run)
      dtdkitwritePrintStream(ps, run, static_cast<int>(p - run));
    if (*p == '\0')
      return;
    put(ps, ref);
    run = p + 1;
  }
}

void printIndent(dtdkitOUTPUTSTREAM* ps, int n)
{
  static const char blanks[] = "                                ";
  const int chunk = static_cast<int>(sizeof blanks - 1);
  // Deep indentation is written in pieces: one chunk plus 3 takes two writes, the second of 3
  // blanks. Zero or a negative n writes nothing.
  for (; n > 0; n -= chunk)
    dtdkitwritePrintStream(ps, blanks, n < chunk ? n : chunk);
}

int prettyPrintNode(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* x, int n)
{
  // Gives code outside this unit the indented writer at any depth. It neither adds a final newline
  // nor checks the stream, so both are left to the caller.
  return prettyNode(ps, x, n);
}

int dtdkitprintObject(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* x)
{
  writeNode(ps, x);
  return outcome(ps);
}

int dtdkitprettyPrintObject(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* x)
{
  // The final newline is added only after a block; inline output such as character data ends
  // without one.
  if (prettyNode(ps, x, 0) == 1)
    put(ps, "\n");
  return outcome(ps);
}

int dtdkitprint(FILE* file, dtdkitOBJECT* x)
{
  // Gives -1 when either stream cannot be created, as well as when the writing fails.
  return onFile(file, [x](dtdkitOUTPUTSTREAM* ps) { return dtdkitprintObject(ps, x); });
}

int dtdkitprettyPrint(FILE* file, dtdkitOBJECT* x)
{
  return onFile(file, [x](dtdkitOUTPUTSTREAM* ps) { return dtdkitprettyPrintObject(ps, x); });
}
