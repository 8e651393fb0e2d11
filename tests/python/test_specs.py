"""Model specifications: construction with its argument checks, the type sets (Inequality standing for
both one-sided comparisons), the fields, `satisfies` field by field, and the text."""
import operator

import pytest

from tessaro._ts import PyCtype, PyModelSpecs, PySense, PyVtype

B, IB, S, I, R = (PyVtype.Binary, PyVtype.InvertedBinary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real)
UNC, EQ, INEQ, LE, GE = (PyCtype.Unconstrained, PyCtype.Equality, PyCtype.Inequality, PyCtype.LessEqual,
                         PyCtype.GreaterEqual)
FIELDS = ("sense", "vtypes", "constraints", "max_degree", "max_constraint_degree", "max_num_variables")
U64_MAX = 2**64 - 1


def specs(sense=None, vtypes=None, constraints=None, max_degree=None, max_constraint_degree=None,
          max_num_variables=None):
    return PyModelSpecs(sense, vtypes, constraints, max_degree, max_constraint_degree, max_num_variables)


def fields(s):
    return tuple(getattr(s, name) for name in FIELDS)


class Holder:
    def __init__(self, value):
        self._sp = value


class Indexable:
    def __index__(self):
        return 7


# ---- construction and fields ------------------------------------------------------------------

def test_all_absent():
    s = PyModelSpecs(None, None, None, None, None, None)
    assert fields(s) == (None,) * 6
    assert str(s) == ("ModelSpecs(sense=None, vtype=None, constraints=None, max_degree=None, "
                      "max_constraint_degree=None, max_num_variables=None)")


def test_arguments_by_keyword_and_position():
    by_keyword = PyModelSpecs(max_num_variables=3, max_constraint_degree=2, max_degree=1, constraints=[EQ],
                              vtypes=(B,), sense=PySense.Max)
    by_position = PyModelSpecs(PySense.Max, [B], (EQ,), 1, 2, 3)
    for s in (by_keyword, by_position):
        assert fields(s) == (PySense.Max, [B], [EQ], 1, 2, 3)
    assert type(by_keyword.sense) is PySense and type(by_keyword.max_degree) is int


@pytest.mark.parametrize("missing", range(6))
def test_every_argument_is_required(missing):
    given = {name: None for name in FIELDS if name != FIELDS[missing]}
    with pytest.raises(TypeError, match=rf"^PyModelSpecs.__new__\(\) missing 1 required positional argument: "
                                        rf"'{FIELDS[missing]}'$"):
        PyModelSpecs(**given)
    with pytest.raises(TypeError, match="takes 6 positional arguments but 7 were given"):
        PyModelSpecs(*[None] * 7)


@pytest.mark.parametrize("given, read", [
    ([INEQ], [INEQ, LE, GE]),
    ([LE], [LE]),
    ([GE, EQ, EQ], [EQ, GE]),
    ([LE, INEQ], [INEQ, LE, GE]),
    ([UNC], [UNC]),
    ([], []),
    ((GE, UNC, LE, EQ, INEQ), [UNC, EQ, INEQ, LE, GE]),
])
def test_constraint_types_read_back(given, read):
    assert specs(constraints=given).constraints == read


@pytest.mark.parametrize("given, read", [
    ([R, B, B], [B, R]),
    ([], []),
    ((IB,), [IB]),
    ([R, I, S, IB, B], [B, IB, S, I, R]),
])
def test_variable_types_read_back(given, read):
    assert specs(vtypes=given).vtypes == read


def test_getters_give_new_objects():
    s = specs(sense=PySense.Min, vtypes=[B], constraints=[EQ])
    assert s.vtypes is not s.vtypes and s.constraints is not s.constraints
    assert s.sense is not s.sense and s.sense is not PySense.Min
    assert s.vtypes[0] is not PyVtype.Binary
    listed = s.vtypes
    listed.append(R)
    assert s.vtypes == [B]


@pytest.mark.parametrize("value, read", [(0, 0), (U64_MAX, U64_MAX), (True, 1), (Indexable(), 7)])
@pytest.mark.parametrize("field", FIELDS[3:])
def test_limits(field, value, read):
    s = specs(**{field: value})
    assert getattr(s, field) == read and type(getattr(s, field)) is int
    assert all(getattr(s, other) is None for other in FIELDS if other != field)


