#include "hook_classes.hpp"

#include <cstring>
#include <new>

#include "error/fault.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"

namespace tessaro_hooks {

namespace {

using Hook = frame::Class<PyHook>;

bool to_long_long(PyObject* object, long long& out) {
  PyObject* index = PyNumber_Index(object);
  if (index == nullptr) return false;
  out = PyLong_AsLongLong(index);
  Py_DECREF(index);
  return !(out == -1 && PyErr_Occurred());
}

bool to_bool(PyObject* object, bool& out) {
  const int truth = PyObject_IsTrue(object);
  out = truth == 1;
  return truth >= 0;
}

PyObject* hook_tuple(PyObject* const* args, std::size_t count) {
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(count));
  if (tuple == nullptr) return nullptr;
  for (std::size_t i = 0; i < count; ++i) PyTuple_SET_ITEM(tuple, i, Py_NewRef(args[i] ? args[i] : Py_None));
  return tuple;
}

// ---- PyHook: creation -------------------------------------------------------------------------

constinit frame::Signature<1> new_signature{"PyHook", "__new__", {"value"}, 0};

PyObject* hook_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  frame::Signature<1>::Arguments a;
  if (!new_signature.match(args, kwargs, a)) return nullptr;
  HookContent content;
  if (a[0] != nullptr && !frame::convert_argument("value", a[0], content.value, to_long_long)) return nullptr;
  return Hook::create_of_type(content, type);
}

const frame::SlotEntry creation_slots[] = {frame::slot<Py_tp_new, &hook_new>()};
frame::MemberBlock creation_block{PyHook::state(), {}, creation_slots};

// ---- PyHook: argument forms -------------------------------------------------------------------

constinit frame::Signature<1> get_linear_signature{"PyHook", "get_linear", {"var"}, 1};
constinit frame::Signature<6> print_signature{
    "PyHook",
    "print",
    {"layout", "max_line_len", "max_col_len", "max_lines", "max_var_name_len", "show_metadata"},
    6};
constinit frame::Signature<2> add_constraint_signature{"PyHook", "add_constraint", {"constraint", "name"}, 1};
constinit frame::Signature<2> encode_signature{"PyHook", "encode", {"compress", "level"}, 0};
constinit frame::Signature<1> decode_signature{"PyHook", "decode", {"data"}, 1};
constinit frame::Signature<1> from_capsule_signature{"PyHook", "_from_capsule", {"capsule"}, 1};

template <auto& S>
PyObject* echo(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  typename std::remove_reference_t<decltype(S)>::Arguments a;
  if (!S.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  if (Hook::extract_ref(self, borrow) == nullptr) return nullptr;
  return hook_tuple(a.data(), a.size());
}

PyObject* encode(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<2>::Arguments a;
  if (!encode_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  if (Hook::extract_ref(self, borrow) == nullptr) return nullptr;
  bool compress = true;
  long long level = 3;
  if (a[0] != nullptr && !frame::convert_argument("compress", a[0], compress, to_bool)) return nullptr;
  if (a[1] != nullptr && !frame::convert_argument("level", a[1], level, to_long_long)) return nullptr;
  PyObject* number = PyLong_FromLongLong(level);
  if (number == nullptr) return nullptr;
  PyObject* result = PyTuple_Pack(2, compress ? Py_True : Py_False, number);
  Py_DECREF(number);
  return result;
}

PyObject* decode(PyObject* cls, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!decode_signature.match(args, nargs, kwnames, a)) return nullptr;
  return Py_BuildValue("(OO)", cls, a[0]);
}

PyObject* from_capsule(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!from_capsule_signature.match(args, nargs, kwnames, a)) return nullptr;
  return Py_BuildValue("(OO)", self ? self : Py_None, a[0]);
}

PyObject* inv(PyObject* self) {
  frame::Borrow borrow;
  const HookContent* content = Hook::extract_ref(self, borrow);
  if (content == nullptr) return nullptr;
  return PyLong_FromLongLong(-content->value);
}

