// The PDB reader and writer, their file forms (plain or gzip) and the name tables of the reader.
#ifndef MOLBASE_PDBSTREAM_H
#define MOLBASE_PDBSTREAM_H

#include "molbase/AtomType.h"
#include "molbase/Binstream.h"
#include "molbase/CAtom.h"
#include "molbase/CResId.h"
#include "molbase/ResidueType.h"
#include "molbase/zfstream.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

class CLibException;

class Model;

// Reads PDB text line by line, by fixed columns. A line ends at a line feed, a carriage return
// or the end of the input, so a carriage return-line feed pair gives an empty line after each
// line, and a last line without a line end is a line like any other. The end-of-file state is
// set only when a read finds nothing left. The reader holds one atom of look-ahead, the first
// atom of the next residue, for the residue reader.
class iPdbstream : public std::istream {
public:
  static constexpr unsigned kLineMax = 255;
  static constexpr unsigned kFieldMax = 8;

  // Reads through sb (not owned; may be given later with rdbuf).
  explicit iPdbstream(std::streambuf* sb = nullptr);
  ~iPdbstream() override;

  // Starts a fresh read: no kept atom, no current or line residue type, flags cleared. The
  // input goes on where it stood: nothing read ahead from it is lost.
  void open();

  // Reads the next line (at most 255 characters; a longer one goes on as the next line), sets
  // the TER, ENDMDL and END flags from its first six characters and returns its length.
  int getline();
  // Reads up to a line feed, a carriage return or the end of the input, storing at most
  // size - 1 characters and a NUL; the terminator is consumed, not stored. In a stream that is
  // not good it reads nothing, sets the fail state and leaves an empty text.
  iPdbstream& getline(char* buffer, unsigned int size);

  // Fields of the current line. Columns past the end of the line read as blanks.
  const char* GetRecordType() const;
  // Columns 13-16 with the line residue type; never null.
  t_Atom* GetAtomType() const;
  char GetAltLocId() const;
  float GetX() const;
  float GetY() const;
  float GetZ() const;
  // Takes the current line as an atom record: line residue type and identifier, then the
  // atom's coordinates, type and alternate location. A coordinate field that is not a number
  // stops the read: CLibException naming the input, the line and the field.
  void getatom(CAtom& atom);

  // The input's name in messages (the file forms set it; empty for other inputs), and the
  // number of the current line since open().
  void SetName(const char* name) { mName = name ? name : ""; }
  const std::string& GetName() const { return mName; }
  unsigned GetLineNumber() const { return mLineNumber; }
  // CLibException naming the input when no atom record has been taken since open(): an
  // empty file, another format (mmCIF is recognised and named) or garbage.
  void RequireAtomRecords() const;

  void KeepAtom(const CAtom& atom);
  void DeleteAtom();
  // The next residue starts: none after ENDMDL, else the residue of the last atom line.
  void NewRes();

  // The reader's state, for the residue and model readers.
  const CAtom* GetKeptAtom() const { return mKept ? &*mKept : nullptr; }
  t_Residue* GetCurrentResidueType() const { return mCurrentType; }
  const CResId& GetCurrentResId() const { return mCurrentId; }
  t_Residue* GetLineResidueType() const { return mLineType; }
  const CResId& GetLineResId() const { return mLineId; }
  bool IsTER() const { return mTER; }
  bool IsENDMDL() const { return mENDMDL; }
  bool IsEND() const { return mEND; }
  const char* GetLine() const { return mLine; }

  // Removes every blank (other white space stays) in place and returns the text.
  static char* Strip(char* text);
  // The type for an atom-name field (columns 13-16). Upper-cases the first four characters of
  // the field in place and turns ' into *. "O" is the amino-acid oxygen only in an amino acid
  // (or when no residue type is given). Never null: an unknown name gives the misc type of
  // the stripped name.
  static t_Atom* GetAtomType(char* field, t_Residue* residueType);
  // The type for a residue name; strips the caller's text in place. Nucleotide names give the
  // generic types (r_A ...). Never null: an unknown name gives the misc type of the name as it
  // was given, blanks included.
  static t_Residue* GetResidueType(char* name);

protected:
  // Forgets what was read ahead from the buffer, whose input has been replaced (a new file).
  void dropReadAhead() { mChunkPos = mChunkEnd = 0; }

private:
  // Copies columns [first, last] (1-based) of the line into the field scratch.
  const char* column(unsigned first, unsigned last) const;
  float coordinate(unsigned first) const;
  float checkedCoordinate(unsigned first, char axis) const;
  [[noreturn]] void throwNoAtomRecords() const;
  // "File <name>, line <n>: " (or "Line <n>: " without a name), for a refusal of the line.
  CLibException lineError() const;
  bool refill();

  std::optional<CAtom> mKept;
  t_Residue* mCurrentType = nullptr;
  CResId mCurrentId;
  t_Residue* mLineType = nullptr;
  CResId mLineId;
  bool mTER = false;
  bool mENDMDL = false;
  bool mEND = false;
  char mLine[kLineMax + 1] = {};
  unsigned mLength = 0;
  unsigned mCount = 0; // characters stored by the last getline
  mutable char mField[kFieldMax + 1] = {};
  std::string mName;
  unsigned mLineNumber = 0;
  unsigned mAtomRecords = 0; // taken since open()
  bool mMmCif = false;       // a line since open() began as mmCIF data does

