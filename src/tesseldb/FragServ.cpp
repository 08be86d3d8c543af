// The service-name table of the fragment-database server.
#include "tesseldb/FragServ.h"

namespace {
// Entry i names code i + 1, so the order must follow the request codes.
const char* const kServiceNames[] = {
    "Loop",
    "IsUp",
    "TESSEL database version",
    "Get residue set using a query",
    "Get transfo set using a query",
    "Get residue set matching a residue label",
    "Get residue set matching a transfo label",
};
} // namespace

const char* ServiceName(int code)
{
  // The upper limit follows the table's length: with seven entries, code 9 yields null.
  int n = static_cast<int>(sizeof kServiceNames / sizeof kServiceNames[0]);
  return code >= 1 && code <= n ? kServiceNames[code - 1] : nullptr;
}
