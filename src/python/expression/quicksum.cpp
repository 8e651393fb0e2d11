// quicksum(iterable, start=None): the sum of expressions, variables and numbers, added in place
// into one accumulator: `start` itself when given, else a new expression on the active
// environment, else on the environment of the last item that has one.
//
// The items are gathered first, up to the iterator's end or its first error, which keeps its place
// after them; without `start`, the first item that is neither a number nor an expression (nor a
// variable, nor a wrapper of one), noted as it is gathered, then raises a TypeError naming its type;
// then the accumulator is found and the items are added in order. Array-likes (any type whose name
// contains "array" in any letter case) are flattened by their own `flatten()`.
//
// An item that nothing else can reach (a number, or a plain expression whose object and cell the
// iterator handed over alone) is not kept while gathering: its additions are written down at once
// as compact entries, and the item is released. Its additions are replayed at its turn, one by one
// in the order `+=` would make them, so that the sum is the same to the bit and fails at the same
// item. Consecutive such items on one environment form a run, checked against the accumulator's
// environment once, where its first item stands. Without `start`, a run that comes first is not
// written down but added at once to an expression on its environment: the accumulator starts empty,
// so when it is on that environment it is that expression; on another one the run's check fails,
// as it would have before any addition.
//
// So each item takes one of three roads, decided by `release` as it is gathered: kept and added at
// its turn (`add_item`); released into the folded run's sum at once; or released into entries that
// `add_run` replays at its turn. The figures beside the roads are instructions per term of a
// quicksum of products (a dense QUBO, n = 1000, counted by cachegrind), the road against the next
// one down.
// The function runs outside the panic guard; the additions and the environment reads inside it.
#include "python/expression/quicksum.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "python/args/adapter.hpp"
#include "python/args/expr.hpp"
#include "python/args/ops_other.hpp"
#include "python/args/var.hpp"
#include "core/ops/arithmetic.hpp"
#include "python/classes.hpp"
#include "python/environment/active.hpp"
#include "python/errors/python_exception.hpp"
#include "python/expression/arithmetic.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/into_python.hpp"
#include "python/frame/module_attributes.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/sole_handle.hpp"
#include "python/variable/variable.hpp"
#include "unwind/panic.hpp"

namespace tessaro_python::expression {
namespace {

using frame::PyRef;
using tessaro_core::ArcEnv;
using Expr = frame::Class<PyExpression>;
using Var = frame::Class<variable::PyVariable>;

using tessaro_core::VarId;
namespace term = tessaro_core::term;

// One addition of a released item: to the offset, to a linear term or to a quadratic term.
struct Entry {
  static constexpr VarId kOffset = std::numeric_limits<VarId>::max();  // an expression's offset
  static constexpr VarId kNumber = kOffset - 1;                        // a number
  static constexpr VarId kLinear = kOffset - 2;                        // the lowest marker
  VarId i;
  VarId j;  // kOffset, kNumber, kLinear, or the pair's second id
  double bias;
};

// Consecutive released items: their environment (none for numbers alone) and their entries.
struct Run {
  std::optional<ArcEnv> env;
  std::size_t entries = 0;
  // Whether an entry already leaves the offset other than -0.0, after which adding +0.0 to it
  // changes nothing.
  bool offset_settled = false;
};

// The entries in the order written, in blocks: appended while gathering, taken from the front
// while replaying, each block given back once read.
class EntryQueue {
 public:
  void push(const Entry& entry) {
    if (back_ == kBlock) {
      blocks_.push_back(std::make_unique_for_overwrite<Entry[]>(kBlock));
      back_ = 0;
    }
    blocks_.back()[back_++] = entry;
  }
  Entry pop() noexcept {
    if (front_ == kBlock) {
      blocks_[first_++].reset();
      front_ = 0;
    }
    return blocks_[first_][front_++];
  }

 private:
  static constexpr std::size_t kBlock = 2048;
  std::vector<std::unique_ptr<Entry[]>> blocks_;
  std::size_t first_ = 0;       // the block read from
  std::size_t front_ = 0;       // the next entry to read in it
  std::size_t back_ = kBlock;   // the next entry to write in the last block
};

struct Gathered {
  explicit Gathered(bool fold) noexcept : may_fold(fold) {}

  std::vector<PyRef> items;  // a null item stands for the next run
  std::vector<Run> runs;
  EntryQueue entries;
  PyRef error;  // the iterator's, raised after the items
  // Without `start`: the first kept item that is no operand (one of `items`), noted while it is at
  // hand rather than in a second walk over the items.
  PyObject* refused = nullptr;
  // Whether a leading run may be folded (no `start`), and the sum of the folded run, which is the
  // first run. The folded run against entries replayed: 123 instructions per term of quicksum of
  // products.
  bool may_fold;
  std::optional<Expression> folded;