  // Catalogued types of the names met on earlier lines.
  struct NameMemo {
    std::uint32_t key;
    t_Atom* atom;
  };
  mutable NameMemo mAtomMemo[256] = {};
  std::uint32_t mResidueKey = 0;
  t_Residue* mResidueMemo = nullptr;

  // Read-ahead from the stream buffer: lines are cut from here rather than char by char.
  std::unique_ptr<char[]> mChunk;
  unsigned mChunkPos = 0;
  unsigned mChunkEnd = 0;
  const std::streambuf* mChunkSource = nullptr; // the buffer the read-ahead came from
};

// Writes PDB records by fixed columns, numbering atoms as it goes. Atoms that its filter
// rejects (pseudo-atoms and lone pairs) are not written.
class oPdbstream : public std::ostream {
public:
  // Writes through sb (not owned; may be given later with rdbuf). Starts as after open().
  explicit oPdbstream(std::streambuf* sb = nullptr);
  ~oPdbstream() override;
  oPdbstream(const oPdbstream&) = delete;
  oPdbstream& operator=(const oPdbstream&) = delete;

  // Starts a fresh file: serial and model number 1, no current residue type, the default
  // filter.
  void open();
  // Writes END.
  virtual void close();

  void SetResId(const CResId& id);
  void SetResidueType(t_Residue* type) { mResidueType = type; }
  t_Residue* GetResidueType() const { return mResidueType; }
  int GetSerial() const { return mSerial; }
  int GetModelNumber() const { return mModel; }

  // One ATOM record when the filter accepts the atom; the atom keeps the serial it was
  // written with. Needs a current residue type (CFatalIntLibException otherwise), as TER does.
  void putatom(const CAtom& atom);
  void TER();
  void MODEL();
  void ENDMDL();
  void END();
  void putremark(unsigned int number, const char* text);
  // EXPDTA, AUTHOR (user@host, the user as get_user_name gives it) and the REMARK 220 block with
  // today's date.
  void putheader();
  // MODEL, the model, ENDMDL.
  void putmodel(const Model& model);
  // One CONECT record per O3'-P link between consecutive residues (same chain, numbers n and
  // n + 1) of a model already written to this stream, with the serials it was written with.
  void putconect(const Model& model);

private:
  void record(const char* text, int length);

  AtomSet* mFilter = nullptr; // owned
  t_Residue* mResidueType = nullptr;
  int mResNo = -1;
  char mChain = ' ';
  char mInsertion = ' ';
  int mSerial = 1;
  int mModel = 1;
};

// Reads the next atom record; TER, ENDMDL, END and the end of the input stop it without an
// atom, leaving the target unchanged. Every other record is skipped.
iPdbstream& operator>>(iPdbstream& in, CAtom& atom);
// One ATOM record through putatom; an atom without a type writes nothing.
oPdbstream& operator<<(oPdbstream& out, const CAtom& atom);

// PDB input from a gzip or plain file.
class izfPdbstream : public zfstreambase, public iPdbstream {
public:
  izfPdbstream() : iPdbstream(zfstreambase::rdbuf()) {}
  izfPdbstream(const char* name, int mode = binmode::in) : izfPdbstream() { open(name, mode); }
  ~izfPdbstream() override = default;

  // A failure sets the bad state; so does a directory, which IsDirectory then tells.
  void open(const char* name, int mode = binmode::in);
  void close() { zfstreambase::close(); }
  zfstreambuf* rdbuf() const { return zfstreambase::rdbuf(); }
  bool IsDirectory() const { return mDirectory; }

private:
  bool mDirectory = false;
};

// PDB output to a plain file (new files get permissions 0664). close() writes END; the
// destructor closes without it.
class ofPdbstream : public oPdbstream {
public:
  ofPdbstream() = default;
  ofPdbstream(const char* name, int mode = binmode::out) : ofPdbstream() { open(name, mode); }
  ~ofPdbstream() override;

  // A failure sets the bad state.
  void open(const char* name, int mode = binmode::out);
  void close() override;
  bool is_open() const { return mFile && mFile->is_open(); }

private:
  std::unique_ptr<std::filebuf> mFile;
};

// PDB output to a gzip file. close() writes END; the destructor closes without it.
class ozfPdbstream : public zfstreambase, public oPdbstream {
public:
  ozfPdbstream() : oPdbstream(zfstreambase::rdbuf()) {}
  ozfPdbstream(const char* name, int mode = binmode::out, int level = 1) : ozfPdbstream()
  {
    open(name, mode, level);
  }
  ~ozfPdbstream() override = default;

  void open(const char* name, int mode = binmode::out, int level = 1);
  void close() override;
  zfstreambuf* rdbuf() const { return zfstreambase::rdbuf(); }
};

#endif
