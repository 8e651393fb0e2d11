"""Model substitution against brute force: the substituted model evaluates, at every assignment, as
the model it was with the variable given the replacement's value (and its partner the complement),
whatever the replacement holds, whether the variable is a binary or its inverted partner."""
import itertools
import random

import pytest

from tessaro._ts import PyEnvironment, PyModel, PySense, PySolution, PyVariableNotExistingError, PyVtype

LE, EQ, GE = "<=", "==", ">="


class Case:
    """A random model over binaries b0.. (some with their partner in use) and one spin s: integer
    coefficients, terms of one to three factors in the objective and in three rows."""

    def __init__(self, rng):
        self.model = PyModel("m", PySense.Min, PyEnvironment())
        n = rng.randint(3, 7)
        self.b = [self.model.add_variable(f"b{i}") for i in range(n)]
        self.s = self.model.add_variable("s", PyVtype.Spin)
        factors = [("b", i) for i in range(n)] + [("~", i) for i in range(n)] + [("s", 0)]

        def expression():
            terms = [(rng.randint(-4, 4), [rng.choice(factors) for _ in range(rng.randint(1, 3))])
                     for _ in range(rng.randint(1, 6))]
            return rng.randint(-3, 3), terms

        self.objective = expression()
        self.rows = [(expression(), rng.choice((LE, EQ, GE)), rng.randint(-3, 3)) for _ in range(3)]
        self.model.objective = self.build(self.objective)
        for k, (lhs, comparator, rhs) in enumerate(self.rows):
            built = self.build(lhs)
            self.model.add_constraint({LE: built <= rhs, EQ: built == rhs, GE: built >= rhs}[comparator], f"r{k}")

    def var(self, factor):
        kind, i = factor
        return self.s if kind == "s" else self.b[i] if kind == "b" else ~self.b[i]

    def build(self, expression):
        offset, terms = expression
        out = 0 * self.b[0] + offset
        for coef, factors in terms:
            term = coef
            for factor in factors:
                term = term * self.var(factor)
            out = out + term
        return out

    @staticmethod
    def value(expression, at):
        """The expression's value where `at` gives each factor's value (a partner's too)."""
        offset, terms = expression
        total = offset
        for coef, factors in terms:
            product = coef
            for factor in factors:
                product *= at[factor]
            total += product
        return total


def factor_values(case, assignment, y, y_value):
    """Every factor's value: the assignment's, y's given, each partner the complement."""
    at = {("s", 0): assignment["s"]}
    for i in range(len(case.b)):
        v = y_value if i == y else assignment[f"b{i}"]
        at[("b", i)], at[("~", i)] = v, 1 - v
    return at


# (what, replacement of y = b[y] by the other binaries x = b[x], z = b[z] and the spin): each takes
# the values 0 and 1 only, where binary squares and partner products hold.
REPLACEMENTS = [
    ("~y", lambda c, y, x, z: ~c.b[y], lambda a, y, x, z: 1 - a[f"b{y}"]),
    ("1 - y", lambda c, y, x, z: 1 - c.b[y], lambda a, y, x, z: 1 - a[f"b{y}"]),
    ("y", lambda c, y, x, z: c.b[y], lambda a, y, x, z: a[f"b{y}"]),
    ("y x", lambda c, y, x, z: c.b[y] * c.b[x], lambda a, y, x, z: a[f"b{y}"] * a[f"b{x}"]),
    ("~y x", lambda c, y, x, z: ~c.b[y] * c.b[x], lambda a, y, x, z: (1 - a[f"b{y}"]) * a[f"b{x}"]),
    ("0", lambda c, y, x, z: 0 * c.b[x], lambda a, y, x, z: 0),
    ("1", lambda c, y, x, z: 0 * c.b[x] + 1, lambda a, y, x, z: 1),
    ("x", lambda c, y, x, z: c.b[x], lambda a, y, x, z: a[f"b{x}"]),
    ("3 x - 2 x", lambda c, y, x, z: 3 * c.b[x] - 2 * c.b[x], lambda a, y, x, z: a[f"b{x}"]),
    ("~x", lambda c, y, x, z: ~c.b[x], lambda a, y, x, z: 1 - a[f"b{x}"]),
    ("1 - x", lambda c, y, x, z: 1 - c.b[x], lambda a, y, x, z: 1 - a[f"b{x}"]),
    ("x ~z", lambda c, y, x, z: c.b[x] * ~c.b[z], lambda a, y, x, z: a[f"b{x}"] * (1 - a[f"b{z}"])),
    ("x + z - x z", lambda c, y, x, z: c.b[x] + c.b[z] - c.b[x] * c.b[z],
     lambda a, y, x, z: a[f"b{x}"] + a[f"b{z}"] - a[f"b{x}"] * a[f"b{z}"]),
    ("(1 - s) / 2", lambda c, y, x, z: 0.5 - 0.5 * c.s, lambda a, y, x, z: (1 - a["s"]) / 2),
]


