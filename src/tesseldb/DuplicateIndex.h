// The index behind the duplicate test of the database build: the labels of a list grouped by
// the fields their equality compares, and within a group by a coarse position that bounds the
// label distance from below, so that a new label meets only the stored labels that could lie
// closer to it than the cut-off.
#ifndef TESSEL_DUPLICATEINDEX_H
#define TESSEL_DUPLICATEINDEX_H

#include <array>
#include <cstddef>
#include <map>
#include <vector>

class CLabel;
class LabelSet;

class DuplicateIndex {
public:
  // Checks that the index still describes the first labels of list with this cut-off (every
  // label compared) and rebuilds it otherwise. Called once before a run of Passes.
  void Prepare(const LabelSet& list, float cutoff);
  // False when list holds a label M equal to label (M == label) with label.Distance(M) below
  // cutoff (> 0): the answer of walking the whole list. Labels appended to list since the last
  // call are taken in first.
  bool Passes(const CLabel& label, const LabelSet& list, float cutoff);

private:
  typedef std::vector<const void*> Key;
  typedef std::array<long long, 3> Cell;
  struct Group {
    // The atom types of the group's first placed label; a label of other atoms is compared
    // whatever its position (its distance is then an error, raised as the walk would).
    std::vector<const void*> atoms;
    bool hasAtoms = false;
    std::map<Cell, std::vector<std::size_t>> cells;
    std::vector<std::size_t> anywhere;
    std::vector<std::size_t> all;
  };
  // Where a label stands: its group key and, when its distance is bounded by a position, that
  // position and the atom types it was taken over.
  struct Place {
    Key key;
    bool keyed = false;
    bool placed = false;
    // x, y, z of the translation or centroid; for a transfo also its rotation angle in
    // degrees over 30, the weight its distance gives angles.
    double point[4] = {0, 0, 0, 0};
    double cell = 0;  // the cell edge of its kind
    double reach = 0; // beyond this lower bound of the distance, no duplicate
    bool transfo = false;
    std::vector<const void*> atoms;
  };

  void clear(float cutoff);
  void add(const CLabel& label, std::size_t position);
  Place placeOf(const CLabel& label) const;
  static Cell cellOf(const Place& place);
  // A lower bound of the distance of the labels placed at a and b.
  static double bound(const Place& a, const double* b);

  float mCutoff = -1;
  // Cell edges: a transform distance is at least half the distance between the translations,
  // a residue RMSD at least the distance between the centroids; a margin covers rounding.
  double mTfoCell = 0, mConfoCell = 0;
  std::vector<const CLabel*> mIndexed;
  // The point of each indexed label, and whether it stands in its group's cells (its atoms
  // those of the group), where the bound of the distance holds.
  std::vector<std::array<double, 4>> mPoints;
  std::vector<char> mPlaced;
  std::map<Key, Group> mGroups;
  std::vector<std::size_t> mUnkeyed;
};

#endif
