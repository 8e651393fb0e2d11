// `PyExpression`: the Python class of an expression. An object holds one `ExprContent`: an
// expression in a cell of its own, a live view of a model's objective (the objective the model
// has at each access, under the model's lock), or a small product (`c * x`, `x * y`, `c * x * y`)
// held in the object until something other than a sum reads it.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include "core/expression.hpp"
#include "core/ops/small_product.hpp"
#include "python/frame/sole_handle.hpp"
#include "util/rw_lock.hpp"
#include "python/frame/object.hpp"
#include "python/frame/shared.hpp"
#include "python/frame/to_python.hpp"

namespace tessaro_core {
class Model;
}

namespace tessaro_python::expression {

using tessaro_core::Expression;
using tessaro_core::SmallProduct;
// The cell of an expression of its own; most are made and dropped within one sum of products.
using ExprCell = frame::Shared<Expression, true>;
// The cell of a model, as a `PyModel` holds it: a view stands for its objective.
using ModelCell = frame::Shared<tessaro_core::Model>;

// What an access to an expression is for.
enum class Use : unsigned char {
  // Shared, the expression settled (the terms it holds back added).
  Read,
  // Shared, for the left operand of a sum or a difference (`Expression::plus`), which needs only
  // the sum it holds back added (`Expression::settle_sum`).
  SumLeft,
  // Exclusive, the expression as it stands (the in-place operations).
  Write,
};

// What the caller of an access guarantees while the access lasts.
enum class Span : unsigned char {
  // It may make Python objects, iterate, or let go of the interpreter lock (a `Detached` scope):
  // the cell's lock is always taken.
  MayRunPython,
  // It runs no Python code and keeps the interpreter lock (the arithmetic bodies), and holds the
  // content's object borrowed (shared for reading, exclusively for writing) or the content alone.
  // Another handle is made only by a call, which cannot run meanwhile: a handle that is its cell's
  // only one (`frame::sole_handle`) reaches the expression without the lock.
  NoPython,
};

// Access to an expression under its cell's lock (shared or exclusive), or without a lock.
template <bool Exclusive>
class ExprAccess {
 public:
  using Value = std::conditional_t<Exclusive, Expression, const Expression>;

  // `lock` null: no lock is taken.
  ExprAccess(tessaro_util::RwLock* lock, Value& value) : lock_(lock), value_(&value) {
    if (lock_ == nullptr) return;
    if constexpr (Exclusive) {
      lock_->lock();
    } else {
      lock_->lock_shared();
    }
  }
  ExprAccess(ExprAccess&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)), value_(other.value_) {}
  ExprAccess(const ExprAccess&) = delete;
  ExprAccess& operator=(const ExprAccess&) = delete;
  ~ExprAccess() {
    if (lock_ == nullptr) return;
    if constexpr (Exclusive) {
      lock_->unlock();
    } else {
      lock_->unlock_shared();
    }
  }

  Value& operator*() const noexcept { return *value_; }
  Value* operator->() const noexcept { return value_; }

 private:
  tessaro_util::RwLock* lock_;
  Value* value_;
};

class ExprContent {
 public:
  // A new cell holding `expression`.
  explicit ExprContent(Expression expression) : content_(std::in_place_index<0>, std::move(expression)) {}
  explicit ExprContent(ExprCell cell) noexcept : content_(std::in_place_index<0>, std::move(cell)) {}
  // A new cell holding the result of `make()`, made in place.
  template <class Make>
  static ExprContent produce(Make&& make) {
    return ExprContent(ExprCell::produce(std::forward<Make>(make)));
  }
  // A view of the objective of the model in `model`.
  explicit ExprContent(ModelCell model) noexcept : content_(std::in_place_index<1>, std::move(model)) {}
  // A small product, held in place.
  explicit ExprContent(SmallProduct small) noexcept : content_(std::in_place_index<2>, std::move(small)) {}
  // A copy is another handle to the same cell: a small product gets its cell first.
  ExprContent(const ExprContent& other) : content_(other.handle()) {}
  ExprContent(ExprContent&& other) noexcept = default;
  ExprContent& operator=(const ExprContent& other) {
    content_ = other.handle();
    return *this;
  }
  ExprContent& operator=(ExprContent&& other) noexcept = default;
  ~ExprContent() = default;

