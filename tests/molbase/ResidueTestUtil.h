// Test helpers for residues and PDB text: message capture, PDB atom lines, reading a whole file.
#ifndef TESTS_MOLBASE_RESIDUETESTUTIL_H
#define TESTS_MOLBASE_RESIDUETESTUTIL_H

#include "molbase/CResidue.h"
#include "molbase/Messagestream.h"
#include "molbase/Pdbstream.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Routes gOut into a string for the life of the object.
class CaptureGOut {
public:
  CaptureGOut() : mStream(mSink.rdbuf()), mSaved(gOut) { gOut = &mStream; }
  ~CaptureGOut() { gOut = mSaved; }
  std::string take()
  {
    std::string s = mSink.str();
    mSink.str("");
    return s;
  }

private:
  std::ostringstream mSink;
  oMessagestream mStream;
  Messagestream* mSaved;
};

// A fresh directory under /tmp, removed with what it holds.
class TempDir {
public:
  TempDir()
  {
    char tmpl[] = "/tmp/molbase-test-XXXXXX";
    if (mkdtemp(tmpl))
      mPath = tmpl;
  }
  ~TempDir()
  {
    if (!mPath.empty())
      std::system(("rm -rf '" + mPath + "'").c_str());
  }
  std::string path(const char* name) const { return mPath + "/" + name; }

private:
  std::string mPath;
};

inline std::string slurp(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// An 80-column ATOM (or HETATM) record. name is the 4-character field of columns 13-16.
inline std::string atomLine(const char* name, const char* residue, char chain, int number, float x,
                            float y, float z, char altLoc = ' ', const char* record = "ATOM  ",
                            char insertion = ' ')
{
  char line[128];
  std::snprintf(line, sizeof line, "%-6s%5d %-4s%c%3s %c%4d%c   %8.3f%8.3f%8.3f%26s", record, 1,
                name, altLoc, residue, chain, number, insertion, x, y, z, "");
  return line;
}

// Reads PDB text as a program does: residue after residue, one model after another, until the
// input or the END record ends. Residues without atoms are not kept.
template <class R = CResidue> std::vector<std::unique_ptr<R>> readResidues(iPdbstream& in)
{
  std::vector<std::unique_ptr<R>> residues;
  while (!in.eof() && !in.IsEND()) {
    auto r = std::make_unique<R>();
    in >> *r;
    if (!r->empty())
      residues.push_back(std::move(r));
  }
  return residues;
}

template <class R = CResidue> std::vector<std::unique_ptr<R>> readResidues(const std::string& text)
{
  std::stringbuf buf(text);
  iPdbstream in(&buf);
  return readResidues<R>(in);
}

#endif
