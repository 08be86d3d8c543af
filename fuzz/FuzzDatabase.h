// The small database that the set-cache and binary-record targets read their label numbers
// against: one of the database seeds, read once.
#ifndef TESSEL_FUZZDATABASE_H
#define TESSEL_FUZZDATABASE_H

#include "molbase/Binstream.h"
#include "molbase/zfstream.h"
#include "tesseldb/CDatabase.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline CDatabase& SmallDatabase()
{
  static CDatabase* db = [] {
    auto* made = new CDatabase;
    izfBinstream in(FUZZ_DATABASE, binmode::in);
    if (!in.good()) {
      std::fprintf(stderr, "cannot read the database seed %s\n", FUZZ_DATABASE);
      std::abort();
    }
    in >> *made;
    return made;
  }();
  return *db;
}

} // namespace fuzz

#endif
