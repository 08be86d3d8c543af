// An allocator for the nodes of the residues' atom indices: freed nodes are kept per thread and
// reused.
#ifndef MOLBASE_NODEPOOL_H
#define MOLBASE_NODEPOOL_H

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define MOLBASE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOLBASE_ASAN 1
#endif
#endif

namespace molbase_detail {

// Reading a structure makes and drops one index node per atom; keeping the freed ones spares
// the heap most of that work. Blocks are plain memory of one size, so one freed by another
// thread than the one that took it is reused all the same. At most kMax blocks are kept per
// thread; those left at thread exit are released, and blocks freed after that (by objects that
// outlive the thread's own storage, such as statics at process exit) go back to the heap.
template <std::size_t Size> class FreeBlocks {
public:
  static constexpr std::size_t kMax = 4096;

  static void* take()
  {
    if (FreeBlocks* pool = mine()) {
      if (Block* b = pool->mHead) {
        pool->mHead = b->next;
        --pool->mCount;
        return b;
      }
    }
    return ::operator new(Size);
  }

  static void give(void* p)
  {
    FreeBlocks* pool = mine();
    if (pool && pool->mCount < kMax) {
      Block* b = static_cast<Block*>(p);
      b->next = pool->mHead;
      pool->mHead = b;
      ++pool->mCount;
      return;
    }
    ::operator delete(p);
  }

  ~FreeBlocks()
  {
    while (Block* b = mHead) {
      mHead = b->next;
      ::operator delete(b);
    }
    sGone = true;
  }

private:
  struct Block {
    Block* next;
  };
  static_assert(Size >= sizeof(Block), "a block holds its link");

  static FreeBlocks* mine()
  {
    if (sGone)
      return nullptr;
    thread_local FreeBlocks pool;
    return &pool;
  }

  // Trivial, so still readable once the pool itself is gone.
  static inline thread_local bool sGone = false;
  Block* mHead = nullptr;
  std::size_t mCount = 0;
};

// Single objects come from the pool; arrays (which maps never ask for) from the heap. Sanitised
// builds take every node from the heap: the leak checker does not follow links through
// poisoned blocks, so pooled ones would show up as leaks and hide real ones.
#ifdef MOLBASE_ASAN
constexpr bool kPooledNodes = false;
#else
constexpr bool kPooledNodes = true;
#endif

template <class T> struct NodePool {
  using value_type = T;
  NodePool() = default;
  template <class U> NodePool(const NodePool<U>&) {}
  T* allocate(std::size_t n)
  {
    if (kPooledNodes && n == 1)
      return static_cast<T*>(FreeBlocks<sizeof(T)>::take());
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n)
  {
    if (kPooledNodes && n == 1)
      FreeBlocks<sizeof(T)>::give(p);
    else
      ::operator delete(p);
  }
  template <class U> bool operator==(const NodePool<U>&) const { return true; }
  template <class U> bool operator!=(const NodePool<U>&) const { return false; }
};

} // namespace molbase_detail

#undef MOLBASE_ASAN

#endif