const frame::MemberEntry form_members[] = {
    frame::method<&echo<get_linear_signature>>("get_linear", "get_linear($self, var)\n--\n\n"),
    frame::method<&echo<print_signature>>(
        "print",
        "print($self, layout, max_line_len, max_col_len, max_lines, max_var_name_len, show_metadata)\n--\n\n"),
    frame::method<&echo<add_constraint_signature>>("add_constraint",
                                                   "add_constraint($self, constraint, name=None)\n--\n\n"),
    frame::method<&encode>("encode", "encode($self, compress=True, level=3)\n--\n\n"),
    frame::class_method<&decode>("decode", "decode($cls, data)\n--\n\n"),
    frame::static_method<&from_capsule>("_from_capsule", "_from_capsule(capsule)\n--\n\n"),
    frame::method<&inv>("inv", "inv($self)\n--\n\n"),
};
frame::MemberBlock form_block{PyHook::state(), form_members, {}};

// ---- PyHook: borrows ---------------------------------------------------------------------------

constinit frame::Signature<1> is_equal_signature{"PyHook", "is_equal", {"other"}, 1};
constinit frame::Signature<1> absorb_signature{"PyHook", "absorb", {"other"}, 1};
constinit frame::Signature<1> lend_signature{"PyHook", "lend", {"other"}, 1};
constinit frame::Signature<1> call_signature{"PyHook", "call", {"callback"}, 1};
constinit frame::Signature<1> call_mut_signature{"PyHook", "call_mut", {"callback"}, 1};
constinit frame::Signature<1> set_value_signature{"PyHook", "set_value", {"value"}, 1};
constinit frame::Signature<1> set_length_signature{"PyHook", "set_length", {"length"}, 1};

// Shared receiver, shared argument.
PyObject* is_equal(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!is_equal_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow, other_borrow;
  const HookContent* content = Hook::extract_ref(self, borrow);
  if (content == nullptr) return nullptr;
  const HookContent* other = Hook::extract_ref(a[0], other_borrow);
  if (other == nullptr) {
    frame::wrap_argument_error("other");
    return nullptr;
  }
  return PyBool_FromLong(content->value == other->value);
}

// Exclusive receiver, shared argument.
PyObject* absorb(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!absorb_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow, other_borrow;
  HookContent* content = Hook::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  const HookContent* other = Hook::extract_ref(a[0], other_borrow);
  if (other == nullptr) {
    frame::wrap_argument_error("other");
    return nullptr;
  }
  content->value += other->value;
  Py_RETURN_NONE;
}

// Shared receiver, exclusive argument.
PyObject* lend(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!lend_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow, other_borrow;
  const HookContent* content = Hook::extract_ref(self, borrow);
  if (content == nullptr) return nullptr;
  HookContent* other = Hook::extract_ref_mut(a[0], other_borrow);
  if (other == nullptr) {
    frame::wrap_argument_error("other");
    return nullptr;
  }
  other->value = content->value;
  Py_RETURN_NONE;
}

// Calls back into Python while the receiver stays borrowed, as a method running a user's pass.
template <auto& S, bool Exclusive>
PyObject* call_back(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!S.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  const HookContent* content = Exclusive ? Hook::extract_ref_mut(self, borrow) : Hook::extract_ref(self, borrow);
  if (content == nullptr) return nullptr;
  return PyObject_CallNoArgs(a[0]);
}

PyObject* set_value(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!set_value_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  HookContent* content = Hook::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  if (!frame::convert_argument("value", a[0], content->value, to_long_long)) return nullptr;
  Py_RETURN_NONE;
}

bool to_size(PyObject* object, std::size_t& out) {
  out = PyLong_AsSize_t(object);
  return !(out == static_cast<std::size_t>(-1) && PyErr_Occurred());
}

PyObject* set_length(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!set_length_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  HookContent* content = Hook::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  if (!frame::convert_argument("length", a[0], content->length, to_size)) return nullptr;
  Py_RETURN_NONE;
}

PyObject* fail_in_body(PyObject* self) {
  frame::Borrow borrow;
  if (Hook::extract_ref_mut(self, borrow) == nullptr) return nullptr;
  PyErr_SetString(PyExc_ValueError, "the body failed");
  return nullptr;
}

PyObject* fail_in_result(PyObject* self) {
  frame::Borrow borrow;
  if (Hook::extract_ref(self, borrow) == nullptr) return nullptr;
  return PyUnicode_DecodeUTF8("\xff", 1, "strict");
}

PyObject* fault(PyObject* self) {
  frame::Borrow borrow;
  if (Hook::extract_ref_mut(self, borrow) == nullptr) return nullptr;
  tessaro_error::raise_fault("the hook broke an invariant");
}

PyObject* exhaust(PyObject* self) {
  frame::Borrow borrow;
  if (Hook::extract_ref(self, borrow) == nullptr) return nullptr;
  throw std::bad_alloc();
}

