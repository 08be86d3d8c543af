// Checked readers of the binary records of the search: generators, constraints and strategies.
#ifndef TESSEL_SEARCHRECORD_H
#define TESSEL_SEARCHRECORD_H

#include "molbase/Binstream.h"

// Every reader below throws CLibException "Truncated or corrupt <what> record." when the
// stream fails, so a damaged status file stops the restore instead of leaving half-read
// objects behind. Counts are never trusted for allocation: a loop over a count reads one item
// at a time and stops with the stream.
void CheckRecord(const iBinstream& is, const char* what);
int ReadInt(iBinstream& is, const char* what);
float ReadFloat(iBinstream& is, const char* what);
// A count: also refuses a negative value.
int ReadCount(iBinstream& is, const char* what);
// A character flag: 0 is false, anything else true.
bool ReadFlag(iBinstream& is, const char* what);
// A text into a new array owned by the caller (delete[]).
char* ReadText(iBinstream& is, const char* what);

#endif
