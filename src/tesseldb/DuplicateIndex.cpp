// The duplicate test's index: groups by the equality fields of the labels, cells by the
// translation of a transfo label or the centroid of a residue's compared atoms in its frame.
#include "tesseldb/DuplicateIndex.h"

#include "tesseldb/CLabel.h"
#include "tesseldb/LabelSet.h"

#include "molbase/CPoint3D.h"
#include "molbase/ResidueType.h"

#include <algorithm>
#include <cmath>

namespace {
// Tags that keep the groups of the two kinds apart.
const char kResTag = 'R', kTfoTag = 'T';

void append(std::vector<const void*>& key, const PropertySet& set)
{
  key.push_back(reinterpret_cast<const void*>(set.size()));
  key.insert(key.end(), set.begin(), set.end());
}
} // namespace

void DuplicateIndex::clear(float cutoff)
{
  mCutoff = cutoff;
  // Below the cell edge a pair may be closer than the cut-off; pairs two cells apart are
  // farther than the edge, which exceeds what the bounds need by far more than rounding.
  mTfoCell = 2.0 * cutoff * 1.01 + 0.01;
  mConfoCell = cutoff * 1.01 + 0.001;
  mIndexed.clear();
  mPoints.clear();
  mPlaced.clear();
  mGroups.clear();
  mUnkeyed.clear();
}

DuplicateIndex::Place DuplicateIndex::placeOf(const CLabel& label) const
{
  Place place;
  if (const CTfoL* tfo = dynamic_cast<const CTfoL*>(&label)) {
    place.keyed = true;
    place.key = {&kTfoTag, tfo->GetRefType(), tfo->GetResType(), tfo->GetDirection()};
    append(place.key, tfo->GetProperties());
    append(place.key, tfo->GetRefFaces());
    append(place.key, tfo->GetResFaces());
    // Distance >= (|t1 - t2| + angle / 30) / 2: the second transform of the distance moves by
    // the difference of the translations, turned, and both turn by the angle between the two
    // rotations, at least the difference of their angles.
    const CPoint3D t = tfo->GetTransfo().GetTranslation();
    place.placed = true;
    place.transfo = true;
    place.point[0] = t.x;
    place.point[1] = t.y;
    place.point[2] = t.z;
    place.point[3] = std::fabs(double(RadToDegree(tfo->GetTransfo().GetRotation().second))) / 30.0;
    place.cell = mTfoCell;
    place.reach = mCutoff * 1.01 + 0.005;
  } else if (const CResL* res = dynamic_cast<const CResL*>(&label)) {
    const t_Residue* type = res->GetResType();
    place.keyed = true;
    place.key = {&kResTag, type};
    append(place.key, res->GetProperties());
    // An RMSD is at least the distance between the centroids of the two point sets; amino
    // acids are compared by angles and stay unplaced.
    if (type && !type->is_AminoAcid()) {
      std::vector<CPoint3D> points;
      std::vector<const t_Atom*> types;
      res->ComparedAtoms(points, types);
      if (!points.empty()) {
        place.placed = true;
        for (const CPoint3D& p : points) {
          place.point[0] += p.x;
          place.point[1] += p.y;
          place.point[2] += p.z;
        }
        for (double& c : place.point)
          c /= double(points.size());
        place.atoms.assign(types.begin(), types.end());
        place.cell = mConfoCell;
        place.reach = mCutoff * 1.01 + 0.001;
      }
    }
  }
  return place;
}

DuplicateIndex::Cell DuplicateIndex::cellOf(const Place& place)
{
  Cell cell;
  for (int k = 0; k < 3; ++k)
    cell[std::size_t(k)] = static_cast<long long>(std::floor(place.point[k] / place.cell));
  return cell;
}

double DuplicateIndex::bound(const Place& a, const double* b)
{
  const double dx = a.point[0] - b[0], dy = a.point[1] - b[1], dz = a.point[2] - b[2];
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  return a.transfo ? (d + std::fabs(a.point[3] - b[3])) / 2 : d;
}

void DuplicateIndex::add(const CLabel& label, std::size_t position)
{
  mIndexed.push_back(&label);
  const Place place = placeOf(label);
  mPoints.push_back({place.point[0], place.point[1], place.point[2], place.point[3]});
  mPlaced.push_back(0);
  if (!place.keyed) {
    mUnkeyed.push_back(position);
    return;
  }
  Group& group = mGroups[place.key];
  group.all.push_back(position);
  if (place.placed && !group.hasAtoms) {
    group.atoms = place.atoms;
    group.hasAtoms = true;
  }
  if (place.placed && place.atoms == group.atoms) {
    group.cells[cellOf(place)].push_back(position);
    // Its distance to a label of the same atoms is bounded by their points.
    mPlaced.back() = 1;
  } else {
    group.anywhere.push_back(position);
  }
}

void DuplicateIndex::Prepare(const LabelSet& list, float cutoff)
{
  bool same = cutoff == mCutoff && mIndexed.size() <= list.size();
  for (std::size_t i = 0; same && i < mIndexed.size(); ++i)
    same = mIndexed[i] == list[i];
  if (!same)
    clear(cutoff);
  for (std::size_t i = mIndexed.size(); i < list.size(); ++i)
    add(*list[i], i);
}

bool DuplicateIndex::Passes(const CLabel& label, const LabelSet& list, float cutoff)
{
  if (cutoff != mCutoff || mIndexed.size() > list.size() ||
      (!mIndexed.empty() && mIndexed.back() != list[mIndexed.size() - 1]))
    Prepare(list, cutoff);
  for (std::size_t i = mIndexed.size(); i < list.size(); ++i)
    add(*list[i], i);

  const Place place = placeOf(label);
  std::vector<std::size_t> candidates = mUnkeyed;
  bool gridded = false;
  if (place.keyed) {
    auto found = mGroups.find(place.key);
    if (found != mGroups.end()) {
      const Group& group = found->second;
      if (place.placed && group.hasAtoms && place.atoms == group.atoms) {
        gridded = true;
        const Cell centre = cellOf(place);
        for (long long dx = -1; dx <= 1; ++dx)
          for (long long dy = -1; dy <= 1; ++dy)
            for (long long dz = -1; dz <= 1; ++dz) {
              auto cell = group.cells.find(Cell{centre[0] + dx, centre[1] + dy, centre[2] + dz});
              if (cell != group.cells.end())
                candidates.insert(candidates.end(), cell->second.begin(), cell->second.end());
            }
        candidates.insert(candidates.end(), group.anywhere.begin(), group.anywhere.end());
      } else {
        candidates.insert(candidates.end(), group.all.begin(), group.all.end());
      }
    }
  } else {
    // Nothing known of its kind: the whole list, as the walk.
    candidates.clear();
    for (std::size_t i = 0; i < list.size(); ++i)
      candidates.push_back(i);
  }
  // In the list's order, as the walk meets them.
  std::sort(candidates.begin(), candidates.end());
  for (std::size_t position : candidates) {
    // A stored label of the same cells placed too far for its bound is no duplicate.
    if (gridded && position < mPlaced.size() && mPlaced[position] &&
        bound(place, mPoints[position].data()) > place.reach)
      continue;
    const CLabel& stored = *list[position];
    if (stored == label && label.Distance(stored) < cutoff)
      return false;
  }
  return true;
}
