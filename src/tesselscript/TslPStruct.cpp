// The leaf nodes, the statement output operator and the shared printing pieces.
#include "tesselscript/TslPStruct.h"

#include "tesselscript/TslPrint.h"
#include "tesselscript/TslVisitor.h"

#include <climits>
#include <cmath>
#include <cstring>

std::ostream& operator<<(std::ostream& os, const TslPStruct& statement)
{
  statement.prettyDisplay(os, 0);
  return os;
}

void TslResRefStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslFGRefStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslFGRefStruc::display(std::ostream& os) const
{
  if (quoted)
    os << '\'' << name << '\'';
  else
    os << name;
}

namespace {
// rint under the default rounding mode: halves go to even. The value is held at the int
// range (and NaN taken as 0), since the cast of an out-of-range float is undefined.
int roundedCount(float value)
{
  double rounded = std::rint(static_cast<double>(value));
  if (std::isnan(rounded))
    return 0;
  if (rounded >= static_cast<double>(INT_MAX))
    return INT_MAX;
  if (rounded <= static_cast<double>(INT_MIN))
    return INT_MIN;
  return static_cast<int>(rounded);
}
} // namespace

TslSamplingSize::TslSamplingSize(float value, bool isCount) : countFlag(isCount)
{
  if (isCount)
    this->value.count = roundedCount(value);
  else
    this->value.ratio = value / 100.0f;
}

// The word is read as the caller asks, whichever of the two it holds.
int TslSamplingSize::getCount() const
{
  int count;
  std::memcpy(&count, &value, sizeof count);
  return count;
}

float TslSamplingSize::getRatio() const
{
  float ratio;
  std::memcpy(&ratio, &value, sizeof ratio);
  return ratio;
}

void TslSamplingSize::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslSamplingSize::display(std::ostream& os) const
{
  if (countFlag)
    os << getCount();
  else
    os << getRatio() * 100.0f << '%';
}

void TslSamplingSize::prettyDisplay(std::ostream& os, int) const
{
  display(os);
}

void TslWriteResRef(std::ostream& os, const TslResRefStruc& ref)
{
  if (ref.chain != ' ')
    os << ref.chain;
  os << ref.number;
}

void TslWriteQuoted(std::ostream& os, const std::string& text)
{
  os << '"' << text << '"';
}

void TslWriteAtomOptions(std::ostream& os, int atomSet, int hydrogen)
{
  static const char* const kAtomSetWords[] = {" all", " base_only", " backbone_only", " pse_only"};
  if (atomSet >= 0 && atomSet < 4)
    os << kAtomSetWords[atomSet];
  if (hydrogen == 5)
    os << " no_hydrogen";
}
