/*
 * Implements the members of the test classes as plain C++ functions and binds them, by signature
 * string or slot number, into blocks and member lists from which the frame builds the Python
 * types. Converters such as `Int` and `Text` turn Python arguments into C++ values before a
 * function body runs. Most functions receive the object's content from the frame; those that must
 * control a borrow take the raw object and extract the content themselves. The value and length
 * held in a hook are shared by its methods, properties and mapping slots. `hook_class` gives
 * access to the class states by name.
 */
#include "hook_classes.hpp"

#include <cstring>
#include <new>

#include "error/fault.hpp"
#include "python/frame/frame.hpp"

namespace tessaro_hooks {

namespace {

using Hook = frame::Class<PyHook>;

// Going through `PyNumber_Index` admits any object with `__index__`, True as 1 for instance, and
// refuses a float with a TypeError.
bool to_long_long(PyObject* object, long long& out) {
  PyObject* index = PyNumber_Index(object);
  if (index == nullptr) return false;
  out = PyLong_AsLongLong(index);
  Py_DECREF(index);
  // -1 is both a valid number and the error mark, so it counts as a failure only with an error
  // pending. An int of 2**63 ends here with an OverflowError.
  return !(out == -1 && PyErr_Occurred());
}

// `PyObject_IsTrue` runs the object's own truth test and gives -1 when that raises; `out` is then
// false and the conversion fails with the error left set.
bool to_bool(PyObject* object, bool& out) {
  const int truth = PyObject_IsTrue(object);
  out = truth == 1;
  return truth >= 0;
}

// Takes an int only. A negative one raises OverflowError, while the largest size_t, which equals
// the error mark, still passes because no error is pending.
bool to_size(PyObject* object, std::size_t& out) {
  out = PyLong_AsSize_t(object);
  return !(out == static_cast<std::size_t>(-1) && PyErr_Occurred());
}

using Int = Via<long long, &to_long_long>;
using Truth = Via<bool, &to_bool>;
using Size = Via<std::size_t, &to_size>;
using Text = Via<std::string, &frame::extract_str>;

// The result is a borrowed reference in both cases; `PyTuple_Pack` takes its own.
PyObject* or_none(std::optional<PyObject*> object) { return object ? *object : Py_None; }

// ---- PyHook: creation -------------------------------------------------------------------------

HookContent hook_new(std::optional<long long> value) { return HookContent{value.value_or(0), 0}; }

const frame::Block<PyHook, frame::Constructor<&hook_new, Int>> creation_block;

// ---- PyHook: argument forms -------------------------------------------------------------------

// The arguments as given, None for those left out.
PyObject* echo_var(const HookContent&, PyObject* var) { return PyTuple_Pack(1, var); }
// The signature gives these arguments no defaults, so each one is present and none needs
// `or_none`.
PyObject* echo_print(const HookContent&, PyObject* a, PyObject* b, PyObject* c, PyObject* d, PyObject* e,
                     PyObject* f) {
  return PyTuple_Pack(6, a, b, c, d, e, f);
}
PyObject* echo_constraint(const HookContent&, PyObject* constraint, std::optional<PyObject*> name) {
  return PyTuple_Pack(2, constraint, or_none(name));
}

// The defaults stand here and in the signature string, and the two must agree. Only an absent
// argument is replaced: no arguments give (true, 3), while level=0 stays 0.
std::pair<bool, long long> encode(const HookContent&, std::optional<bool> compress, std::optional<long long> level) {
  return {compress.value_or(true), level.value_or(3)};
}

// The class comes back in the tuple, so a test can see which one the call was made on.
// `from_capsule` has no receiver and puts None in that place.
PyObject* decode(PyObject* cls, PyObject* data) { return Py_BuildValue("(OO)", cls, data); }
PyObject* from_capsule(PyObject* capsule) { return Py_BuildValue("(OO)", Py_None, capsule); }
long long inv(const HookContent& content) { return -content.value; }

using frame::Object;
// The signature's first marker picks the calling form: `$self`, `$cls`, or neither for a static
// method. The converters follow in the order of the remaining parameters, so `compress` goes
// through `Truth` and `level` through `Int`.
const frame::Block<PyHook,
                   frame::Method<"get_linear($self, var)", &echo_var, Object>,
                   frame::Method<"print($self, layout, max_line_len, max_col_len, max_lines, max_var_name_len, "
                                 "show_metadata)",
                                 &echo_print, Object, Object, Object, Object, Object, Object>,
                   frame::Method<"add_constraint($self, constraint, name=None)", &echo_constraint, Object, Object>,
                   frame::Method<"encode($self, compress=True, level=3)", &encode, Truth, Int>,
                   frame::Method<"decode($cls, data)", &decode, Object>,
                   frame::Method<"_from_capsule(capsule)", &from_capsule, Object>,
                   frame::Method<"inv($self)", &inv>>
    form_block;

// ---- PyHook: borrows ---------------------------------------------------------------------------

// These take their borrows by hand, in the order they name.

// Shared receiver, shared argument.
PyObject* is_equal(PyObject* self, PyObject* argument) {
  // Both borrows live until the function returns, which keeps the two content pointers valid for
  // the comparison.
  frame::Borrow borrow, other_borrow;
  const HookContent* content = Hook::extract_ref(self, borrow);
  if (content == nullptr) return nullptr;
  const HookContent* other = Hook::extract_ref(argument, other_borrow);
  if (other == nullptr) {
    // Only the argument's failure is tied to a parameter name; a failure on the receiver is
    // returned as it was raised.
    frame::wrap_argument_error("other");
    return nullptr;
  }
  return PyBool_FromLong(content->value == other->value);
}

// Exclusive receiver, shared argument.
PyObject* absorb(PyObject* self, PyObject* argument) {
  // The exclusive borrow is asked for first. In `hook.absorb(hook)` the shared one is then
  // requested on an object already borrowed exclusively, and a refusal is reported against
  // `other`.
  frame::Borrow borrow, other_borrow;
  HookContent* content = Hook::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  const HookContent* other = Hook::extract_ref(argument, other_borrow);
  if (other == nullptr) {
    frame::wrap_argument_error("other");
    return nullptr;
  }
  // A receiver of 2 absorbing a hook of 5 becomes 7; the other hook keeps its 5.
  content->value += other->value;
  Py_RETURN_NONE;
}

// Shared receiver, exclusive argument.
PyObject* lend(PyObject* self, PyObject* argument) {
  frame::Borrow borrow, other_borrow;
  const HookContent* content = Hook::extract_ref(self, borrow);
  if (content == nullptr) return nullptr;
  // The opposite order to `absorb`: the receiver is already shared when exclusive access to the
  // argument is requested.
  HookContent* other = Hook::extract_ref_mut(argument, other_borrow);
  if (other == nullptr) {
    frame::wrap_argument_error("other");
    return nullptr;
  }
  other->value = content->value;
  Py_RETURN_NONE;
}

// Calls back into Python while the receiver stays borrowed, as a method running a user's pass.
PyObject* call(const HookContent&, PyObject* callback) { return PyObject_CallNoArgs(callback); }
// The non-const content makes the receiver's borrow exclusive, so a callback that uses the same
// hook meets that borrow. A null result passes on with the callback's error.
PyObject* call_mut(HookContent&, PyObject* callback) { return PyObject_CallNoArgs(callback); }

void set_value(HookContent& content, long long value) { content.value = value; }
// Stores only a number: there are no elements behind it. It sets the bound for `get_item` and the
// result of `length`.
void set_length(HookContent& content, std::size_t length) { content.length = length; }

// Fails the CPython way, with the error set and null returned, while the receiver is borrowed
// exclusively.
PyObject* fail_in_body(HookContent&) {
  PyErr_SetString(PyExc_ValueError, "the body failed");
  return nullptr;
}

// The byte 0xff never occurs in UTF-8, so strict decoding returns null with a UnicodeDecodeError:
// the failure comes from making the result.
PyObject* fail_in_result(const HookContent&) { return PyUnicode_DecodeUTF8("\xff", 1, "strict"); }

[[noreturn]] PyObject* fault(HookContent&) { tessaro_error::raise_fault("the hook broke an invariant"); }

// The exception leaves the body with no Python error set, so the caller has to turn it into one.
[[noreturn]] PyObject* exhaust(const HookContent&) { throw std::bad_alloc(); }

// `is_equal`, `absorb` and `lend` are handed the bare object; for the content-taking functions the
// frame borrows first, shared for a const reference and exclusive otherwise.
const frame::Block<PyHook,
                   frame::Method<"is_equal($self, other)", &is_equal, Object>,
                   frame::Method<"absorb($self, other)", &absorb, Object>,
                   frame::Method<"lend($self, other)", &lend, Object>,
                   frame::Method<"call($self, callback)", &call, Object>,
                   frame::Method<"call_mut($self, callback)", &call_mut, Object>,
                   frame::Method<"set_value($self, value)", &set_value, Int>,
                   frame::Method<"set_length($self, length)", &set_length, Size>,
                   frame::Method<"fail_in_body($self)", &fail_in_body>,
                   frame::Method<"fail_in_result($self)", &fail_in_result>,
                   frame::Method<"fault($self)", &fault>,
                   frame::Method<"exhaust($self)", &exhaust>>
    borrow_block;

// ---- PyHook: properties -----------------------------------------------------------------------

long long get_value(const HookContent& content) { return content.value; }
void store_value(HookContent& content, long long value) { content.value = value; }

PyObject* get_label(PyObject*) { return PyUnicode_FromString("hook"); }
// Accepts any value and drops it, so `label` still reads "hook" after an assignment.
void store_label(PyObject*, PyObject*) {}

// The getter of `value` is intrinsic; the halves of `label` come in two blocks, the setter's
// registered last.
const frame::MemberEntry intrinsic_members[] = {
    frame::Getter<"value", &get_value, "The value of the hook.">::entry<PyHook>()};

const frame::Block<PyHook,
                   frame::Setter<"value", &store_value, Int, "value", "Set the value.">,
                   frame::Getter<"label", &get_label, "The label getter.">>
    value_setter_block;
// Namespace-scope objects of one source file are initialised in order of definition, so moving
// this block above the previous one would change which half of `label` comes first.
const frame::Block<PyHook, frame::Setter<"label", &store_label, Object, "label", "The label setter.">>
    label_setter_block;

// ---- PyHook: mapping --------------------------------------------------------------------------

// hook[i] is i * value for 0 <= i < len(hook).
PyObject* get_item(PyObject* self, PyObject* key) {
  // The borrow is held while the key is converted, so a key's own `__index__` runs with the hook
  // borrowed.
  frame::Borrow borrow;
  const HookContent* content = Hook::extract_ref(self, borrow);
  if (content == nullptr) return nullptr;
  // Naming IndexError here makes an int too large for Py_ssize_t raise it instead of being
  // clipped.
  const Py_ssize_t index = PyNumber_AsSsize_t(key, PyExc_IndexError);
  if (index == -1 && PyErr_Occurred()) return nullptr;
  // The sign is tested before the cast, which would turn -1 into a huge size. Negative keys are
  // refused, not counted from the end.
  if (index < 0 || static_cast<std::size_t>(index) >= content->length) {
    PyErr_SetString(PyExc_IndexError, "hook index out of range");
    return nullptr;
  }
  // With value 5 and length 3, hook[2] gives 10 and hook[3] has already raised.
  return PyLong_FromLongLong(index * content->value);
}

// hook[0] = v sets the value.
int set_item(PyObject* self, PyObject* key, PyObject* value) {
  frame::Borrow borrow;
  HookContent* content = Hook::extract_ref_mut(self, borrow);
  if (content == nullptr) return -1;
  const Py_ssize_t index = PyNumber_AsSsize_t(key, PyExc_IndexError);
  if (index == -1 && PyErr_Occurred()) return -1;
  // The length is not consulted, so hook[0] can be set even when the hook's length is 0.
  if (index != 0) {
    PyErr_SetString(PyExc_IndexError, "only hook[0] can be set");
    return -1;
  }
  std::optional<long long> number;
  // The content is written only after the conversion succeeds, so a refused value leaves the old
  // one in place.
  if (!frame::convert<Int>("value", value, number)) return -1;
  content->value = *number;
  return 0;
}

// An empty optional means failure with the error set, which keeps it apart from a genuine length
// of 0.
std::optional<std::size_t> length(PyObject* self) {
  frame::Borrow borrow;
  const HookContent* content = Hook::extract_ref(self, borrow);
  if (content == nullptr) return std::nullopt;
  return content->length;
}

const frame::Block<PyHook,
                   frame::Slot<Py_mp_subscript, &get_item>,
                   frame::Slot<Py_mp_ass_subscript, &set_item>,
                   frame::Slot<Py_mp_length, &length>>
    mapping_block;


// ---- PyControlFlowPlan ------------------------------------------------------------------------

PlanContent plan_new(std::string name, PyObject* steps) { return PlanContent{std::move(name), frame::PyRef::borrow(steps)}; }
std::string plan_name(const PlanContent& content) { return content.name; }

// `name` must pass the string converter, while `steps` is stored as given, without a check of its
// type.
const frame::Block<PyControlFlowPlan, frame::Constructor<&plan_new, Text, Object>, frame::Getter<"name", &plan_name>>
    plan_block;

// ---- PyTransformationPass ---------------------------------------------------------------------

using Pass = frame::Class<PyTransformationPass>;

// Takes any arguments.
PyObject* pass_new(PyTypeObject* type, PyObject*, PyObject*) { return Pass::create_of_type(Empty{}, type); }

const char* pass_kind(const Empty&) { return "transformation"; }

// Filling `Py_tp_new` directly leaves the arguments unparsed, and passing `type` on lets a Python
// subclass get instances of its own type.
const frame::Block<PyTransformationPass, frame::Method<"kind($self)", &pass_kind>, frame::Slot<Py_tp_new, &pass_new>>
    pass_block;

// ---- PyFrozen ---------------------------------------------------------------------------------

long long frozen_new() { return 7; }
// The content is the number itself, so `PyFrozen().number` reads the 7 that `frozen_new` returned.
long long frozen_number(const long long& number) { return number; }

// The getter is produced when the type is built, as the field getters of a class are.
const frame::MemberEntry frozen_members[] = {
    frame::deferred([] { return frame::Getter<"number", &frozen_number>::entry<PyFrozen>(); })};
// This block names its class state explicitly and refers to the member array, which must therefore
// outlive it.
const frame::MemberBlock frozen_block{PyFrozen::state(), frozen_members, {}};
const frame::Block<PyFrozen, frame::Constructor<&frozen_new>> frozen_creation_block;

// ---- classes that cannot be completed ---------------------------------------------------------

PyObject* good_value() { return PyLong_FromLong(1); }
PyObject* bad_value() {
  PyErr_SetString(PyExc_ValueError, "no value for Bad");
  return nullptr;
}
// `Good` can be made, so a failure in building this class comes from `Bad` and its ValueError.
const frame::MemberEntry broken_attribute_members[] = {
    frame::class_attribute("Good", &good_value),
    frame::class_attribute("Bad", &bad_value),
};

// A type's name must be a str: setting this attribute fails.
const frame::MemberEntry broken_dict_members[] = {frame::class_attribute("__name__", &good_value)};

}  // namespace

// These definitions stand outside the unnamed namespace because a static member must be defined in
// a namespace that encloses its class. They follow the arrays they refer to.
const frame::MemberBlock PyHook::intrinsic{intrinsic_members, {}};
const frame::MemberBlock PyBrokenAttribute::intrinsic{broken_attribute_members, {}};
const frame::MemberBlock PyBrokenDict::intrinsic{broken_dict_members, {}};

// The match is exact and case-sensitive, and `name` must not be null because `strcmp` reads it. An
// unknown name yields nullptr from the guarded lookup, without setting a Python error.
ClassState* hook_class(const char* name) noexcept {
  for (ClassState* cls : frame::class_list<PyHook, PyControlFlowPlan, PyTransformationPass, PyFrozen,
                                            PyBrokenAttribute, PyBrokenDict>) {
    if (std::strcmp(cls->row->name(), name) == 0) return cls;
  }
  return guarded_hook_class(name);
}

}  // namespace tessaro_hooks