@pytest.mark.parametrize("field", FIELDS[3:])
@pytest.mark.parametrize("value", [-1, 2**64, -(2**70)])
def test_limit_out_of_range_is_an_unnamed_overflow_error(field, value):
    with pytest.raises(OverflowError) as raised:
        specs(**{field: value})
    assert "argument" not in str(raised.value)


SEQUENCE_REFUSALS = [
    (set(), "'set' object cannot be cast as 'Sequence'"),
    ({}, "'dict' object cannot be cast as 'Sequence'"),
    (frozenset(), "'frozenset' object cannot be cast as 'Sequence'"),
    ("Binary", "Can't extract `str` to `Vec`"),
    ("", "Can't extract `str` to `Vec`"),
    (3, "'int' object cannot be cast as 'Sequence'"),
]


@pytest.mark.parametrize("value, message", SEQUENCE_REFUSALS)
@pytest.mark.parametrize("field", ["vtypes", "constraints"])
def test_type_lists_must_be_sequences(field, value, message):
    with pytest.raises(TypeError) as raised:
        specs(**{field: value})
    assert str(raised.value) == f"argument '{field}': {message}"


@pytest.mark.parametrize("field, value, message", [
    ("vtypes", iter([B]), "'list_iterator' object cannot be cast as 'Sequence'"),
    ("vtypes", [B, EQ], "'PyCtype' object cannot be cast as 'PyVtype'"),
    ("vtypes", [0], "'int' object cannot be cast as 'PyVtype'"),
    ("vtypes", [None], "'NoneType' object cannot be cast as 'PyVtype'"),
    ("constraints", [EQ, B], "'PyVtype' object cannot be cast as 'PyCtype'"),
    ("constraints", (1,), "'int' object cannot be cast as 'PyCtype'"),
    ("sense", 0, "'int' object cannot be cast as 'PySense'"),
    ("sense", B, "'PyVtype' object cannot be cast as 'PySense'"),
    ("max_degree", 1.0, "'float' object cannot be interpreted as an integer"),
    ("max_constraint_degree", "2", "'str' object cannot be interpreted as an integer"),
    ("max_num_variables", [], "'list' object cannot be interpreted as an integer"),
])
def test_refused_arguments_name_their_parameter(field, value, message):
    with pytest.raises(TypeError) as raised:
        specs(**{field: value})
    assert str(raised.value) == f"argument '{field}': {message}"


def test_first_failing_argument_decides():
    with pytest.raises(TypeError, match="^argument 'vtypes'"):
        PyModelSpecs(PySense.Min, "x", [0], -1, None, None)
    with pytest.raises(OverflowError):
        PyModelSpecs(None, None, None, -1, "x", None)


def test_class_shape():
    with pytest.raises(TypeError):
        type("Sub", (PyModelSpecs,), {})
    s = specs(max_degree=1)
    with pytest.raises(AttributeError):
        s.max_degree = 2
    assert not hasattr(s, "_to_capsule") and not hasattr(PyModelSpecs, "_from_capsule")
    assert PyModelSpecs.__text_signature__ == (
        "(sense, vtypes, constraints, max_degree, max_constraint_degree, max_num_variables)")
    assert PyModelSpecs.satisfies.__text_signature__ == "($self, other)"


def test_identity_equality_and_hash():
    a, b = specs(max_degree=1), specs(max_degree=1)
    assert a == a and a != b and not (a == b)
    assert hash(a) == hash(a) and len({a, b}) == 2
    for compare in (operator.lt, operator.le, operator.gt, operator.ge):
        with pytest.raises(TypeError):
            compare(a, b)


# ---- satisfies --------------------------------------------------------------------------------

EVERYTHING = dict(sense=PySense.Min, vtypes=[B, I], constraints=[EQ, LE], max_degree=2, max_constraint_degree=1,
                  max_num_variables=10)

