// TslOwn and TslList: the owning, deep-copying pointer and list of the syntax-tree nodes.
#ifndef TESSEL_TSLOWN_H
#define TESSEL_TSLOWN_H

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace tsl_detail {
template <class T, class = void> struct HasClone : std::false_type {
};
template <class T>
struct HasClone<T, std::void_t<decltype(std::declval<const T&>().clone())>> : std::true_type {
};
} // namespace tsl_detail

// Every node owns what it points to and copies it deeply. TslOwn<T> is a nullable owning
// pointer (null marks an absent optional field) whose copy is a copy of the pointee: through
// `clone` for the polymorphic families, so a child keeps its own class, else through T's copy
// constructor. Assignment builds the new pointee before it frees the old one, and does
// nothing when a field is assigned to itself.
template <class T> class TslOwn {
public:
  TslOwn() = default;
  TslOwn(std::nullptr_t) {}
  // Takes over p, as every node constructor does with the pointers it is given.
  explicit TslOwn(T* p) : mPtr(p) {}
  TslOwn(const TslOwn& other) : mPtr(copyOf(other.get())) {}
  TslOwn(TslOwn&&) noexcept = default;
  ~TslOwn() = default;

  TslOwn& operator=(const TslOwn& other)
  {
    if (this != &other)
      mPtr.reset(copyOf(other.get()));
    return *this;
  }
  TslOwn& operator=(TslOwn&&) noexcept = default;
  TslOwn& operator=(std::nullptr_t)
  {
    mPtr.reset();
    return *this;
  }

  T* get() const { return mPtr.get(); }
  T* operator->() const { return mPtr.get(); }
  T& operator*() const { return *mPtr; }
  explicit operator bool() const { return mPtr != nullptr; }

  // Frees the current pointee and takes over p.
  void reset(T* p = nullptr) { mPtr.reset(p); }
  // Hands the pointee to the caller, leaving the field null.
  T* release() { return mPtr.release(); }

private:
  static T* copyOf(const T* p)
  {
    if (!p)
      return nullptr;
    if constexpr (tsl_detail::HasClone<T>::value)
      return static_cast<T*>(p->clone());
    else
      return new T(*p);
  }

  std::unique_ptr<T> mPtr;
};

template <class T> bool operator==(const TslOwn<T>& p, std::nullptr_t)
{
  return !p;
}
template <class T> bool operator!=(const TslOwn<T>& p, std::nullptr_t)
{
  return bool(p);
}

// An ordered list of owned elements in script order; lists themselves are held through a
// TslOwn, so a list field may be absent (null) where the node says it is optional.
template <class T> using TslList = std::vector<TslOwn<T>>;

#endif
