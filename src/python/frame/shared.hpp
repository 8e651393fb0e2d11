// The shared handle that Python objects hold to a library value: one cell (reference count,
// reader-writer lock, value) in one allocation. Copies of the handle share the cell; each
// operation takes the lock for its own duration only.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "python/frame/sole_handle.hpp"
#include "util/rw_lock.hpp"
#include "python/frame/block_pool.hpp"

namespace tessaro_python::frame {

// The allocator of cells kept in a BlockPool.
template <class U>
struct PooledAllocator {
  using Pool = BlockPool<sizeof(U), &new_block, &delete_block>;

  using value_type = U;
  static_assert(alignof(U) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  PooledAllocator() noexcept = default;
  template <class V>
  PooledAllocator(const PooledAllocator<V>&) noexcept {}

  U* allocate(std::size_t n) {
    if (n != 1) return std::allocator<U>().allocate(n);
    return static_cast<U*>(Pool::take());
  }
  void deallocate(U* block, std::size_t n) noexcept {
    if (n != 1) return std::allocator<U>().deallocate(block, n);
    Pool::give(block);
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

  // Shared access; a value that holds work back is settled first.
  tessaro_util::ReadGuard<T> read() const { return tessaro_util::read_settled(cell_->lock, cell_->value); }
  tessaro_util::WriteGuard<T> write() const { return {cell_->lock, cell_->value}; }

  // The cell's lock and value, for guards over one part of the value (a member the value keeps in
  // place): `ReadGuard<Part>(shared.lock(), shared.value().part())`.
  tessaro_util::RwLock& lock() const noexcept { return cell_->lock; }
  T& value() const noexcept { return cell_->value; }

  // For the collector's traversal (collect.hpp): `visit(value)` when this handle is the cell's only
  // one and its lock can be had at once, else 0.
  template <class Visit>
  int visit_sole(Visit&& visit) const noexcept {
    if (!sole_handle(cell_) || !cell_->lock.try_peek()) return 0;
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
    tessaro_util::RwLock lock;
    T value;
  };

  explicit Shared(std::shared_ptr<Cell> cell) noexcept : cell_(std::move(cell)) {}

  std::shared_ptr<Cell> cell_;
};

}  // namespace tessaro_python::frame