# (what is described, what is required, whether the first satisfies the second)
SATISFIES = [
    ({}, {}, True),
    (EVERYTHING, {}, True),
    ({}, dict(max_degree=U64_MAX), False),
    # sense
    (dict(sense=PySense.Min), dict(sense=PySense.Min), True),
    (dict(sense=PySense.Min), dict(sense=PySense.Max), False),
    ({}, dict(sense=PySense.Min), False),
    (dict(sense=PySense.Max), {}, True),
    # variable types: a subset of the required set
    (dict(vtypes=[B]), dict(vtypes=[B, S]), True),
    (dict(vtypes=[B, R]), dict(vtypes=[B, S]), False),
    (dict(vtypes=[]), dict(vtypes=[]), True),
    (dict(vtypes=[B]), dict(vtypes=[]), False),
    (dict(vtypes=[]), dict(vtypes=[B]), True),
    ({}, dict(vtypes=[B, IB, S, I, R]), False),
    # constraint types: Inequality in a requirement admits both one-sided types
    (dict(constraints=[LE, GE]), dict(constraints=[INEQ]), True),
    (dict(constraints=[LE]), dict(constraints=[INEQ]), True),
    (dict(constraints=[GE, LE]), dict(constraints=[LE]), False),
    (dict(constraints=[EQ]), dict(constraints=[INEQ]), False),
    (dict(constraints=[INEQ]), dict(constraints=[LE, GE]), False),
    (dict(constraints=[]), dict(constraints=[UNC]), True),
    # limits: at most the required value, compared unsigned
    (dict(max_degree=2), dict(max_degree=2), True),
    (dict(max_degree=3), dict(max_degree=2), False),
    (dict(max_degree=U64_MAX), dict(max_degree=2**63), False),
    (dict(max_degree=2**63), dict(max_degree=U64_MAX), True),
    (dict(max_constraint_degree=0), dict(max_constraint_degree=0), True),
    (dict(max_constraint_degree=1), dict(max_constraint_degree=0), False),
    ({}, dict(max_constraint_degree=5), False),
    (dict(max_num_variables=10), dict(max_num_variables=11), True),
    (dict(max_num_variables=12), dict(max_num_variables=11), False),
    # every field must pass
    (EVERYTHING, dict(EVERYTHING, max_num_variables=9), False),
    (EVERYTHING, dict(EVERYTHING, vtypes=[B, I, R], constraints=[EQ, INEQ], max_degree=4), True),
]


@pytest.mark.parametrize("described, required, expected", SATISFIES)
def test_satisfies(described, required, expected):
    result = specs(**described).satisfies(specs(**required))
    assert type(result) is bool and result is expected


@pytest.mark.parametrize("field, value", [("sense", PySense.Max), ("vtypes", []), ("constraints", []),
                                          ("max_degree", U64_MAX), ("max_constraint_degree", U64_MAX),
                                          ("max_num_variables", U64_MAX)])
def test_nothing_stated_meets_no_requirement_and_every_one_meets_it(field, value):
    nothing, one = specs(), specs(**{field: value})
    assert not nothing.satisfies(one) and one.satisfies(nothing)


@pytest.mark.parametrize("described", [{}, EVERYTHING, dict(vtypes=[]), dict(constraints=[INEQ]),
                                       dict(max_num_variables=U64_MAX, sense=PySense.Max)])
def test_every_specification_satisfies_itself(described):
    s = specs(**described)
    assert s.satisfies(s) and s.satisfies(specs(**described))


def test_satisfies_argument():
    s, required = specs(max_degree=1), specs(max_degree=2)
    assert s.satisfies(Holder(required)) and s.satisfies(other=required)
    # The attribute's value is not unwrapped further.
    for refused in (Holder(Holder(required)), None, 3, "specs", Holder(3)):
        with pytest.raises(TypeError) as raised:
            s.satisfies(refused)
        assert str(raised.value) == "argument 'other': Expected (Py)ModelSpecs"
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'other'"):
        s.satisfies()


# ---- text -------------------------------------------------------------------------------------

@pytest.mark.parametrize("given, text", [
    (dict(sense=PySense.Min, vtypes=[I, B], max_degree=2, max_num_variables=10),
     "ModelSpecs(sense=Minimize, vtype=Binary | Integer, constraints=None, max_degree=2, "
     "max_constraint_degree=None, max_num_variables=10)"),
    (dict(sense=PySense.Max, vtypes=[], constraints=[]),
     "ModelSpecs(sense=Maximize, vtype=, constraints=, max_degree=None, max_constraint_degree=None, "
     "max_num_variables=None)"),
    (dict(vtypes=[R, IB, S], constraints=[INEQ, UNC], max_constraint_degree=U64_MAX),
     "ModelSpecs(sense=None, vtype=InvertedBinary | Spin | Real, constraints=Unconstrained | Inequality | "
     f"LessEqual | GreaterEqual, max_degree=None, max_constraint_degree={U64_MAX}, max_num_variables=None)"),
])
def test_text(given, text):
    s = specs(**given)
    assert str(s) == repr(s) == text
