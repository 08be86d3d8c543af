// The RNAML attempt of cladon's loading. Only a file that starts like XML (after a byte-order
// mark and blanks, once decompressed) goes to the RNAML reader; any other goes straight on
// to the PDB reader, without the XML parser.
#include "cladon/RnamlInput.h"

#include "rnamlmol/RnamlReader.h"

#include <zlib.h>

#include <cstring>

namespace cladon {

bool StartsLikeXml(const char* name)
{
  gzFile file = gzopen(name, "rb");
  if (file == nullptr)
    return false;
  unsigned char head[256];
  int n = gzread(file, head, sizeof head);
  gzclose(file);
  int k = 0;
  if (n >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0)
    k = 3;
  while (k < n && (head[k] == ' ' || head[k] == '\t' || head[k] == '\r' || head[k] == '\n'))
    ++k;
  return k < n && head[k] == '<';
}

bool ReadRnamlModel(const char* name, Model& model)
{
  if (name == nullptr || !StartsLikeXml(name))
    return false;
  return RnamlReader::readFirstModel(name, model);
}

} // namespace cladon