def columns(model):
    return [v.name for v in model.environment.variables() if v.vtype != PyVtype.InvertedBinary]


def check_partners_resolve(case, had_partner):
    """Each binary that had a partner and its partner are both there, each the other's inversion,
    or both gone, so that neither handle names a removed variable."""
    names = [v.name for v in case.model.environment.variables()]
    for i in had_partner:
        b = case.b[i]
        if f"b{i}" in names:
            assert f"~b{i}" in names and (~b).name == f"~b{i}" and (~~b).id == b.id
        else:
            assert f"~b{i}" not in names
            for handle in (lambda: b.name, lambda: (~b).name):
                with pytest.raises(PyVariableNotExistingError):
                    handle()


@pytest.mark.parametrize("target", ["y", "~y"])
@pytest.mark.parametrize("what, replacement, value", REPLACEMENTS, ids=[r[0] for r in REPLACEMENTS])
def test_substitution_is_the_model_with_the_variable_replaced(what, replacement, value, target):
    rng = random.Random(what + target)
    for _ in range(25):
        case = Case(rng)
        y, x, z = rng.sample(range(len(case.b)), 3)
        holds_y = what in ("~y", "1 - y", "y", "y x", "~y x")
        by = replacement(case, y, x, z)
        before = [v.name for v in case.model.environment.variables()]
        had_partner = [i for i in range(len(case.b)) if f"~b{i}" in before]
        if target == "~y" and y not in had_partner:
            ~case.b[y]  # made, perhaps unused
            before.append(f"~b{y}")
            had_partner.append(y)
        case.model.substitute(case.b[y] if target == "y" else ~case.b[y], by)
        # y and its partner stay where the replacement holds either, and leave together otherwise.
        gone = set() if holds_y else {f"b{y}", f"~b{y}"}
        assert [v.name for v in case.model.environment.variables()] == [name for name in before if name not in gone]
        check_partners_resolve(case, had_partner)
        names = columns(case.model)
        every = [dict(zip(names, values)) for values in itertools.product(
            *[(-1, 1) if name == "s" else (0, 1) for name in names])]
        solution = PySolution.from_dicts(every, None, case.model, None, None, None, None, None)
        built = [case.model.constraints[f"r{k}"] for k in range(len(case.rows))]
        lhs_values = [row.lhs.evaluate(solution) for row in built]
        for index, (view, assignment) in enumerate(zip(solution, every)):
            assert view.sample.to_dict() == {k: float(v) for k, v in assignment.items()}
            full = dict(assignment)
            full.setdefault(f"b{y}", 0)  # y gone: its value is the replacement's alone
            given = value(full, y, x, z)
            at = factor_values(case, full, y, given if target == "y" else 1 - given)
            assert view.obj_value == Case.value(case.objective, at), (what, assignment)
            feasible = True
            for (expression, comparator, rhs), row, values in zip(case.rows, built, lhs_values):
                wanted = Case.value(expression, at) - rhs
                # The row's constant went to the right when it was built and stays where the
                # substitution leaves it: compare both sides' difference.
                assert values[index] - row.rhs == wanted, (what, assignment, str(row))
                feasible &= {LE: wanted <= 0, EQ: wanted == 0, GE: wanted >= 0}[comparator]
            assert view.feasible == feasible
