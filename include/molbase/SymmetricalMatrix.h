// A symmetric n by n matrix without its diagonal, kept as the strict upper triangle row by row.
#ifndef MOLBASE_SYMMETRICALMATRIX_H
#define MOLBASE_SYMMETRICALMATRIX_H

#include "molbase/CException.h"

#include <algorithm>
#include <climits>
#include <cstddef>

// Element (a, b), a < b, lies at a*n - a*(a+3)/2 + b - 1; (i, j) and (j, i) are one element.
// destroyFn, when set, is called on the address of every element before its storage goes
// (for matrices of pointers); assignment keeps the target's own function.
template <class T> class SymmetricalMatrix {
public:
  using DestroyFn = void (*)(T*);

  explicit SymmetricalMatrix(int n = 0, DestroyFn destroy = nullptr)
      : count(Count(n)), size(n < 0 ? 0 : n), destroyFn(destroy)
  {
    // Elements start unset: callers fill every pair before reading it.
    data = count > 0 ? new T[static_cast<std::size_t>(count)] : nullptr;
  }

  SymmetricalMatrix(const SymmetricalMatrix& other)
      : count(other.count), size(other.size), destroyFn(other.destroyFn)
  {
    data = count > 0 ? new T[static_cast<std::size_t>(count)] : nullptr;
    std::copy(other.data, other.data + count, data);
  }

  SymmetricalMatrix& operator=(const SymmetricalMatrix& other)
  {
    if (this == &other)
      return *this;
    // Allocate first, so that a failed allocation leaves this matrix whole.
    T* copy = other.count > 0 ? new T[static_cast<std::size_t>(other.count)] : nullptr;
    std::copy(other.data, other.data + other.count, copy);
    release();
    data = copy;
    count = other.count;
    size = other.size;
    return *this;
  }

  ~SymmetricalMatrix() { release(); }

  // Throws CFatalIntLibException for equal indexes or an index outside 0..n-1.
  T& ref(int i, int j) { return data[index(i, j)]; }
  const T& ref(int i, int j) const { return data[index(i, j)]; }

  // Releases everything and leaves a 0 by 0 matrix.
  void clear()
  {
    release();
    count = 0;
    size = 0;
  }

  int GetSize() const { return size; }
  int GetCount() const { return count; }
  // The elements in their order (null for fewer than two rows).
  const T* Data() const { return data; }

  // Position of the pair (a, b), a < b, in a triangle of dimension n; no check.
  static std::size_t Index(std::size_t a, std::size_t b, std::size_t n)
  {
    return a * n - a * (a + 3) / 2 + b - 1;
  }

private:
  // The count is an int: a dimension whose triangle does not fit one is refused.
  static int Count(int n)
  {
    long long c = n > 1 ? static_cast<long long>(n) * (n - 1) / 2 : 0;
    if (c > INT_MAX)
      throw CFatalIntLibException("", "include/molbase/SymmetricalMatrix", __LINE__)
          << n << 'x' << n << " matrix is too large.";
    return static_cast<int>(c);
  }

  std::size_t index(int i, int j) const
  {
    if (i == j || i < 0 || j < 0 || i >= size || j >= size)
      throw CFatalIntLibException("", "include/molbase/SymmetricalMatrix", 132)
          << size << 'x' << size << " matrix indexes (" << i << ',' << j << ") out of bounds.";
    int a = std::min(i, j), b = std::max(i, j);
    return Index(static_cast<std::size_t>(a), static_cast<std::size_t>(b),
                 static_cast<std::size_t>(size));
  }

  void release()
  {
    if (destroyFn != nullptr)
      for (int k = 0; k < count; ++k)
        destroyFn(data + k);
    delete[] data;
    data = nullptr;
  }

  T* data = nullptr;
  int count = 0;
  int size = 0;
  DestroyFn destroyFn = nullptr;
};

#endif
