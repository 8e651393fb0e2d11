"""PySolution.filter with a Python predicate, filter_feasible, aggregate, and the column edits add_var,
add_vars, remove_var and remove_vars."""
import numpy as np
import pytest
import tessaro_testhooks as th

from tessaro._ts import (PyComputationError, PyEnvironment, PyModel, PySampleIncompatibleVtypeError,
                         PySampleIncorrectLengthError, PySense, PySolution, PyVariable, PyVariableNotExistingError,
                         PyUnbounded, PyVtype)

B, S, I, R = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real


def solution(samples, counts=None, obj=None, feasible=None, vtypes=None):
    if vtypes is None and samples:
        vtypes = [R] * len(samples[0])
    return PySolution(samples, counts, None, obj, feasible, None, None, None, None, None, vtypes, None)


@pytest.fixture
def three():
    """x and y over three samples; objective values 3, 1, 2; counts 1, 2, 3; flags True, False, True."""
    return solution([{"x": 0.0, "y": 1.0}, {"x": 1.0, "y": 1.0}, {"x": 2.0, "y": 0.0}], counts=[1, 2, 3],
                    obj=[3.0, 1.0, 2.0], feasible=[True, False, True])


def columns(s):
    return {name: [sample.to_dict()[name] for sample in s.samples] for name in s.variable_names}


def test_signatures():
    texts = {"filter": "($self, f)", "filter_feasible": "($self)", "aggregate": "($self)",
             "add_var": "($self, var, data, vtype)", "add_vars": "($self, vars, data, vtypes)",
             "remove_var": "($self, var)", "remove_vars": "($self, vars)"}
    for name, text in texts.items():
        assert getattr(PySolution, name).__text_signature__ == text and getattr(PySolution, name).__doc__ is None


# ---- filter -------------------------------------------------------------------------------------

def test_filter_keeps_what_the_predicate_selects(three):
    seen = []

    def below(view):
        seen.append((view.obj_value, view.counts, view.feasible, view.sample.to_dict()["x"]))
        return view.obj_value < 2.5

    kept = three.filter(below)
    assert seen == [(3.0, 1, True, 0.0), (1.0, 2, False, 1.0), (2.0, 3, True, 2.0)]
    assert columns(kept) == {"x": [1.0, 2.0], "y": [1.0, 0.0]} and kept.counts.tolist() == [2, 3]
    assert kept.obj_values.tolist() == [1.0, 2.0] and [v.feasible for v in kept] == [False, True]
    everything = three.filter(lambda v: True)
    assert everything == three and everything is not three
    assert three.filter(f=lambda v: np.True_) == three and len(three.filter(lambda v: np.False_)) == 0


def test_filter_failures(three):
    with pytest.raises(TypeError, match="^The parameter 'f' must be a callable$"):
        three.filter(5)
    calls = []

    def second_fails(view):
        calls.append(view.counts)
        if len(calls) == 2:
            raise ValueError("m")
        return True

    with pytest.raises(PyComputationError) as raised:
        three.filter(second_fails)
    assert calls == [1, 2] and str(raised.value) == "error during computation: ValueError: m"
    assert type(raised.value.__cause__) is ValueError and str(raised.value.__cause__) == "m"

    class Unprintable(Exception):
        def __str__(self):
            raise RuntimeError

    def unprintable(view):
        raise Unprintable

    for predicate, text in [
            (lambda v: 1, "TypeError: 'int' object cannot be cast as 'PyBool'"),
            (lambda v: "yes", "TypeError: 'str' object cannot be cast as 'PyBool'"),
            (lambda v: [1], "TypeError: 'list' object cannot be cast as 'PyBool'"),
            (unprintable, "test_filter_failures.<locals>.Unprintable: <exception str() failed>")]:
        with pytest.raises(PyComputationError) as raised:
            three.filter(predicate)
        assert str(raised.value) == "error during computation: " + text
        assert text.startswith(type(raised.value.__cause__).__qualname__ + ": ")
    assert len(three) == 3 and three.obj_values.tolist() == [3.0, 1.0, 2.0]


