// Four floats computed side by side (the GCC and Clang vector extension: SSE on x86-64, NEON
// on ARM, plain code elsewhere). Each lane computes as the same scalar expression would, bit
// for bit: vectorising changes no result.
#ifndef MOLBASE_LANES_H
#define MOLBASE_LANES_H

#include <cstring>

namespace lanes {

using Floats = float __attribute__((vector_size(4 * sizeof(float))));
using Mask = int __attribute__((vector_size(4 * sizeof(int))));
constexpr unsigned kCount = 4;

inline Floats Load(const float* p)
{
  Floats v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store(float* p, Floats v)
{
  std::memcpy(p, &v, sizeof v);
}

inline Floats Splat(float f)
{
  return Floats{f, f, f, f};
}

inline bool Any(Mask m)
{
  return (m[0] | m[1] | m[2] | m[3]) != 0;
}

} // namespace lanes

#endif