  bool is_view() const noexcept { return content_.index() == 1; }
  const ExprCell* own() const {
    settle();
    return std::get_if<0>(&content_);
  }
  const ModelCell* model() const noexcept { return std::get_if<1>(&content_); }
  // The small product held in place, if any. Every other access gives it a cell of its own first
  // (under the interpreter lock, which the module never releases), holding its expression.
  const SmallProduct* small() const noexcept { return std::get_if<2>(&content_); }

  // Access to the expression (for a view: the model's objective) for `U` while the result lives,
  // under the lock of its cell (for a view: of the model) unless `S` lets a sole handle go without.
  // A read settles first, under the exclusive lock, and again should another thread have held work
  // back before the shared lock was had.
  template <Use U, Span S = Span::MayRunPython>
  ExprAccess<U == Use::Write> access() const {
    settle();
    if (const ExprCell* cell = std::get_if<0>(&content_)) [[likely]] {
      if (S == Span::NoPython && frame::sole_handle(*cell)) return open<U>(nullptr, cell->value());
      return open<U>(&cell->lock(), cell->value());
    }
    const ModelCell& model = std::get<1>(content_);
    return open<U>(&model.lock(), objective(model));
  }

  // Whether both contents stand behind one lock: one cell, or views of one model (a small product
  // only with itself).
  bool same_cell(const ExprContent& other) const noexcept;

  // An independent copy of the expression, on the same environment, read under the shared lock.
  Expression copy() const {
    if (const SmallProduct* product = small()) return product->expression();
    return *access<Use::Read>();
  }
  // The environment: the expression's, or for a view the model's.
  tessaro_core::ArcEnv environment() const;

 private:
  // The objective a view stands for.
  static Expression& objective(const ModelCell& model);

  // `access()` once the lock (null: none) is chosen.
  template <Use U>
  static ExprAccess<U == Use::Write> open(tessaro_util::RwLock* lock, Expression& value) {
    if constexpr (U == Use::Write) {
      return {lock, value};
    } else {
      const auto done = [&] { return U == Use::SumLeft ? !value.holds_sum() : value.settled(); };
      const auto add_held = [&] { U == Use::SumLeft ? value.settle_sum() : value.settle(); };
      if (lock == nullptr) {
        add_held();
        return {nullptr, value};
      }
      for (;;) {
        {
          ExprAccess<false> shared(lock, value);
          if (done()) return shared;
        }
        const ExprAccess<true> exclusive(lock, value);
        add_held();
      }
    }
  }

  using Variant = std::variant<ExprCell, ModelCell, SmallProduct>;
  void settle() const {
    if (content_.index() == 2) [[unlikely]] settle_small();
  }
  void settle_small() const;
  // Another handle to this content's cell or model, after `settle()`.
  Variant handle() const;

  mutable Variant content_;
};

struct PyExpression : frame::ClassDef<PyExpression, "PyExpression", frame::kSubclassableGuarded> {
  using Constructor = frame::Def<"PyExpression(env=None)">;
  using Content = ExprContent;
  // Every operator makes one; most are dropped at once (the products of a sum).
  static constexpr bool pooled = true;
  // What str() prints: the expression read settled.
  static ExprAccess<false> printable(const ExprContent& content) { return content.access<Use::Read>(); }
};

// A new `PyExpression` (the class itself) holding `expression` in a new cell; null with the error
// set.
PyObject* new_expression(Expression expression);
// The same holding `content`.
PyObject* new_expression(ExprContent content);
// The same holding the content that `make()` returns, made in the object's place.
template <class Make>
PyObject* make_expression(Make&& make) {
  return frame::Class<PyExpression>::create_with(make);
}
// The same for the expression that `make()` returns, made in place in the new cell.
template <class Make>
PyObject* produce_expression(Make&& make) {
  return make_expression([&] { return ExprContent::produce(make); });
}

}  // namespace tessaro_python::expression