@pytest.mark.parametrize("exception, text", [
    (KeyboardInterrupt(), "KeyboardInterrupt: "),
    (SystemExit(3), "SystemExit: 3"),
    (ValueError("no"), "ValueError: no"),
], ids=lambda v: type(v).__name__ if isinstance(v, BaseException) else "")
def test_the_predicate_exception_is_the_cause(three, exception, text):
    def predicate(view):
        raise exception

    with pytest.raises(PyComputationError) as raised:
        three.filter(predicate)
    assert str(raised.value) == "error during computation: " + text
    assert raised.value.__cause__ is exception and raised.value.__suppress_context__


def test_filter_without_samples_makes_no_call():
    empty = solution([])
    out = empty.filter(lambda v: pytest.fail("called"))
    assert len(out) == 0 and out == empty and out is not empty


def test_filter_views_show_the_solution_as_it_was(three):
    kept = []
    three.filter(lambda v: kept.append(v) or True)
    three.obj_values = np.array([9.0, 9.0, 9.0])
    three.remove_var("x")
    assert [v.obj_value for v in kept] == [3.0, 1.0, 2.0] and kept[2].sample.to_dict() == {"x": 2.0, "y": 0.0}


def test_edits_while_filtering(three):
    def edit_same(view):
        three.remove_var("x")
        return True

    with pytest.raises(PyComputationError) as raised:
        three.filter(edit_same)
    assert str(raised.value) == "error during computation: RuntimeError: Already borrowed"
    assert three.variable_names == ["x", "y"]

    twin = PySolution._from_capsule(three._to_capsule())
    reads = []

    def edit_twin(view):
        if view.counts == 1:
            twin.remove_var("x")
            twin.obj_values = np.array([0.0, 0.0, 0.0])
        reads.append(len(three.variable_names))  # reading the filtered object meanwhile
        return view.obj_value < 2.5

    kept = three.filter(edit_twin)
    assert reads == [1, 1, 1] and three.variable_names == ["y"]
    assert columns(kept) == {"x": [1.0, 2.0], "y": [1.0, 0.0]}  # the solution as filtering began


def test_a_solution_whose_lists_do_not_fit_its_rows(three):
    three.obj_values = np.array([1.0])
    with pytest.raises(PySampleIncorrectLengthError) as raised:
        three.filter(lambda v: pytest.fail("called"))
    text = "sample incorrect length: obj_values has 1 values, the solution has 3 rows"
    assert str(raised.value) == text
    for call in (three.filter_feasible, three.aggregate, three.encode):
        with pytest.raises(PySampleIncorrectLengthError, match=f"^{text}$"):
            call()
    # The texts read only what the lists hold.
    assert "1.0" in three.print("row", 80, 5, 10, 10, "before") and str(three) and repr(three)
    three.obj_values = np.array([1.0, 2.0, 3.0, 4.0])
    assert str(three) and repr(three).startswith("Solution(samples=")


# ---- filter_feasible and aggregate ----------------------------------------------------------------

def test_filter_feasible(three):
    kept = three.filter_feasible()
    assert columns(kept) == {"x": [0.0, 2.0], "y": [1.0, 0.0]} and kept.counts.tolist() == [1, 3]
    with pytest.raises(PyComputationError) as raised:
        solution([{"x": 1.0}]).filter_feasible()
    assert str(raised.value) == "error during computation: no feasible information on solution, evaluate first."

    m = PyModel("m", PySense.Min, PyEnvironment())
    x, y = m.add_variable("x"), m.add_variable("y")
    m.objective = x + y
    m.add_constraint(x + y <= 1, "c")
    evaluated = m.evaluate(PySolution.from_dicts([{"x": 1, "y": 1}, {"x": 0, "y": 1}, {"x": 0, "y": 0}],
                                                 m.environment, None, None, None, None, None, None))
    feasible = evaluated.filter_feasible()
    assert [s.to_dict() for s in feasible.samples] == [{"x": 0, "y": 1}, {"x": 0, "y": 0}]
    assert [v.constraints for v in feasible] == [{"c": True}, {"c": True}]


def test_aggregate_folds_a_copy(three):
    three.remove_var("x")  # y: 1, 1, 0
    folded = three.aggregate()
    assert columns(folded) == {"y": [1.0, 0.0]} and folded.counts.tolist() == [3, 3]
    assert folded.obj_values.tolist() == [3.0, 2.0] and [v.feasible for v in folded] == [True, True]
    assert len(three) == 3 and three.counts.tolist() == [1, 2, 3]


# ---- column edits -------------------------------------------------------------------------------

