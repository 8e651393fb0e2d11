// The shared handle that Python objects hold to a library value: one cell (reference count,
// reader-writer lock, value) in one allocation. Copies of the handle share the cell; each
// operation takes the lock for its own duration only.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "core/rw_lock.hpp"

namespace tessaro_python::frame {

// A short list of the freed memory blocks of one size: a block given back is kept for the next one
// taken, so that values made and dropped at a high rate (the products an expression is built from)
// cost no call of the allocator. The list is guarded by the interpreter lock, which every call that
// makes or drops a handle holds. Under the address sanitizer every block goes back to the
// allocator, which then sees each use after release.
template <std::size_t Size>
class BlockPool {
 public:
  static void* take() {
#ifndef __SANITIZE_ADDRESS__
    List& list = list_here();
    if (Node* node = list.head) {
      list.head = node->next;
      --list.count;
      return node;
    }
#endif
    return ::operator new(Size);
  }

  static void give(void* block) noexcept {
#ifndef __SANITIZE_ADDRESS__
    List& list = list_here();
    if (list.count < kKept) {
      list.head = ::new (block) Node{list.head};
      ++list.count;
      return;
    }
#endif
    ::operator delete(block);
  }

 private:
  static constexpr std::size_t kKept = 64;
  struct Node {
    Node* next;
  };
  // Trivially destroyed: the blocks still kept when the process ends go back with it, and a
  // block given back by a destructor that runs late still finds the list.
  struct List {
    Node* head = nullptr;
    std::size_t count = 0;
  };
  static_assert(Size >= sizeof(Node));

  static List& list_here() noexcept {
    static constinit List list;
    return list;
  }
};

// The allocator of cells kept in a BlockPool.
template <class U>
struct PooledAllocator {
  using value_type = U;
  static_assert(alignof(U) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  PooledAllocator() noexcept = default;
  template <class V>
  PooledAllocator(const PooledAllocator<V>&) noexcept {}

  U* allocate(std::size_t n) {
    if (n != 1) return std::allocator<U>().allocate(n);
    return static_cast<U*>(BlockPool<sizeof(U)>::take());
  }
  void deallocate(U* block, std::size_t n) noexcept {
    if (n != 1) return std::allocator<U>().deallocate(block, n);
    BlockPool<sizeof(U)>::give(block);
  }
  friend bool operator==(const PooledAllocator&, const PooledAllocator&) noexcept { return true; }
};

// `Pooled`: the cells come from a BlockPool, for values that many short-lived objects hold.
template <class T, bool Pooled = false>
class Shared {
  struct Cell;
  using Allocator = std::conditional_t<Pooled, PooledAllocator<Cell>, std::allocator<Cell>>;

 public:
  explicit Shared(T value) : cell_(std::allocate_shared<Cell>(Allocator(), std::move(value))) {}

  // A new cell whose value is made in place from the result of `make()`, without a move.
  template <class Make>
  static Shared produce(Make&& make) {
    return Shared(std::allocate_shared<Cell>(Allocator(), Produced{}, make));
  }

  tessaro_core::ReadGuard<T> read() const { return {cell_->lock, cell_->value}; }
  tessaro_core::WriteGuard<T> write() const { return {cell_->lock, cell_->value}; }

  // The cell's lock and value, for guards over one part of the value (a member the value keeps in
  // place): `ReadGuard<Part>(shared.lock(), shared.value().part())`.
  tessaro_core::RwLock& lock() const noexcept { return cell_->lock; }
  T& value() const noexcept { return cell_->value; }

  // For the collector's traversal (collect.hpp): `visit(value)` when this handle is the cell's only
  // one and its lock can be had at once, else 0.
  template <class Visit>
  int visit_sole(Visit&& visit) const noexcept {
    if (cell_.use_count() != 1 || !cell_->lock.try_peek()) return 0;
    const int result = visit(std::as_const(cell_->value));
    cell_->lock.end_peek();
    return result;
  }

  // Whether both handles share one cell.
  bool same(const Shared& other) const noexcept { return cell_ == other.cell_; }
  long use_count() const noexcept { return cell_.use_count(); }

 private:
  struct Produced {};
  struct Cell {
    explicit Cell(T v) : value(std::move(v)) {}
    template <class Make>
    Cell(Produced, Make& make) : value(make()) {}
    tessaro_core::RwLock lock;
    T value;
  };

  explicit Shared(std::shared_ptr<Cell> cell) noexcept : cell_(std::move(cell)) {}

  std::shared_ptr<Cell> cell_;
};

}  // namespace tessaro_python::frame