  // The folded sum while its run is the last one gathered, which the next released item on its
  // environment joins; else null.
  Expression* folding() noexcept { return items.size() == 1 && folded ? &*folded : nullptr; }
};

// The result of a call of the interpreter; throws its error when it failed.
PyRef checked(PyObject* result) {
  if (result == nullptr) errors::throw_pending();
  return PyRef::steal(result);
}

// Whether the type of `object` is named like an array: "array" in its name, in any letter case.
bool array_like(PyObject* object) {
  PyRef name = checked(PyType_GetName(Py_TYPE(object)));
  PyRef upper = checked(frame::python_code::call_method(name.get(), "upper", nullptr));
  PyRef needle = checked(PyUnicode_FromString("ARRAY"));
  const int found = frame::python_code::sequence_contains(upper.get(), needle.get());
  if (found < 0) errors::throw_pending();
  return found == 1;
}

// The run the next released item joins: the last one when it is on `env` (numbers join any run),
// else a new one.
Run& run_for(Gathered& gathered, const ArcEnv* env) {
  const bool joins = !gathered.items.empty() && !gathered.items.back() &&
                     (env == nullptr || (gathered.runs.back().env && gathered.runs.back().env->same(*env)));
  if (!joins) {
    const bool fold = gathered.may_fold && gathered.items.empty() && env != nullptr;
    gathered.items.emplace_back();
    gathered.runs.push_back(Run{env ? std::optional<ArcEnv>(*env) : std::nullopt});
    if (fold) gathered.folded.emplace(*env);
  }
  return gathered.runs.back();
}

// One addition, as `+=` makes it with the entry's item.
void apply(Expression& e, const Entry& entry) {
  if (entry.j == Entry::kOffset) {
    e.add_offset_of(entry.bias);
  } else if (entry.j == Entry::kNumber) {
    e.add_offset(entry.bias);
  } else if (entry.j == Entry::kLinear) {
    e.add_linear(entry.i, entry.bias);
  } else {
    e.add_quadratic(entry.i, entry.j, entry.bias);
  }
}

// One addition of the last run: to the folded sum at once, else written down.
void add_entry(Gathered& gathered, Run& run, VarId i, VarId j, double bias) {
  if (Expression* sum = gathered.folding()) {
    apply(*sum, Entry{i, j, bias});
    return;
  }
  gathered.entries.push(Entry{i, j, bias});
  ++run.entries;
}

// An offset addition `value + offset`: adding -0.0 never changes the offset, adding +0.0 only
// turns -0.0 into +0.0.
void add_offset_entry(Gathered& gathered, Run& run, double value, VarId kind = Entry::kOffset) {
  const bool negative_zero = value == 0.0 && std::signbit(value);
  if (negative_zero || (value == 0.0 && run.offset_settled)) return;
  add_entry(gathered, run, 0, kind, value);
  run.offset_settled = true;
}

// Whether replaying the terms of `e` one by one adds what `+=` adds with `e` as a whole: no
// higher-order store, no stored zero (a store taken over whole would keep it), no present empty
// store, and no id that an entry uses as a marker.
bool replayable(const Expression& e) {
  if (e.higher_order_store()) return false;
  for (const term::OneVarTerm& t : e.linear_store().terms()) {
    if (t.bias == 0.0 || t.idx >= Entry::kLinear) return false;
  }
  if (const auto& quadratic = e.quadratic_store()) {
    if (quadratic->empty()) return false;
    for (const term::TwoVarTerm& row : quadratic->rows()) {
      if (row.neighborhood.empty()) return false;
      for (const term::OneVarTerm& column : row.neighborhood.terms()) {
        if (column.bias == 0.0 || column.idx >= Entry::kLinear) return false;
      }
    }
  }
  return true;
}

// The additions of a small product, as those of its expression.
bool release_product(Gathered& gathered, const tessaro_core::SmallProduct& product) {
  // The common item of a sum of products, added at once to the folded sum it joins; against its
  // entries applied one by one: 83 instructions per term of quicksum of products.
  if (Expression* sum = gathered.folding(); sum && product.env().same(sum->env())) {
    product.add_to(*sum, false);  // as `+=` adds it
    return true;
  }
  for (VarId id : product.ids()) {
    if (id >= Entry::kLinear) return false;
  }
  Run& run = run_for(gathered, &product.env());
  add_offset_entry(gathered, run, product.offset());
  const auto ids = product.ids();
  if (ids.size() == 1) add_entry(gathered, run, ids[0], Entry::kLinear, product.bias());
  if (ids.size() == 2) add_entry(gathered, run, ids[0], ids[1], product.bias());
  return true;
}

// What became of a gathered item: its additions written down, or kept (as an expression of the
// module's own exact type, which is an operand without asking).
enum class Road : std::uint8_t { kReleased, kKept, kKeptExpression };

// Writes down the additions of an item that nothing else can reach (kReleased); else, with no
// error set, the item is to be kept.
Road release(Gathered& gathered, PyObject* item) {
  if (Py_TYPE(item) != Expr::type()) {
    // An int too large for a float is kept, and refused at its turn as before.
    double value;
    if (!args::OperandMatch::exact_number(item, value)) return Road::kKept;
    add_offset_entry(gathered, run_for(gathered, nullptr), value, Entry::kNumber);
    return Road::kReleased;
  }
  if (!frame::sole_handle(item)) return Road::kKeptExpression;
  const ExprContent& content = Expr::content(item);
  if (const tessaro_core::SmallProduct* product = content.small()) {
    return release_product(gathered, *product) ? Road::kReleased : Road::kKeptExpression;
  }
  const ExprCell* cell = content.own();
  if (cell == nullptr || !frame::sole_handle(*cell)) return Road::kKeptExpression;
  Expression& e = cell->value();
  e.settle();
  if (!replayable(e)) return Road::kKeptExpression;
  Run& run = run_for(gathered, &e.env());
  add_offset_entry(gathered, run, e.offset());
  for (const term::OneVarTerm& t : e.linear_store().terms()) add_entry(gathered, run, t.idx, Entry::kLinear, t.bias);
  if (const auto& quadratic = e.quadratic_store()) {
    for (const term::TwoVarTerm& row : quadratic->rows()) {
      for (const term::OneVarTerm& column : row.neighborhood.terms()) {
        add_entry(gathered, run, row.idx, column.idx, column.bias);
      }
    }
  }
  return Road::kReleased;
}

// Whether `item` claims to be a term of the sum: a variable, an expression, a wrapper of either,
// or a number (also one that the sum refuses at its turn, such as an int too large for a float).
bool operand_like(PyObject* item) {
  if (Py_TYPE(item) == Var::type()) return true;  // the common kept item that is no expression
  if (Var::is_instance(item) || Expr::is_instance(item) || PyNumber_Check(item)) return true;
  for (const std::size_t kind : {args::OpsOther::kExpr, args::OpsOther::kVar}) {
    if (PyRef::steal(args::OperandMatch::wrapped(item, kind))) return true;
  }
  return false;
}

// The items, up to the end or the iterator's first error; `fold` (no `start`): a leading run may be
// folded, and the first kept item that is no operand is noted.
Gathered gather(PyObject* iterable, bool fold) {
  PyRef source =
      array_like(iterable)
          ? checked(frame::python_code::call_method(iterable, "flatten", nullptr))
          : PyRef::borrow(iterable);
  PyRef iterator = checked(frame::python_code::get_iter(source.get()));
  Gathered gathered(fold);
  // Only the interpreter's own sequences are asked for their length: asking any other object runs
  // its code.
  if (PyList_CheckExact(source.get()) || PyTuple_CheckExact(source.get())) {
    gathered.items.reserve(static_cast<std::size_t>(PySequence_Fast_GET_SIZE(source.get())));
  }
  while (PyObject* item = frame::python_code::iter_next(iterator.get())) {
    PyRef owned = PyRef::steal(item);
    const Road road = tessaro_unwind::catch_internal_panic([&] { return release(gathered, item); });
    if (road == Road::kReleased) {
      // Its additions are written down; an exact number or an expression of the module, whose end
      // runs no Python code.
      frame::python_code::drop_own(owned.release());
    } else {
      // Asked while the item is at hand: a second walk over the items would touch each again.
      if (road == Road::kKept && fold && gathered.refused == nullptr && !operand_like(item)) gathered.refused = item;
      gathered.items.push_back(std::move(owned));
    }
  }
  if (PyErr_Occurred()) gathered.error = PyRef::steal(frame::fetch_exception());
  return gathered;
}

// Replays the entries of the next run into the sum.
void add_run(const ExprContent& sum, Gathered& gathered, const Run& run) {
  tessaro_unwind::catch_internal_panic([&] {
    const auto target = sum.access<Use::Write>();
    Expression& e = *target;
    if (run.env) tessaro_core::check_same_env(e.env(), *run.env);
    if (&run == &gathered.runs.front() && gathered.folded) {
      e = std::move(*gathered.folded);  // the run comes first: the sum is still the empty start
      return;
    }
    for (std::size_t k = 0; k < run.entries; ++k) apply(e, gathered.entries.pop());
  });
}

// Raises the iterator's error, if any, where its place is reached.
void raise_kept(Gathered& gathered) {
  if (gathered.error) throw errors::PythonException::built(gathered.error.release());
}

// The object whose environment an item brings, if any: a variable or an expression, the item
// itself or the value of its private attribute. Throws the conversion error of a wrapper holding
// the wrong kind of object.
PyRef environment_source(PyObject* item) {
  if (Var::is_instance(item) || Expr::is_instance(item)) return PyRef::borrow(item);
  if (PyRef value = PyRef::steal(args::OperandMatch::wrapped(item, args::OpsOther::kExpr))) {
    if (!Expr::downcast(value.get())) errors::throw_pending();
    return value;
  }
  if (PyRef value = PyRef::steal(args::OperandMatch::wrapped(item, args::OpsOther::kVar))) {
    if (!Var::downcast(value.get())) errors::throw_pending();
    return value;
  }
  return {};
}

// The environment of a variable or an expression; an expression's never changes, so reading it
// once for the last source is reading it for each.
ArcEnv environment_of(PyObject* source) {
  if (Var::is_instance(source)) return Var::content(source).env();
  frame::SharedRef<PyExpression> content(source);
  if (!content) errors::throw_pending();
  return tessaro_unwind::catch_internal_panic([&] { return content->environment(); });
}

// Adds one item to the sum; throws the conversion error of an item that is no operand.
void add_item(const ExprContent& sum, PyObject* item) {
  args::OperandMatch operand;
  if (!operand.extract(item, true)) errors::throw_pending();
  tessaro_unwind::catch_internal_panic([&] { combine_in_place(Op::Add, sum, operand.get()); });
}

// The accumulator when no start is given: an empty expression on the active environment, else on
// the environment of the last item that has one.
ExprContent inferred_start(Gathered& gathered) {
  std::optional<ArcEnv> env = environment::find_active_environment();
  if (!env) {
    PyRef last;
    const ArcEnv* last_run = nullptr;
    std::size_t run = 0;
    for (const PyRef& item : gathered.items) {
      if (!item) {
        const Run& r = gathered.runs[run++];
        if (r.env) {
          last_run = &*r.env;
          last = PyRef();
        }
      } else if (PyRef source = environment_source(item.get())) {
        last = std::move(source);
        last_run = nullptr;
      }
    }
    raise_kept(gathered);
    if (!last && last_run == nullptr) {
      throw errors::PythonException(errors::ExceptionClass::PyStartCannotBeInferredError,
                                    "start cannot be inferred and no active environment found.");
    }
    env = last ? environment_of(last.get()) : *last_run;
  }
  return ExprContent(Expression(std::move(*env)));
}

// Before a start is inferred: TypeError naming the type of the first kept item that is neither a
// number nor an expression (a dict gives its keys, which a note says).
void check_items(PyObject* iterable, const Gathered& gathered) {
  if (PyObject* item = gathered.refused) {
    PyRef type = checked(PyType_GetName(Py_TYPE(item)));
    const char* name = PyUnicode_AsUTF8(type.get());
    if (name == nullptr) errors::throw_pending();
    errors::PythonException error(PyExc_TypeError, std::string("quicksum() items must be numbers, variables or "
                                                               "expressions, not ") + name);
    if (PyDict_Check(iterable)) {
      throw std::move(error).with_note("a dict gives its keys: quicksum(d.values()) adds its values");
    }
    throw error;
  }
}

ExprContent quicksum(PyObject* iterable, std::optional<ExprContent> start) {
  Gathered gathered = gather(iterable, !start);
  if (!start) check_items(iterable, gathered);
  ExprContent sum = start ? std::move(*start) : inferred_start(gathered);
  std::size_t run = 0;
  for (PyRef& item : gathered.items) {
    if (item) {
      add_item(sum, item.get());
      item = PyRef();  // an item added is not needed any more
    } else {
      add_run(sum, gathered, gathered.runs[run++]);
    }
  }
  raise_kept(gathered);
  return sum;
}

using QuicksumFunction =
    frame::Function<"quicksum(iterable, start=None)", &quicksum, frame::Object, args::PyExprArg>;

}  // namespace

bool add_quicksum(PyObject* module) { return frame::module_add_function(module, QuicksumFunction::definition); }

}  // namespace tessaro_python::expression