def test_add_var():
    s = solution([{"x": 0.0}, {"x": 1.0}])
    s.add_var("z", [0.9999995, 0], None)
    assert columns(s) == {"x": [0.0, 1.0], "z": [1, 0]}
    with pytest.raises(PySampleIncompatibleVtypeError, match="^sample contains incompatible variable assignments\nrow "):
        s.add_var("w", [0.5], None)  # the values are converted before the length is looked at
    with pytest.raises(PySampleIncorrectLengthError) as raised:
        s.add_var("w", [1, 0, 1], None)
    assert str(raised.value) == "sample incorrect length: column 'w' has 3 values, the solution has 2 rows"
    assert s.variable_names == ["x", "z"]

    s.add_var("x", [5, 6], I)  # replaced in place
    s.add_var("r", (0.25, -1), R)
    s.add_var("sp", np.array([-1.0, 1.0]), S)
    assert columns(s) == {"x": [5, 6], "z": [1, 0], "r": [0.25, -1.0], "sp": [-1, 1]}
    assert [type(v) for v in s.samples[0].to_dict().values()] == [int, int, float, int]


def test_add_var_with_variables():
    env = PyEnvironment()
    spin = PyVariable("s", S, env=env)
    b = PyVariable("b", B, env=env)
    s = solution([{"x": 0.0}, {"x": 1.0}])
    s.add_var(spin, [1, -1], R)  # the variable's own type wins
    assert s.add_var(~b, [1, 0], None) is None  # an inverted binary adds nothing
    assert columns(s) == {"x": [0.0, 1.0], "s": [1, -1]}
    with pytest.raises(PySampleIncompatibleVtypeError):
        s.add_var(spin, [0.5, 1], None)
    b_id = b.id
    th.remove_variable(b)
    with pytest.raises(PyVariableNotExistingError, match=f"^variable does not exist: {b_id}$"):
        s.add_var(b, [1, 0], None)
    with pytest.raises(PyVariableNotExistingError):
        s.remove_var(b)
    assert s.variable_names == ["x", "s"]


def test_a_first_column_measures_against_the_counts():
    empty = solution([])
    with pytest.raises(PySampleIncorrectLengthError, match="^sample incorrect length: column 'z' has 1 values, "
                                                           "the solution has 0 rows$"):
        empty.add_var("z", [1], None)
    empty.add_var("z", [], None)
    one = solution([{"x": 1.0}], counts=[4])
    one.remove_var("x")
    one.add_var("y", [1], None)
    assert columns(one) == {"y": [1]} and one.counts.tolist() == [4]


@pytest.mark.parametrize("call, error, text", [
    (lambda s: s.add_var(5, [1, 0], None), TypeError, "argument 'var': keys have to be 'str' or 'Variable'"),
    (lambda s: s.add_var("z", "10", None), TypeError, "argument 'data': Can't extract `str` to `Vec`"),
    (lambda s: s.add_var("z", [1, "a"], None), TypeError, "argument 'data': must be real number, not str"),
    (lambda s: s.add_var("z", [1, 0], 1), TypeError, "argument 'vtype': 'int' object cannot be cast as 'PyVtype'"),
    (lambda s: s.add_vars("ab", [[1, 0]], None), TypeError, "argument 'vars': Can't extract `str` to `Vec`"),
    (lambda s: s.add_vars(["a"], [[1, 0]], [3]), TypeError,
     "argument 'vtypes': 'int' object cannot be cast as 'PyVtype'"),
    (lambda s: s.remove_vars(["x", 2]), TypeError, "argument 'vars': keys have to be 'str' or 'Variable'"),
])
def test_argument_errors(call, error, text):
    s = solution([{"x": 0.0}, {"x": 1.0}])
    with pytest.raises(error) as raised:
        call(s)
    assert str(raised.value) == text and s.variable_names == ["x"]


def test_add_vars_and_remove_vars():
    s = solution([{"x": 0.0}])
    s.add_vars(["a", "b"], [[1], [0], [1]], None)
    assert columns(s) == {"x": [0.0], "a": [1], "b": [0]}
    s.add_vars(["c", "d", "e"], [[2], [3], [4]], [I, R])
    assert columns(s) == {"x": [0.0], "a": [1], "b": [0], "c": [2], "d": [3.0]}
    with pytest.raises(PySampleIncompatibleVtypeError):
        s.add_vars(["f", "g", "h"], [[1], [2], [1]], [None, None, None])
    assert s.variable_names == ["x", "a", "b", "c", "d", "f"]  # what came before the failure stays

    assert s.remove_var("missing") is None and s.variable_names == ["x", "a", "b", "c", "d", "f"]
    s.remove_vars(["x", "missing", "c"])
    assert s.variable_names == ["a", "b", "d", "f"] and len(s) == 1


