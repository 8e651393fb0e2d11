// Term iteration: `expr.items()` hands out a `PyExpressionIterator` over a snapshot of the terms,
// which yields (term view, bias) pairs; the views `PyConstant`, `PyLinear`, `PyQuadratic` and
// `PyHigherOrder` suit class patterns.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/var_ref.hpp"
#include "python/expression/expression.hpp"
#include "python/frame/object.hpp"
#include "python/frame/to_python.hpp"

namespace tessaro_python::expression {

// The terms of an expression at one moment, with the position of the next one.
struct TermList {
  struct Term {
    std::uint32_t first;  // the term's ids are ids[first, first + count)
    std::uint32_t count;
    double bias;
  };

  explicit TermList(tessaro_core::ArcEnv environment) noexcept : env(std::move(environment)) {}

  tessaro_core::ArcEnv env;
  std::vector<tessaro_core::VarId> ids;
  std::vector<Term> terms;
  std::uint64_t position = 0;
};

struct PyExpressionIterator : frame::ClassDef<PyExpressionIterator, "PyExpressionIterator", frame::kGuarded> {
  using Content = TermList;
};

struct PyConstant : frame::ClassDef<PyConstant, "PyConstant", frame::kSubclassableGuarded> {
  struct Content {};
  static constexpr bool read_only = true;
};
struct PyLinear : frame::ClassDef<PyLinear, "PyLinear", frame::kSubclassableGuarded> {
  using Content = tessaro_core::VarRef;
  static constexpr bool read_only = true;
};
struct PyQuadratic : frame::ClassDef<PyQuadratic, "PyQuadratic", frame::kSubclassableGuarded> {
  using Content = std::pair<tessaro_core::VarRef, tessaro_core::VarRef>;
  static constexpr bool read_only = true;
};
struct PyHigherOrder : frame::ClassDef<PyHigherOrder, "PyHigherOrder", frame::kSubclassableGuarded> {
  using Content = std::vector<tessaro_core::VarRef>;
  static constexpr bool read_only = true;
};

// The terms of `content` as they are now, for a new iterator: linear, quadratic, higher-order,
// then the offset, every zero bias left out.
TermList snapshot_terms(const ExprContent& content);

}  // namespace tessaro_python::expression
