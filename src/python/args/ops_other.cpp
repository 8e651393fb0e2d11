/*
 * Recognises an operand by trying the cheap exact-type checks first and the general union last.
 * The result is always read through `ref_`, which points either into the Python object or into
 * `owned_`, where the union's conversion is kept. A match must therefore outlive each use of the
 * reference it gives, and the Python object must stay alive as long.
 */
#include "python/args/ops_other.hpp"
#include "python/frame/into_python.hpp"

namespace tessaro_python::args {

namespace {

using Expr = frame::Class<expression::PyExpression>;
using Var = frame::Class<variable::PyVariable>;

PyObject* expr_attribute = nullptr;
PyObject* var_attribute = nullptr;

// `value`, the private attribute of a wrapper (a reference taken over), converted by `Arg` as the
// operand of alternative `Kind`; false with the conversion's error set.
template <std::size_t Kind, class Arg>
bool unwrapped(PyObject* value, std::optional<OpsOther::Payload>& out) {
  std::optional<typename Arg::Payload> taken;
  const bool ok = Arg::extract(value, taken);
  // The attribute's reference was taken over, so it is dropped whether or not the conversion
  // succeeded.
  frame::python_code::drop(value);
  if (ok) out.emplace(std::in_place_index<Kind>, std::move(*taken));
  return ok;
}

}  // namespace

// Inline in both forms: 11 instructions per term of `+=` of products.
[[gnu::always_inline]] inline bool OperandMatch::own_expression(PyObject* object) {
  // Only the exact type is read in place; a subclass instance falls through to the union.
  if (Py_TYPE(object) != Expr::type()) return false;
  const expression::ExprContent* content = Expr::try_ref(object, borrow_);
  if (content == nullptr) return false;
  ref_ = content;
  return true;
}

// The operand read from `owned_`, when `taken`.
bool OperandMatch::owned(bool taken) noexcept {
  if (!taken) return false;
  // The two handles are pointed to inside `owned_`, whereas a number is copied into `ref_`.
  switch (owned_->index()) {
    case OpsOther::kExpr: ref_ = &std::get<OpsOther::kExpr>(*owned_); break;
    case OpsOther::kVar: ref_ = &std::get<OpsOther::kVar>(*owned_); break;
    default: ref_ = std::get<OpsOther::kNum>(*owned_); break;
  }
  return true;
}

bool OperandMatch::match_rest(PyObject* object) {
  return own_expression(object) || owned(OpsOther::Union::match(object, owned_));
}

bool OperandMatch::extract(PyObject* object, bool unwrap) {
  if (exact(object, ref_) || own_expression(object)) return true;
  if (!unwrap) return owned(OpsOther::Union::extract(object, owned_));
  // Finding `_expr` settles the kind: if its value does not convert, the item fails, and neither
  // `_v` nor the union is tried.
  if (PyObject* value = wrapped(object, OpsOther::kExpr)) {
    return owned(unwrapped<OpsOther::kExpr, PyExprArg>(value, owned_));
  }
  if (PyObject* value = wrapped(object, OpsOther::kVar)) {
    return owned(unwrapped<OpsOther::kVar, PyVarArg>(value, owned_));
  }
  return owned(OpsOther::Union::extract(object, owned_));
}

OpsOther::Payload OperandMatch::take() {
  using Payload = OpsOther::Payload;
  // Moving out leaves `ref_` pointing at a moved-from value, so after this the match must not be
  // read again. Operands read in place are copied instead, since the Python object still owns
  // them.
  if (owned_) return std::move(*owned_);
  switch (ref_.index()) {
    case OpsOther::kExpr: return Payload(std::in_place_index<OpsOther::kExpr>, *std::get<OpsOther::kExpr>(ref_));
    case OpsOther::kVar: return Payload(std::in_place_index<OpsOther::kVar>, *std::get<OpsOther::kVar>(ref_));
    default: return Payload(std::in_place_index<OpsOther::kNum>, std::get<OpsOther::kNum>(ref_));
  }
}

PyObject* OperandMatch::wrapped(PyObject* object, std::size_t kind) {
  PyTypeObject* type = Py_TYPE(object);
  // These types are ruled out before the lookup, which saves an attribute search on the commonest
  // items.
  if (type == Expr::type() || type == Var::type() || detail::plain_value(object)) return nullptr;
  return kind == OpsOther::kExpr ? detail::lookup_attribute(object, expr_attribute, "_expr")
                                 : detail::lookup_attribute(object, var_attribute, "_v");
}

}  // namespace tessaro_python::args