def test_edits_reach_every_holder():
    s = solution([{"x": 0.0}, {"x": 1.0}])
    view, twin = s.samples[1], PySolution._from_capsule(s._to_capsule())
    twin.add_var("z", [0, 1], None)
    assert view.to_dict() == {"x": 1.0, "z": 1} and s.variable_names == ["x", "z"]
    s.remove_var("x")
    assert twin.variable_names == ["z"]


def test_remove_vars_removes_as_remove_var_one_name_after_another():
    """remove_vars against remove_var of each key in turn on random solutions: names with a column
    of every kind, names without one, names given again, variables, and a removed variable, whose
    error stops both at the same key; the name index made before (by a look-up) or not."""
    rng = np.random.default_rng(68)
    env = PyEnvironment()
    kinds = [B, S, I, R]
    variables = [PyVariable(f"v{k}", kinds[k % 4], env=env) for k in range(40)]
    gone = PyVariable("gone", R, env=env)
    th.remove_variable(gone)

    def make(names, rows, seed):
        local = np.random.default_rng(seed)
        X = np.empty((rows, len(names)))
        for j, name in enumerate(names):
            X[:, j] = [local.integers(0, 2, rows), 2 * local.integers(0, 2, rows) - 1.0,
                       local.integers(-5, 6, rows), local.normal(size=rows)][int(name[1:]) % 4]
        return PySolution.from_arrays(X, names, env, None, None, None, None, None, None)

    def outcome(call):
        try:
            call()
            return None
        except Exception as error:
            return type(error), str(error)

    for trial in range(120):
        width = int(rng.integers(1, 9)) if trial % 3 == 0 else int(rng.integers(9, 40))
        names = [variables[k].name for k in rng.permutation(40)[:width]]
        rows = int(rng.integers(1, 5))
        one, other = make(names, rows, trial), make(names, rows, trial)
        if trial % 2 == 0:  # the index made first in both
            one.remove_var("absent"), other.remove_var("absent")
        keys = []
        for _ in range(int(rng.integers(0, 2 * width + 2))):
            pick = rng.random()
            if pick < 0.5:
                keys.append(names[int(rng.integers(width))])
            elif pick < 0.65:
                keys.append(variables[int(rng.integers(40))])
            elif pick < 0.85:
                keys.append(keys[int(rng.integers(len(keys)))] if keys else "absent")
            elif pick < 0.97:
                keys.append(f"w{int(rng.integers(5))}")
            else:
                keys.append(gone)

        def one_by_one():
            for key in keys:
                other.remove_var(key)

        assert outcome(lambda: one.remove_vars(keys)) == outcome(one_by_one), trial
        assert one.variable_names == other.variable_names and one == other, trial
        assert one.encode(False) == other.encode(False), trial
        # Every name left is found at its place afterwards: removed one at a time in any order.
        left = one.variable_names
        for name in rng.permutation(left):
            one.remove_var(str(name)), other.remove_var(str(name))
            assert one.variable_names == other.variable_names
            assert [s.to_dict() for s in one.samples] == [s.to_dict() for s in other.samples]


