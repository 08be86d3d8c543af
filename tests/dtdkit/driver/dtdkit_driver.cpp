// Test driver: parses files and prints each parse's events, result and tree.
//
//   dtdkit_driver [-o options] [-t] [-v] file...
//
// -o sets dtdkitUserOptions, -t registers the test DTD, -v validates each tree. For each
// file, in one process: the events, "result N" and the compact tree (or "no tree") on
// standard output; the library's own messages go to standard error.
#include "dtdkit/dtdkit.h"
#include "dtdkit/parser.h"
#include "dtdkit/validator.h"

#include "../testdtd.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

// The text with line ends, tabs and bytes outside printable ASCII made visible.
std::string visible(const char* text, int length)
{
  std::string out;
  for (int i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)text[i];
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\\')
      out += "\\\\";
    else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else
      out += (char)c;
  }
  return out;
}

void onCharData(const char* text, int start, int length)
{
  printf("chars %d \"%s\"\n", start, visible(text, length).c_str());
}
void onStartDocument()
{
  printf("start-document\n");
}
void onEndDocument()
{
  printf("end-document\n");
}

void onStartElement(const char* ns, const char* local, const char* name, dtdkitOBJECT* attributes)
{
  printf("start %s%s", name, ns || local ? " (namespace given)" : "");
  dtdkitOBJECT* it = dtdkitnewIterator(attributes);
  while (dtdkithasNext(it)) {
    dtdkitOBJECT* a = dtdkitnext(it);
    const char* value = dtdkitgetStringStr(dtdkitgetAttributeValue(a));
    printf(" %s=\"%s\"", dtdkitgetStringStr(dtdkitgetAttributeName(a)),
           visible(value, (int)strlen(value)).c_str());
  }
  dtdkitdelete(it);
  printf("\n");
}

void onEndElement(const char*, const char*, const char* name)
{
  printf("end %s\n", name);
}

} // namespace

int main(int argc, char** argv)
{
  bool validate = false;
  bool registerTest = false;
  int opt;
  while ((opt = getopt(argc, argv, "o:tv")) != -1) {
    switch (opt) {
    case 'o':
      dtdkitUserOptions = atoi(optarg);
      break;
    case 't':
      registerTest = true;
      break;
    case 'v':
      validate = true;
      break;
    default:
      fprintf(stderr, "usage: dtdkit_driver [-o options] [-t] [-v] file...\n");
      return 64;
    }
  }
  dtdkitinit();
  if (registerTest)
    testdtd::registerDTD();
  dtdkitsetCharDataContentHandler(onCharData);
  dtdkitsetDocumentContentHandler(onStartDocument, onEndDocument);
  dtdkitsetElementContentHandler(onStartElement, onEndElement);

  int status = 0;
  for (int i = optind; i < argc; ++i) {
    dtdkitin = dtdkitnewFileInputStreamString(argv[i]);
    if (dtdkitin == nullptr) {
      perror(argv[i]);
      status = 66;
      continue;
    }
    fflush(stdout);
    int result = dtdkitparse();
    fflush(stderr);
    printf("result %d\n", result);
    dtdkitOBJECT* tree = dtdkitast;
    dtdkitast = nullptr;
    if (tree == nullptr) {
      printf("no tree\n");
    } else {
      fflush(stdout);
      if (validate)
        dtdkitvalidate(tree);
      fflush(stderr);
      printf("tree\n");
      dtdkitprint(stdout, tree);
      dtdkitdelete(tree);
    }
    fflush(stdout);
    dtdkitcloseInputStream(dtdkitin);
    dtdkitdeleteInputStream(dtdkitin);
    dtdkitin = nullptr;
  }
  dtdkitdestroy();
  return status;
}
