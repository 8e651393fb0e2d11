// The shared handle that Python objects hold to a library value: one cell (reference count,
// reader-writer lock, value) in one allocation. Copies of the handle share the cell; each
// operation takes the lock for its own duration only.
#pragma once

#include <memory>
#include <utility>

#include "core/rw_lock.hpp"

namespace tessaro_python::frame {

template <class T>
class Shared {
 public:
  explicit Shared(T value) : cell_(std::make_shared<Cell>(std::move(value))) {}

  // A new cell whose value is made in place from the result of `make()`, without a move.
  template <class Make>
  static Shared produce(Make&& make) {
    return Shared(std::make_shared<Cell>(Produced{}, make));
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