def test_columns_removed_in_any_order_against_a_list():
    """remove_var, remove_vars and add_var in random order against a list of (name, values): the
    order, the values, the rows (kept when every column goes) and the store's own checks after
    every step; positions read the column at its place in the list."""
    rng = np.random.default_rng(71)
    for trial in range(30):
        width, rows = int(rng.integers(1, 60)), int(rng.integers(1, 4))
        reference = [(f"v{k}", [float(rng.integers(0, 9)) for _ in range(rows)]) for k in range(width)]
        s = solution([{name: values[r] for name, values in reference} for r in range(rows)],
                     counts=list(range(1, rows + 1)))
        made = width
        for step in range(3 * width):
            pick = rng.random()
            names = [name for name, _ in reference]
            if pick < 0.6 and names:
                name = names[int(rng.integers(len(names)))] if rng.random() < 0.9 else "absent"
                s.remove_var(name)
                reference = [entry for entry in reference if entry[0] != name]
            elif pick < 0.7:
                gone = {names[int(k)] for k in rng.integers(0, max(len(names), 1), 3)} if names else set()
                s.remove_vars(sorted(gone))
                reference = [entry for entry in reference if entry[0] not in gone]
            else:
                values = [float(rng.integers(0, 9)) for _ in range(rows)]
                s.add_var(f"v{made}", values, R)
                reference.append((f"v{made}", values))
                made += 1
            th.check_invariants(s)
            assert s.variable_names == [name for name, _ in reference], (trial, step)
            assert len(s) == rows and s.counts.tolist() == list(range(1, rows + 1))
            assert [list(view.to_dict().items()) for view in s.samples] == \
                [[(name, values[r]) for name, values in reference] for r in range(rows)]
            if reference:
                j = int(rng.integers(len(reference)))
                assert s.samples[rows - 1][j] == reference[j][1][rows - 1]


def test_evaluation_reads_the_columns_left_between_removed_ones():
    """Columns taken out one by one between and before a model's variables (marks left in their
    places): evaluating the model reads each variable's own column, in the variables' order or
    against it (then by name)."""
    rng = np.random.default_rng(72)
    m = PyModel("m", PySense.Min, PyEnvironment())
    xs = [m.add_variable(f"x{k}", R, lower=PyUnbounded) for k in range(12)]
    weights = [float(w) for w in rng.integers(-5, 6, 11)]
    m.objective = 3.0 * xs[0]
    for w, a, b in zip(weights, xs, xs[1:]):
        m.objective += w * a * b
    values = {x.name: [float(v) for v in rng.integers(-3, 4, 5)] for x in xs}
    expected = [3.0 * values["x0"][r] + sum(w * values[f"x{k}"][r] * values[f"x{k + 1}"][r]
                                             for k, w in enumerate(weights)) for r in range(5)]
    for order in (list(values), list(values)[::-1]):
        mixed = {}
        for k, name in enumerate(order):
            mixed[f"extra{k}"] = [float(k)] * 5
            mixed[name] = values[name]
        s = solution([{name: column[r] for name, column in mixed.items()} for r in range(5)])
        for k in range(0, len(order), 3):
            s.remove_var(f"extra{k}")
        th.check_invariants(s)
        assert m.objective.evaluate(s).tolist() == expected
        assert (xs[2] - xs[5]).evaluate(s).tolist() == [values["x2"][r] - values["x5"][r] for r in range(5)]


@pytest.mark.parametrize("remove", [lambda s: s.remove_vars(["x", "y"]),
                                    lambda s: (s.remove_var("y"), s.remove_var("x"))])
def test_rows_stay_when_every_column_goes(remove):
    """Without columns the rows are the counts: their values and results stay, and every reader of
    the rows sees them; a solution without counts has none."""
    m = PyModel("m", PySense.Min, PyEnvironment())
    x, y = m.add_variable("x"), m.add_variable("y")
    m.objective = x + 2 * y
    m.add_constraint(x + y <= 1, "c")
    s = m.evaluate(PySolution.from_dicts([{"x": 0, "y": 1}, {"x": 1, "y": 1}, {"x": 1, "y": 0}], m.environment,
                                         None, None, [1, 2, 3], None, None, None))
    remove(s)

    def rows(t):
        return len(t), t.counts.tolist(), t.obj_values.tolist(), [(r.feasible, r.constraints) for r in t.results]

    kept = (3, [1, 2, 3], [2.0, 3.0, 1.0], [(True, {"c": True}), (False, {"c": False}), (True, {"c": True})])
    assert s.variable_names == [] and rows(s) == kept
    for made in (s.filter(lambda view: True), s.aggregate(), PySolution.from_many([s], None),
                 PySolution.decode(s.encode())):
        assert made.variable_names == [] and rows(made) == kept
    with pytest.raises(PySampleIncorrectLengthError, match="^sample incorrect length: column 'z' has 2 values, "
                                                           "the solution has 3 rows$"):
        s.add_var("z", [1, 0], None)
    s.add_var("z", [1, 0, 1], None)
    assert columns(s) == {"z": [1, 0, 1]} and rows(s) == kept
    assert len(solution([])) == 0