const frame::MemberEntry borrow_members[] = {
    frame::method<&is_equal>("is_equal", "is_equal($self, other)\n--\n\n"),
    frame::method<&absorb>("absorb", "absorb($self, other)\n--\n\n"),
    frame::method<&lend>("lend", "lend($self, other)\n--\n\n"),
    frame::method<&call_back<call_signature, false>>("call", "call($self, callback)\n--\n\n"),
    frame::method<&call_back<call_mut_signature, true>>("call_mut", "call_mut($self, callback)\n--\n\n"),
    frame::method<&set_value>("set_value", "set_value($self, value)\n--\n\n"),
    frame::method<&set_length>("set_length", "set_length($self, length)\n--\n\n"),
    frame::method<&fail_in_body>("fail_in_body", "fail_in_body($self)\n--\n\n"),
    frame::method<&fail_in_result>("fail_in_result", "fail_in_result($self)\n--\n\n"),
    frame::method<&fault>("fault", "fault($self)\n--\n\n"),
    frame::method<&exhaust>("exhaust", "exhaust($self)\n--\n\n"),
};
frame::MemberBlock borrow_block{PyHook::state(), borrow_members, {}};

// ---- PyHook: properties -----------------------------------------------------------------------

PyObject* get_value(PyObject* self) {
  frame::Borrow borrow;
  const HookContent* content = Hook::extract_ref(self, borrow);
  if (content == nullptr) return nullptr;
  return PyLong_FromLongLong(content->value);
}

int store_value(PyObject* self, PyObject* value) {
  frame::Borrow borrow;
  HookContent* content = Hook::extract_ref_mut(self, borrow);
  if (content == nullptr) return -1;
  return frame::convert_argument("value", value, content->value, to_long_long) ? 0 : -1;
}

PyObject* get_label(PyObject*) { return PyUnicode_FromString("hook"); }
int store_label(PyObject*, PyObject*) { return 0; }

// The getter of `value` is intrinsic; the halves of `label` come in two blocks, the setter's
// registered last.
const frame::MemberEntry intrinsic_members[] = {frame::getter("value", &get_value, "The value of the hook.")};

const frame::MemberEntry value_setter_members[] = {
    frame::setter("value", &store_value, "Set the value."),
    frame::getter("label", &get_label, "The label getter."),
};
frame::MemberBlock value_setter_block{PyHook::state(), value_setter_members, {}};
const frame::MemberEntry label_setter_members[] = {frame::setter("label", &store_label, "The label setter.")};
frame::MemberBlock label_setter_block{PyHook::state(), label_setter_members, {}};

// ---- PyHook: mapping --------------------------------------------------------------------------

// hook[i] is i * value for 0 <= i < len(hook).
PyObject* get_item(PyObject* self, PyObject* key) {
  frame::Borrow borrow;
  const HookContent* content = Hook::extract_ref(self, borrow);
  if (content == nullptr) return nullptr;
  const Py_ssize_t index = PyNumber_AsSsize_t(key, PyExc_IndexError);
  if (index == -1 && PyErr_Occurred()) return nullptr;
  if (index < 0 || static_cast<std::size_t>(index) >= content->length) {
    PyErr_SetString(PyExc_IndexError, "hook index out of range");
    return nullptr;
  }
  return PyLong_FromLongLong(index * content->value);
}

// hook[0] = v sets the value.
int set_item(PyObject* self, PyObject* key, PyObject* value) {
  frame::Borrow borrow;
  HookContent* content = Hook::extract_ref_mut(self, borrow);
  if (content == nullptr) return -1;
  const Py_ssize_t index = PyNumber_AsSsize_t(key, PyExc_IndexError);
  if (index == -1 && PyErr_Occurred()) return -1;
  if (index != 0) {
    PyErr_SetString(PyExc_IndexError, "only hook[0] can be set");
    return -1;
  }
  return frame::convert_argument("value", value, content->value, to_long_long) ? 0 : -1;
}

std::optional<std::size_t> length(PyObject* self) {
  frame::Borrow borrow;
  const HookContent* content = Hook::extract_ref(self, borrow);
  if (content == nullptr) return std::nullopt;
  return content->length;
}

const frame::SlotEntry mapping_slots[] = {
    frame::slot<Py_mp_subscript, &get_item>(),
    frame::slot<Py_mp_ass_subscript, &set_item>(),
    frame::slot<Py_mp_length, &length>(),
};
frame::MemberBlock mapping_block{PyHook::state(), {}, mapping_slots};


