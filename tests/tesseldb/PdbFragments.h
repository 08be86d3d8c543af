// PDB fixtures cut from the tRNA entry 1EHZ: chosen residues of chain A, each moved by a
// translation given in thousandths of an ångström, so that the written coordinates are exact.
#ifndef TESSEL_TESTS_PDBFRAGMENTS_H
#define TESSEL_TESTS_PDBFRAGMENTS_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fragments {

struct Shift {
  long x = 0, y = 0, z = 0; // thousandths of an ångström
};

// Coordinates in thousandths, read from the three fixed columns of an atom line.
inline long milli(const std::string& field)
{
  double v = std::strtod(field.c_str(), nullptr);
  return std::lround(v * 1000);
}

// The ATOM lines of 1EHZ, chain A, line ends without carriage returns.
inline const std::vector<std::string>& atomLines()
{
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> v;
    std::ifstream in(TEST_DATA_DIR "/pdb/1EHZ.pdb");
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (line.compare(0, 6, "ATOM  ") == 0 && line[21] == 'A')
        v.push_back(line);
    }
    if (v.empty())
      throw std::runtime_error("1EHZ.pdb holds no atoms");
    return v;
  }();
  return lines;
}

inline int residueNumber(const std::string& line)
{
  return std::atoi(line.substr(22, 4).c_str());
}

// The position of the residue's atom of that name (columns 13-16), in thousandths.
inline Shift atom(int residue, const std::string& name)
{
  for (const std::string& line : atomLines())
    if (residueNumber(line) == residue && line.substr(12, 4) == name)
      return {milli(line.substr(30, 8)), milli(line.substr(38, 8)), milli(line.substr(46, 8))};
  throw std::runtime_error("no atom " + name);
}

// The atom lines of the residues, in the order given, each moved by its shift (none: as in
// the file).
inline std::string residues(const std::vector<int>& numbers,
                            const std::map<int, Shift>& shifts = {})
{
  std::ostringstream out;
  for (int n : numbers) {
    Shift s;
    auto found = shifts.find(n);
    if (found != shifts.end())
      s = found->second;
    for (const std::string& line : atomLines()) {
      if (residueNumber(line) != n)
        continue;
      char xyz[32];
      std::snprintf(xyz, sizeof xyz, "%8.3f%8.3f%8.3f", (milli(line.substr(30, 8)) + s.x) / 1000.0,
                    (milli(line.substr(38, 8)) + s.y) / 1000.0,
                    (milli(line.substr(46, 8)) + s.z) / 1000.0);
      out << line.substr(0, 30) << xyz << line.substr(54) << "\n";
    }
  }
  return out.str();
}

} // namespace fragments

#endif
