// Nodes of cladon's cluster tree: complete linkage, the dendrogram layout and the export of
// a node's members to the outside viewer.
#include "cladon/CRmsEngine.h"

#include "cladon/Viewer.h"

#include "molbase/CException.h"
#include "molbase/Pdbstream.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace cladon {

namespace {
const char* fileName(const CRmsEngine& engine, int index)
{
  const char* name = engine.GetFrags()[std::size_t(index)].GetName();
  return name ? name : "(null)";
}
} // namespace

CGroup::CGroup(float h, int index, CRmsEngine* e) : height(h), members{index}, engine(e) {}

CGroup::CGroup(float h, CRmsEngine* e, CGroup* a, CGroup* b)
    : height(h), members(a->members), engine(e), left(a), right(b)
{
  members.insert(b->members.begin(), b->members.end());
}

float CGroup::Distance(const CGroup& other) const
{
  float largest = 0;
  for (int i : members)
    for (int j : other.members) {
      const float d = engine->Distance(i, j);
      if (d > largest)
        largest = d;
    }
  return largest;
}

void CGroup::SetInSpace(float x0, float y0, float width, float h)
{
  const std::size_t n = engine->GetFrags().size();
  const float step = n > 1 ? h / float(n - 1) : 0;
  float runningY = y0;
  layOut(x0, width, height, step, runningY);
}

void CGroup::layOut(float x0, float width, float rootHeight, float step, float& runningY)
{
  if (left == nullptr || right == nullptr) {
    x = x0;
    y = runningY;
    runningY += step;
    return;
  }
  left->layOut(x0, width, rootHeight, step, runningY);
  right->layOut(x0, width, rootHeight, step, runningY);
  // All distances zero: every node stands in the leaves' column.
  x = rootHeight > 0 ? x0 + width * (height / rootHeight) : x0;
  y = (left->y + right->y) / 2;
}

void CGroup::RasmolDisplay()
{
  // The fixed name lies in a directory that every user writes: the file is made under a
  // fresh name of our own and then renamed over it, so that a link planted under the fixed
  // name is replaced rather than followed.
  const std::string target = CRmsEngine::kViewerFile;
  std::string scratch = target + ".XXXXXX";
  const int fd = mkstemp(scratch.data());
  if (fd < 0)
    throw CException("File ") << target.c_str() << " cannot be written: " << std::strerror(errno);
  close(fd);

  try {
    ofPdbstream out;
    out.open(scratch.c_str());
    if (!out.is_open() || !out)
      throw CException("File ") << target.c_str() << " cannot be written.";
    CRmsEngine::WriteAlignmentHeader(out);
    int previous = -1;
    for (int m : members) {
      if (previous >= 0) {
        std::cout << "Aligning" << std::endl;
        engine->frag(previous).Align(engine->frag(m));
      }
      out << engine->frag(m);
      static_cast<std::ostream&>(out) << "TER" << '\n' << "REMARK" << '\n';
      previous = m;
    }
    out.close();
    if (!out)
      throw CException("File ") << target.c_str() << " cannot be written.";
    if (std::rename(scratch.c_str(), target.c_str()) != 0)
      throw CException("File ") << target.c_str() << " cannot be written: " << std::strerror(errno);
  } catch (...) {
    std::remove(scratch.c_str());
    throw;
  }

  const char* const viewer[] = {"xterm", "-e", "rasmol", CRmsEngine::kViewerFile, nullptr};
  StartDetached(viewer);
}

std::ostream& operator<<(std::ostream& os, CGroup& group)
{
  os << "Cluster with maximum distance of: " << group.height << " Angstroms." << std::endl;
  if (group.lms_member < 0)
    os << "LMS member is unknown" << std::endl;
  else
    os << "LMS member is " << fileName(*group.engine, group.lms_member) << std::endl;
  for (int m : group.members)
    os << "  " << fileName(*group.engine, m) << std::endl;
  return os;
}

} // namespace cladon