// ---- PyControlFlowPlan ------------------------------------------------------------------------

using Plan = frame::Class<PyControlFlowPlan>;
constinit frame::Signature<2> plan_signature{"PyControlFlowPlan", "__new__", {"name", "steps"}, 2};

PyObject* plan_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  frame::Signature<2>::Arguments a;
  if (!plan_signature.match(args, kwargs, a)) return nullptr;
  PlanContent content;
  if (!frame::convert_argument("name", a[0], content.name, frame::extract_str)) return nullptr;
  content.steps = frame::PyRef::borrow(a[1]);
  return Plan::create_of_type(std::move(content), type);
}

PyObject* plan_name(PyObject* self) {
  frame::Borrow borrow;
  const PlanContent* content = Plan::extract_ref(self, borrow);
  if (content == nullptr) return nullptr;
  return PyUnicode_FromStringAndSize(content->name.data(), static_cast<Py_ssize_t>(content->name.size()));
}

const frame::MemberEntry plan_members[] = {frame::getter("name", &plan_name)};
const frame::SlotEntry plan_slots[] = {frame::slot<Py_tp_new, &plan_new>()};
frame::MemberBlock plan_block{PyControlFlowPlan::state(), plan_members, plan_slots};

// ---- PyTransformationPass ---------------------------------------------------------------------

using Pass = frame::Class<PyTransformationPass>;

PyObject* pass_new(PyTypeObject* type, PyObject*, PyObject*) { return Pass::create_of_type(Empty{}, type); }

PyObject* pass_kind(PyObject* self) {
  frame::Borrow borrow;
  if (Pass::extract_ref(self, borrow) == nullptr) return nullptr;
  return PyUnicode_FromString("transformation");
}

const frame::MemberEntry pass_members[] = {frame::method<&pass_kind>("kind", "kind($self)\n--\n\n")};
const frame::SlotEntry pass_slots[] = {frame::slot<Py_tp_new, &pass_new>()};
frame::MemberBlock pass_block{PyTransformationPass::state(), pass_members, pass_slots};

// ---- PyFrozen ---------------------------------------------------------------------------------

using Frozen = frame::Class<PyFrozen>;
constinit frame::Signature<0> frozen_signature{"PyFrozen", "__new__", {}, 0};

PyObject* frozen_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  frame::Signature<0>::Arguments a;
  if (!frozen_signature.match(args, kwargs, a)) return nullptr;
  return Frozen::create_of_type(7, type);
}

PyObject* frozen_number(PyObject* self) {
  frame::Borrow borrow;
  const long long* number = Frozen::extract_ref(self, borrow);
  if (number == nullptr) return nullptr;
  return PyLong_FromLongLong(*number);
}

// Produced when the type is built, as the field getters of a class are.
const frame::MemberEntry frozen_members[] = {
    frame::deferred([]() -> frame::MemberEntry { return frame::getter("number", &frozen_number); })};
const frame::SlotEntry frozen_slots[] = {frame::slot<Py_tp_new, &frozen_new>()};
frame::MemberBlock frozen_block{PyFrozen::state(), frozen_members, frozen_slots};

// ---- classes that cannot be completed ---------------------------------------------------------

PyObject* good_value() { return PyLong_FromLong(1); }
PyObject* bad_value() {
  PyErr_SetString(PyExc_ValueError, "no value for Bad");
  return nullptr;
}
const frame::MemberEntry broken_attribute_members[] = {
    frame::class_attribute("Good", &good_value),
    frame::class_attribute("Bad", &bad_value),
};

// A type's name must be a str: setting this attribute fails.
const frame::MemberEntry broken_dict_members[] = {frame::class_attribute("__name__", &good_value)};

}  // namespace

const frame::MemberBlock PyHook::intrinsic{intrinsic_members, {}};
const frame::MemberBlock PyBrokenAttribute::intrinsic{broken_attribute_members, {}};
const frame::MemberBlock PyBrokenDict::intrinsic{broken_dict_members, {}};

ClassState* hook_class(const char* name) noexcept {
  for (ClassState* cls : frame::class_list<PyHook, PyControlFlowPlan, PyTransformationPass, PyFrozen,
                                            PyBrokenAttribute, PyBrokenDict>) {
    if (std::strcmp(cls->row->name(), name) == 0) return cls;
  }
  return guarded_hook_class(name);
}

}  // namespace tessaro_hooks
