// The local fragment database: its labels, date, creator and notes, and its gzip file.
#ifndef TESSEL_CDATABASE_H
#define TESSEL_CDATABASE_H

#include "tesseldb/LabelSet.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CLabel;
class DuplicateIndex;
class iBinstream;
class oBinstream;

// The third number of the database version 3.12.N: set by every read to the file's number and
// by every write to 5. It names the set-cache file.
extern int gDatabasePatch;

constexpr int kDatabaseMajor = 3;
constexpr int kDatabaseMinor = 12;
constexpr int kDatabaseWritePatch = 5;

// Owns every label it read or built; sets taken from it share them. One file, named by
// gDatabaseFile, in the binary encoding compressed with gzip.
class CDatabase {
public:
  CDatabase();
  // Labels belong to one database: copies are not offered.
  CDatabase(const CDatabase&) = delete;
  CDatabase& operator=(const CDatabase&) = delete;
  ~CDatabase();

  // Reads gDatabaseFile. When no such file exists, writes this database to it instead. A file
  // that exists but cannot be opened or read throws CFatalLibException and is left as it is;
  // so does one of another minor version. On any error the database is unchanged.
  void Load();
  // Writes gDatabaseFile through a temporary file renamed over it once complete, with SIGINT
  // ignored meanwhile (its disposition is restored on every way out). CFatalLibException
  // when the file cannot be written; the old file then stays as it was. Once written, the
  // labels are numbered as a read of the file would number them, so labels built since the
  // last read get their index numbers too.
  void Save();
  // Appends today's date, two blanks and the text.
  void AddNote(const char* text);
  // The header and the notes on gOut at level 2.
  void Display() const;

  // What one AddPdbFile did: the models read and the residue pairs in contact, each of which
  // was annotated by a relation.
  struct BuildCounts {
    long models = 0;
    long relations = 0;
  };
  // Reads every model of the PDB file name, found along gPdbDirectories, and appends a
  // residue-conformation label per nucleotide and two transform labels per adjacent, paired or
  // stacked pair in contact, leaving out a label closer than its cut-off (0: none left out)
  // to an equal one. Progress on gOut at level 3, warnings at level 2. CLibException "File
  // <name> not found."; errors of reading and annotation pass, the labels added so far
  // staying. counts, when given, receives the figures of this call.
  void AddPdbFile(const char* name, float tfoCutoff, float confoCutoff,
                  BuildCounts* counts = nullptr);

  // Index numbers of the labels of the last read, transfos first. Both throw
  // CFatalIntLibException for a label or an index that the last read did not number.
  static int GetLabelIndex(const CLabel* label);
  static CLabel* GetLabel(int index);

  const std::vector<std::string>& GetNotes() const { return notes; }
  const char* GetDate() const { return date; }
  const char* GetCreator() const { return creator; }
  int GetLoadMask() const { return loadMask; }
  void SetLoadMask(int mask) { loadMask = mask; }

  CResLSet confos;
  CTfoLSet transfos;

private:
  friend iBinstream& operator>>(iBinstream& is, CDatabase& db);
  friend oBinstream& operator<<(oBinstream& os, const CDatabase& db);
  friend void ReadDatabase(iBinstream& is, CDatabase& db, const char* source);

  std::vector<std::string> notes;
  char date[16];
  char creator[12];
  int loadMask;
  // The duplicate tests' indexes of confos and transfos, kept from one AddPdbFile to the next.
  std::unique_ptr<DuplicateIndex> confoIndex;
  std::unique_ptr<DuplicateIndex> tfoIndex;
};

// What the script statement add_pdb does for one item: for each file in order "Parsing file: "
// and its name on gOut (level 2) and AddPdbFile with the two cut-offs; then Save when labels
// were added (a run that adds nothing leaves the file as it was). Errors pass; the database
// is then not saved.
void AddPdbFilesAndSave(CDatabase& db, const std::vector<std::string>& files, float tfoCutoff,
                        float confoCutoff);

// The file reader and writer. The reader takes the labels the load mask keeps, numbers them
// and replaces the index maps; a truncated or corrupt stream, or another minor version, throws
// CFatalLibException and changes nothing.
iBinstream& operator>>(iBinstream& is, CDatabase& db);
oBinstream& operator<<(oBinstream& os, const CDatabase& db);
// Every label as text, transfos first.
std::ostream& operator<<(std::ostream& os, const CDatabase& db);

#endif
