"""The module's Python surface as data, compared with the module by introspection in test_surface.py:
`__all__`, the 78 classes with their settings, each class's member tables in gathering order, and the
docstrings, with their reader. A change of the surface is a change of this file."""
import re

# `__all__`: the version, the module function, the 57 classes, the 37 exception classes, in order.
ALL = [
    "__version__", "quicksum", "PyValueSource", "PyVtype", "PySense", "PyCtype", "PyComparator",
    "PyTranslationTarget", "PyUnbounded", "PyExpression", "PyVariable", "PyEnvironment", "PyBounds",
    "PyModel", "PyModelMetadata", "PyConstraint", "PyModelSpecs", "PyConstraintCollection", "PySolution",
    "PyTimer", "PyConstraintCollectionIterator", "PyExpressionIterator", "PyConstant", "PyLinear",
    "PyQuadratic", "PyHigherOrder", "PyLpTranslator", "PyMpsTranslator", "PyBqmTranslator",
    "PyQuboTranslator", "PyQubo", "PyPassManager", "PyTransformationOutput", "PyTransformationRecord",
    "PyPassContext", "PyTransformationPass", "PyAnalysisPass", "PyControlFlowPass", "PyControlFlowPlan",
    "PyPipeline", "PyPassEntry", "PyCompositePass", "PyMetaAnalysisPass", "PyCheckModelSpecsAnalysis",
    "PyMaxBiasAnalysis", "PyMaxBias", "PyMinValueForConstraintAnalysis", "PyMinConstraintValues",
    "PySpecsAnalysis", "PyIntegerToBinaryPass", "PyBinarySpinPass", "PyChangeSensePass",
    "PyEqualityConstraintsToQuadraticPenaltyPass", "PyGeToLeConstraintsPass", "PyLeToEqConstraintsPass",
    "PyReduceInvertedBinaryPass", "PyIfElsePass", "PyToUnconstrainedBinaryPipeline",
    "PyToBinaryMinimizationPipeline", "PyTessaroError", "PyUnsupportedOperationError", "PyCompressionError",
    "PyInternalPanicError", "PyComputationError", "PyDuplicateConstraintNameError",
    "PyVariableOutOfRangeError", "PyVariableExistsError", "PyVariableNotExistingError",
    "PyVariableCreationError", "PyVariablesFromDifferentEnvsError", "PyDifferentEnvsError",
    "PyNoActiveEnvironmentFoundError", "PyMultipleActiveEnvironmentsError", "PyDecodeError",
    "PyIllegalConstraintNameError", "PyTranslationError", "PyModelNotQuadraticError",
    "PyModelNotUnconstrainedError", "PyModelSenseNotMinimizeError", "PyModelVtypeError",
    "PyVariableNamesError", "PyEvaluationError", "PySolutionTranslationError", "PySampleIncorrectLengthError",
    "PySampleUnexpectedVariableError", "PySampleIncompatibleVtypeError", "PyStartCannotBeInferredError",
    "PySampleColCreationError", "PyNoConstraintForKeyError", "PyTransformationError",
    "PyTransformationPassError", "PyAnalysisPassError", "PyIfElsePassError", "PyMetaAnalysisPassError",
    "PyCompilationError", "PyRandomSamplingError",
]

# One row per class: (number, name, position in `__all__` among the classes or 0 for a class that is
# no module attribute, constructor text signature or None, subclassable, base or None for object).
# The three rows named PyArtifact are the artifacts of the greater-equal-to-less-equal (69),
# less-equal-to-equality (70) and integer-to-binary (71) passes.
CLASSES = [
    (1, "PyValueSource", 1, None, False, None),
    (2, "PyVtype", 2, None, False, None),
    (3, "PySense", 3, None, False, None),
    (4, "PyCtype", 4, None, False, None),
    (5, "PyComparator", 5, None, False, None),
    (6, "PyTranslationTarget", 6, None, False, None),
    (7, "PyUnbounded", 7, "PyUnbounded()", True, None),
    (8, "PyExpression", 8, "PyExpression(env=None)", True, None),
    (9, "PyVariable", 9, "PyVariable(name, vtype, bounds=None, env=None)", False, None),
    (10, "PyEnvironment", 10, "PyEnvironment()", False, None),
    (11, "PyBounds", 11, "PyBounds(lower=..., upper=...)", False, None),
    (12, "PyModel", 12, "PyModel(name, sense, env)", False, None),
    (13, "PyModelMetadata", 13, "PyModelMetadata()", True, None),
    (14, "PyConstraint", 14, "PyConstraint(lhs, rhs, cmp, name=None)", True, None),
    (15, "PyModelSpecs", 15, "PyModelSpecs(sense, vtypes, constraints, max_degree, max_constraint_degree, "
     "max_num_variables)", False, None),
    (16, "PyConstraintCollection", 16, "PyConstraintCollection()", False, None),
    (17, "PySolution", 17, "PySolution(samples, counts, raw_energies, obj_values, feasible, constraints, "
     "variables_bounds, timing, sense, env, vtypes, tol)", False, None),
    (18, "PyTimer", 18, None, False, None),
    (19, "PyConstraintCollectionIterator", 19, None, False, None),
    (20, "PyExpressionIterator", 20, None, False, None),
    (21, "PyConstant", 21, None, True, None),
    (22, "PyLinear", 22, None, True, None),
    (23, "PyQuadratic", 23, None, True, None),
    (24, "PyHigherOrder", 24, None, True, None),
    (25, "PyLpTranslator", 25, None, False, None),
    (26, "PyMpsTranslator", 26, None, False, None),
    (27, "PyBqmTranslator", 27, None, False, None),
    (28, "PyQuboTranslator", 28, None, False, None),
    (29, "PyQubo", 29, None, False, None),
    (30, "PyPassManager", 30, "PyPassManager(passes)", False, None),
    (31, "PyTransformationOutput", 31, None, False, None),
    (32, "PyTransformationRecord", 32, None, False, None),
    (33, "PyPassContext", 33, "PyPassContext()", True, None),
    (34, "PyTransformationPass", 34, "PyTransformationPass(*args, **kwargs)", True, None),
    (35, "PyAnalysisPass", 35, "PyAnalysisPass(*args, **kwargs)", True, None),
    (36, "PyControlFlowPass", 36, "PyControlFlowPass(*args, **kwargs)", True, None),
    (37, "PyControlFlowPlan", 37, "PyControlFlowPlan(name, steps)", False, None),
    (38, "PyPipeline", 38, "PyPipeline(name, steps)", True, None),
    (39, "PyPassEntry", 39, None, True, None),
    (40, "PyCompositePass", 40, "PyCompositePass(*args, **kwargs)", True, None),
    (41, "PyMetaAnalysisPass", 41, "PyMetaAnalysisPass(*args, **kwargs)", True, None),
    (42, "PyCheckModelSpecsAnalysis", 42, "PyCheckModelSpecsAnalysis(specs)", True, None),
    (43, "PyMaxBiasAnalysis", 43, "PyMaxBiasAnalysis()", True, None),
    (44, "PyMaxBias", 44, None, False, None),
    (45, "PyMinValueForConstraintAnalysis", 45, "PyMinValueForConstraintAnalysis()", True, None),
    (46, "PyMinConstraintValues", 46, None, False, None),
    (47, "PySpecsAnalysis", 47, "PySpecsAnalysis()", True, None),
    (48, "PyIntegerToBinaryPass", 48, "PyIntegerToBinaryPass()", True, None),
    (49, "PyBinarySpinPass", 49, "PyBinarySpinPass(vtype, prefix=None)", True, None),
    (50, "PyChangeSensePass", 50, "PyChangeSensePass(sense)", True, None),
    (51, "PyEqualityConstraintsToQuadraticPenaltyPass", 51,
     "PyEqualityConstraintsToQuadraticPenaltyPass(penalty_scaling)", True, None),
    (52, "PyGeToLeConstraintsPass", 52, "PyGeToLeConstraintsPass()", True, None),
    (53, "PyLeToEqConstraintsPass", 53, "PyLeToEqConstraintsPass()", True, None),
    (54, "PyReduceInvertedBinaryPass", 54, "PyReduceInvertedBinaryPass()", True, None),
    (55, "PyIfElsePass", 55, "PyIfElsePass(condition, then, otherwise, name)", True, None),
    (56, "PyToUnconstrainedBinaryPipeline", 56, "PyToUnconstrainedBinaryPipeline(penalty_scaling)", True, None),
    (57, "PyToBinaryMinimizationPipeline", 57, "PyToBinaryMinimizationPipeline()", True, None),
    (58, "PyPassEntry_Transform", 0, "PyPassEntry_Transform(pass_id, pass_name, artifact)", False, "PyPassEntry"),
    (59, "PyPassEntry_Analysis", 0, "PyPassEntry_Analysis(pass_name)", False, "PyPassEntry"),
    (60, "PyPassEntry_MetaAnalysis", 0, "PyPassEntry_MetaAnalysis(pass_name)", False, "PyPassEntry"),
    (61, "PyPassEntry_Pipeline", 0, "PyPassEntry_Pipeline(name, record)", False, "PyPassEntry"),
    (62, "PyPassEntry_ControlFlow", 0, "PyPassEntry_ControlFlow(pass_name, name, record)", False, "PyPassEntry"),
    (63, "PyPassEntry_Composite", 0, "PyPassEntry_Composite(pass_id, pass_name, artifact)", False, "PyPassEntry"),
    (64, "PyErasedArtifact", 0, None, False, None),
    (65, "PyTransformationPassAdapterArtifact", 0, None, False, None),
    (66, "PyBinarySpinPassArtifact", 0, None, False, None),
    (67, "PyChangeSensePassArtifact", 0, None, False, None),
    (68, "PyEqualityConstraintsToQuadraticPenaltyArtifact", 0, None, False, None),
    (69, "PyArtifact", 0, None, False, None),
    (70, "PyArtifact", 0, None, False, None),
    (71, "PyArtifact", 0, None, False, None),
    (72, "PyReduceInvertedBinaryPassArtifact", 0, None, False, None),
    (73, "PyResultView", 0, None, False, None),
    (74, "PyResultIterator", 0, None, False, None),
    (75, "PySamplesIterator", 0, None, False, None),
    (76, "PySampleView", 0, None, False, None),
    (77, "PySampleIterator", 0, None, False, None),
    (78, "PyTiming", 0, None, False, None),
]

# The member tables of each class (by number) in gathering order, one text per table, entries in
# table order separated by "; ". An entry is a method, class method or static method with its
# parameters as in its text signature (without $self or $cls), a property with the halves the class
# has, a class attribute, or a type slot by its slot id; " *" marks a member with a docstring.
MEMBERS = {
    1: (
        "class attribute Raw; class attribute Obj; Py_tp_repr; Py_nb_int",
        "method _to_capsule(); static method _from_capsule(capsule)",
    ),
    2: (
        "class attribute Binary; class attribute InvertedBinary; class attribute Spin; class attribute Integer; "
        "class attribute Real; Py_tp_repr; Py_nb_int; Py_tp_richcompare",
        "method _to_capsule(); static method _from_capsule(capsule)",
    ),
    3: (
        "class attribute Min; class attribute Max; Py_tp_repr; Py_nb_int; Py_tp_richcompare",
        "method _to_capsule(); static method _from_capsule(capsule)",
    ),
    4: (
        "class attribute Unconstrained; class attribute Equality; class attribute Inequality; "
        "class attribute LessEqual; class attribute GreaterEqual; Py_tp_repr; Py_nb_int; Py_tp_richcompare",
        "method _to_capsule(); static method _from_capsule(capsule)",
    ),
    5: (
        "class attribute Eq; class attribute Le; class attribute Ge; Py_tp_repr; Py_nb_int; Py_tp_richcompare",
        "method _to_capsule(); static method _from_capsule(capsule)",
    ),
    6: (
        "class attribute Qubo; class attribute Lp; class attribute Mps; class attribute Bqm; class attribute Cqm; "
        "Py_tp_repr; Py_nb_int; Py_tp_richcompare",
        "method _to_capsule(); static method _from_capsule(capsule)",
    ),
    7: (
        "method _to_capsule(); static method _from_capsule(capsule)",
        "Py_tp_new; Py_tp_repr; Py_tp_str",
    ),
    8: (
        "method encode(compress=True, level=3) *; method serialize(compress=True, level=3) *; "
        "class method decode(data, env) *; class method deserialize(data, env) *",
        "static method deep_clone_many(exprs)",
        "static method const(val, env=None); Py_tp_new",
        "method is_equal(other); method equal_contents(other); Py_tp_richcompare",
        "Py_tp_str",
        "method _to_capsule(); static method _from_capsule(capsule)",
        "Py_nb_inplace_add; Py_nb_inplace_subtract; Py_nb_inplace_multiply; Py_nb_inplace_power; Py_nb_negative; "
        "Py_nb_add; Py_nb_subtract; Py_nb_multiply; Py_nb_power",
        "property environment (get); property num_variables (get); method get_offset(); method get_linear(var); "
        "method get_quadratic(u, v); method get_higher_order(vars); method items(); method variables(); "
        "method degree(); method linear_items(); method quadratic_items(); method higher_order_items(); "
        "method is_constant(); method has_quadratic(); method has_higher_order()",
        "method separate(variables); method evaluate(sol); method evaluate_sample(sample); "
        "method substitute(target, replacement)",
    ),
    9: (
        "method _to_capsule(); static method _from_capsule(capsule)",
        "Py_tp_new",
        "method is_equal(other); Py_tp_richcompare",
        "method inv(); Py_nb_invert; Py_nb_negative; Py_nb_add; Py_nb_subtract; Py_nb_multiply; Py_nb_power",
        "property id (get); property name (get); property bounds (get); property vtype (get); "
        "property environment (get); Py_tp_hash",
        "Py_tp_str; Py_tp_repr",
    ),
    10: (
        "method _to_capsule(); static method _from_capsule(capsule)",
        "method encode(compress=True, level=3) *; method serialize(compress=True, level=3) *; "
        "class method decode(data); class method deserialize(data) *",
        "method equal_contents(other); Py_tp_richcompare",
        "class method _from_ctx(); Py_tp_new",
        "method __enter__(); method __exit__(_exc_type, _exc_value, _traceback)",
        "property id (get); property num_variables (get); method get_variable(name); method variables(); "
        "Py_sq_contains",
        "Py_tp_str",
    ),
    11: (
        "Py_tp_richcompare",
        "Py_tp_new",
        "property lower (get); property upper (get); static method binary(); static method spin(); "
        "static method integer(); static method real()",
        "Py_tp_str; Py_tp_repr",
        "method _to_capsule(); static method _from_capsule(capsule)",
    ),
    12: (
        "property name (set); property sense (set); property objective (set); property constraints (set); "
        "method set_sense(sense); property _metadata (set)",
        "method encode(compress=True, level=3) *; method serialize(compress=True, level=3) *; "
        "class method decode(data) *; class method deserialize(data) *",
        "Py_tp_str; Py_tp_repr",
        "Py_tp_new",
        "method _to_capsule(); static method _from_capsule(capsule)",
        "method substitute(target, replacement); method evaluate(solution); method evaluate_sample(sample); "
        "method equal_contents(other); method violated_constraints(sample); method satisfies(specs); "
        "method deep_clone()",
        "method add_variable(name, vtype=None, lower=..., upper=...); "
        "method add_variables(name, shape, vtype=None, lower=..., upper=..., with_fallback=False, delimiter=None); "
        "method add_variable_with_fallback(name, vtype=None, lower=..., upper=...); "
        "method add_constraint(constraint, name=None); method add_constraints(constraints, name); "
        "method set_objective(expression, sense=None); method add_objective(expression)",
        "property _metadata (get); property name (get); property sense (get); property num_variables (get); "
        "property num_constraints (get); property objective (get); property constraints (get); "
        "property environment (get); method variables(); method vtypes(); method get_variable(name); "
        "method hash(); method get_specs(); Py_tp_hash",
    ),
    13: (
        "method get_item(key); method set_item(key, value); method del_item(key); method to_dict(); Py_tp_new; "
        "Py_mp_length; Py_sq_contains; Py_mp_subscript; Py_tp_str; Py_tp_repr; Py_mp_ass_subscript",
    ),
    14: (
        "property name (get); property lhs (get); property rhs (get); property comparator (get)",
        "property name (set)",
        "method _to_capsule(); static method _from_capsule(capsule)",
        "Py_tp_new",
        "method equal_contents(other); Py_tp_richcompare",
        "Py_tp_str; Py_tp_repr",
    ),
    15: (
        "property sense (get); property vtypes (get); property constraints (get); property max_degree (get); "
        "property max_constraint_degree (get); property max_num_variables (get); method satisfies(other); Py_tp_new",
        "Py_tp_str; Py_tp_repr",
    ),
    16: (
        "method _to_capsule(); static method _from_capsule(capsule)",
        "method encode(compress=True, level=3) *; method serialize(compress=True, level=3) *; "
        "class method decode(data, env); class method deserialize(data, env) *",
        "method add_constraint(constr, name) *; method add_constraints(constraints, name); method remove(key); "
        "Py_nb_inplace_add; Py_mp_ass_subscript",
        "Py_tp_new",
        "method items(); method get(key); method ctypes(); method equal_contents(other); Py_mp_subscript; "
        "Py_mp_length; Py_sq_contains; Py_tp_iter; Py_tp_richcompare",
        "Py_tp_str",
    ),
    17: (
        "method _to_capsule(); static method _from_capsule(capsule)",
        "property obj_values (set); property raw_energies (set); property runtime (set); property sense (set)",
        "static method from_dict(data, env, model, timing, counts, sense, energy, tol); "
        "static method from_dicts(data, env, model, timing, counts, sense, energies, tol); "
        "static method from_arrays(data, variables, env, model, timing, counts, sense, energies, tol); "
        "static method from_counts(data, env, model, timing, sense, bit_order, energies, var_order); "
        "static method from_random(n_samples, seed, env, model, sense); static method from_many(solutions, model); "
        "Py_tp_new",
        "method encode(compress=True, level=3); method serialize(compress=True, level=3) *; "
        "class method decode(data); class method deserialize(data) *",
        "method print(layout, max_line_len, max_col_len, max_lines, max_var_name_len, show_metadata); Py_tp_str; "
        "Py_tp_repr",
        "property obj_values (get); property raw_energies (get); property counts (get); property runtime (get); "
        "property sense (get); property results (get); property samples (get); property variable_names (get); "
        "property best_sample_idx (get)",
        "method filter(f); method filter_feasible()",
        "method add_var(var, data, vtype); method add_vars(vars, data, vtypes); method remove_var(var); "
        "method remove_vars(vars)",
        "method best(); method cvar(alpha, value_toggle); method temperature_weighted(beta, value_toggle); "
        "method expectation_value(value_toggle); method feasibility_ratio(); "
        "method highest_constraint_violation(); method aggregate()",
        "Py_mp_subscript; Py_tp_iter; Py_mp_length; Py_tp_richcompare",
    ),
    18: (
        "static method start() *; method stop() *",
    ),
    19: (
        "Py_tp_iter; Py_tp_iternext",
    ),
    20: (
        "Py_tp_iter; Py_tp_iternext",
    ),
    21: (
        "Py_tp_str",
    ),
    22: (
        "property var (get); class attribute __match_args__; Py_tp_str",
    ),
    23: (
        "property var_a (get); property var_b (get); class attribute __match_args__; Py_tp_str",
    ),
    24: (
        "property vars (get); class attribute __match_args__; Py_tp_str",
    ),
    25: (
        "static method to_ts(file); static method from_ts(model, filepath=None)",
    ),
    26: (
        "static method to_ts(file); static method from_ts(model, filepath=None)",
    ),
    27: (
        "static method to_ts(vars, vtype, offset, linears, linear_indices, quads, quads_rows, quads_cols, name); "
        "static method from_ts(model)",
    ),
    28: (
        "static method to_ts(qubo, offset, variable_names, name, vtype); static method from_ts(model)",
    ),
    29: (
        "property matrix (get); property variable_names (get); property name (get); property offset (get); "
        "property vtype (get)",
    ),
    30: (
        "method add(pass); method run(model); method backwards(solution, ir); Py_tp_new; Py_tp_str; Py_tp_repr",
    ),
    31: (
        "property model (get); property record (get); property context (get)",
    ),
    32: (
        "property entries (get); method backward(solution); method encode(compress=True, level=3); "
        "class method decode(data); method find(query, exact)",
    ),
    33: (
        "method require_analysis(key); Py_tp_new",
    ),
    34: (
        "Py_tp_new",
    ),
    35: (
        "Py_tp_new",
    ),
    36: (
        "Py_tp_new",
    ),
    37: (
        "property name (get); Py_tp_new",
    ),
    38: (
        "method name(); method requires(); method invalidates(); method provides(); method add(pass); "
        "method clear(); method passes(); Py_tp_new; Py_tp_str; Py_tp_repr",
    ),
    39: (
        "class attribute Transform; class attribute Analysis; class attribute MetaAnalysis; "
        "class attribute Pipeline; class attribute ControlFlow; class attribute Composite",
        "Py_tp_str",
    ),
    40: (
        "Py_tp_new",
    ),
    41: (
        "Py_tp_new",
    ),
    42: (
        "class method provides(); method name(); method requires(); method run(model, ctx); Py_tp_str",
        "Py_tp_new",
    ),
    43: (
        "Py_tp_new",
        "class method provides(); method name(); method requires(); method run(model, ctx); Py_tp_str",
    ),
    44: (
        "property val (get)",
    ),
    45: (
        "Py_tp_new",
        "class method provides(); method name(); method requires(); method run(model, ctx); Py_tp_str",
    ),
    46: (
        "property vals (get)",
    ),
    47: (
        "Py_tp_new",
        "class method provides(); method name(); method requires(); method run(model, ctx); Py_tp_str",
    ),
    48: (
        "Py_tp_new",
        "method name(); method requires(); method invalidates(); method forward(model, ctx); "
        "class method backward(artifact, solution); Py_tp_str",
    ),
    49: (
        "method name(); method requires(); method invalidates(); method forward(model, ctx); "
        "class method backward(artifact, solution); Py_tp_str",
        "property vtype (get); property prefix (get); Py_tp_new",
    ),
    50: (
        "method name(); method requires(); method invalidates(); method forward(model, ctx); "
        "class method backward(artifact, solution); Py_tp_str",
        "property sense (get); Py_tp_new",
    ),
    51: (
        "property penalty_scaling (get); Py_tp_new",
        "method name(); method requires(); method invalidates(); method forward(model, ctx); "
        "class method backward(artifact, solution); Py_tp_str",
    ),
    52: (
        "Py_tp_new",
        "method name(); method requires(); method invalidates(); method forward(model, ctx); "
        "class method backward(artifact, solution); Py_tp_str",
    ),
    53: (
        "method name(); method requires(); method invalidates(); method forward(model, ctx); "
        "class method backward(artifact, solution); Py_tp_str",
        "Py_tp_new",
    ),
    54: (
        "method name(); method requires(); method invalidates(); method forward(model, ctx); "
        "class method backward(artifact, solution); Py_tp_str",
        "Py_tp_new",
    ),
    55: (
        "method name(); method requires(); method provides(); method invalidates(); method run(model, ctx); "
        "Py_tp_str",
        "Py_tp_new",
    ),
    56: (
        "Py_tp_new; Py_tp_str",
    ),
    57: (
        "Py_tp_new; Py_tp_str",
    ),
    58: (
        "property pass_id (get); property pass_name (get); property artifact (get); "
        "class attribute __match_args__; Py_tp_new",
    ),
    59: (
        "property pass_name (get); class attribute __match_args__; Py_tp_new",
    ),
    60: (
        "property pass_name (get); class attribute __match_args__; Py_tp_new",
    ),
    61: (
        "property name (get); property record (get); class attribute __match_args__; Py_tp_new",
    ),
    62: (
        "property pass_name (get); property name (get); property record (get); class attribute __match_args__; "
        "Py_tp_new",
    ),
    63: (
        "property pass_id (get); property pass_name (get); property artifact (get); "
        "class attribute __match_args__; Py_tp_new",
    ),
    64: (
        "property type_tag (get); property data (get)",
        "method restore()",
    ),
    65: (),
    66: (
        "property map (get); property old_vtype (get); property new_vtype (get); method serialize(); "
        "class method deserialize(buf)",
    ),
    67: (
        "property did_change (get); method serialize(); class method deserialize(buf)",
    ),
    68: (
        "method serialize(); class method deserialize(buf)",
    ),
    69: (
        "method serialize(); class method deserialize(buf)",
    ),
    70: (
        "property slackvars (get); method serialize(); class method deserialize(buf)",
    ),
    71: (
        "property varmap (get); property offsetmap (get); method serialize(); class method deserialize(buf)",
    ),
    72: (
        "method serialize(); class method deserialize(buf)",
    ),
    73: (
        "property counts (get); property obj_value (get); property raw_energy (get); property constraints (get); "
        "property variable_bounds (get); property feasible (get); property sample (get); Py_tp_str",
    ),
    74: (
        "Py_tp_iter; Py_tp_iternext",
    ),
    75: (
        "method tolist(); Py_tp_iter; Py_tp_iternext; Py_mp_subscript; Py_mp_length; Py_tp_str",
    ),
    76: (
        "method to_dict(); Py_mp_subscript; Py_mp_length; Py_tp_iter; Py_tp_str",
    ),
    77: (
        "Py_tp_iter; Py_tp_iternext; Py_mp_length",
    ),
    78: (
        "property start (get); property end (get); property total (get) *; property total_seconds (get) *; "
        "property qpu (get, set) *; method add_qpu(value) *; Py_tp_str; Py_tp_repr; Py_tp_richcompare",
    ),
}

# The docstrings: (class, member, half or kind, text after the text signature and "\n--\n\n"; for
# properties the whole doc text of the getter or setter).
DOCSTRINGS = [
    ("PyExpression", "encode", "method",
     "Serialize the expression into a compact binary format.\n\nParameters\n----------\n"
     "compress : bool, optional\n    Whether to compress the data. Default is True.\nlevel : int, optional\n"
     "    Compression level (0–9). Default is 3.\n\nReturns\n-------\nbytes\n"
     "    Encoded representation of the expression.\n\nRaises\n------\nIOError\n    If serialization fails."),
    ("PyExpression", "serialize", "method",
     "Alias for `encode()`.\n\nSee `encode()` for full documentation."),
    ("PyExpression", "decode", "class method",
     "Reconstruct an expression from encoded bytes.\n\nParameters\n----------\ndata : bytes\n"
     "    Binary blob returned by `encode()`.\n\nReturns\n-------\nExpression\n"
     "    Deserialized expression object.\n\nRaises\n------\nDecodeError\n"
     "    If decoding fails due to corruption or incompatibility."),
    ("PyExpression", "deserialize", "class method",
     "Alias for `decode()`.\n\nSee `decode()` for full documentation."),
    ("PyEnvironment", "encode", "method",
     "Serialize the environment into a compact binary format.\n\n"
     "This is the preferred method for persisting an environment's state.\n\nParameters\n----------\n"
     "compress : bool, optional\n    Whether to compress the binary output. Default is `True`.\n"
     "level : int, optional\n    Compression level (e.g., from 0 to 9). Default is `3`.\n\nReturns\n-------\n"
     "bytes\n    Encoded binary representation of the environment.\n\nRaises\n------\nIOError\n"
     "    If serialization fails."),
    ("PyEnvironment", "serialize", "method",
     "Alias for `encode()`.\n\nSee `encode()` for full usage details."),
    ("PyEnvironment", "deserialize", "class method",
     "Alias for `decode()`.\n\nSee `decode()` for full usage details."),
    ("PyModel", "encode", "method",
     "Serialize the model into a compact binary format.\n\nParameters\n----------\ncompress : bool, optional\n"
     "    Whether to compress the binary output. Default is True.\nlevel : int, optional\n"
     "    Compression level (0–9). Default is 3.\n\nReturns\n-------\nbytes\n"
     "    Encoded model representation.\n\nRaises\n------\nIOError\n    If serialization fails."),
    ("PyModel", "serialize", "method",
     "Alias for `encode()`.\n\nSee `encode()` for full documentation."),
    ("PyModel", "decode", "class method",
     "Reconstruct a model from encoded bytes.\n\nParameters\n----------\ndata : bytes\n"
     "    Binary blob returned by `encode()`.\n\nReturns\n-------\nModel\n    Deserialized model object.\n\n"
     "Raises\n------\nDecodeError\n    If decoding fails due to corruption or incompatibility."),
    ("PyModel", "deserialize", "class method",
     "Alias for `decode()`.\n\nSee `decode()` for full documentation."),
    ("PyConstraintCollection", "encode", "method",
     "Serialize the constraint collection to a binary blob.\n\nParameters\n----------\n"
     "compress : bool, optional\n    Whether to compress the result. Default is True.\nlevel : int, optional\n"
     "    Compression level (0–3). Default is 3.\n\nReturns\n-------\nbytes\n"
     "    Encoded representation of the constraints.\n\nRaises\n------\nIOError\n    If serialization fails."),
    ("PyConstraintCollection", "serialize", "method",
     "Alias for `encode()`.\n\nSee `encode()` for details."),
    ("PyConstraintCollection", "deserialize", "class method",
     "Alias for `decode()`.\n\nSee `decode()` for usage."),
    ("PyConstraintCollection", "add_constraint", "method",
     "Add a constraint to the collection.\n\nParameters\n----------\nconstraint : Constraint\n"
     "    The constraint to be added.\nname : str, optional\n    The name of the constraint to be added."),
    ("PySolution", "serialize", "method",
     "Alias for `encode()`.\n\nSee `encode()` for full documentation."),
    ("PySolution", "deserialize", "class method",
     "Alias for `decode()`.\n\nSee `decode()` for full documentation."),
    ("PyTimer", "start", "static method",
     "Create a timer that starts counting immediately.\n\nReturns\n-------\nTimer\n    The timer."),
    ("PyTimer", "stop", "method",
     "Stop the timer, and get the resulting `Timing` object.\n\nReturns\n-------\nTiming\n"
     "    The timing object that holds the start and end time."),
    ("PyTiming", "total", "getter",
     "The difference of the end and start time.\n\nRaises\n------\nRuntimeError\n"
     "    If total cannot be computed due to an inconsistent start or end time."),
    ("PyTiming", "total_seconds", "getter",
     "The total time in seconds an algorithm needed to run. Computed as the\n"
     "difference of end and start time.\n\nRaises\n------\nRuntimeError\n"
     "    If total_seconds cannot be computed due to an inconsistent start or end time."),
    ("PyTiming", "qpu", "getter",
     "The qpu usage time of the algorithm this timing object was created for."),
    ("PyTiming", "qpu", "setter",
     "Set the qpu usage time.\n\nRaises\n------\nValueError\n    If `value` is negative."),
    ("PyTiming", "add_qpu", "method",
     "Add qpu usage time to the qpu usage time already present. If the current value\n"
     "is None, this method acts like a setter.\n\nParameters\n----------\nvalue : float\n"
     "    The value to add to the already present qpu value.\n\nRaises\n------\nValueError\n"
     "    If `value` is negative."),
]

# ---- the data, parsed ---------------------------------------------------------------------------

ENTRY = re.compile(r"(?P<kind>class method|static method|method|property|class attribute) (?P<name>\w+)"
                   r"(?:\((?P<params>[^)]*)\)| \((?P<halves>get|set|get, set)\))?(?P<doc> \*)?$|(?P<slot>Py_\w+)$")


def entries(number):
    """The class's members in gathering order: (kind, name, parameters, halves, has a docstring)."""
    for table in MEMBERS[number]:
        for text in table.split("; "):
            match = ENTRY.match(text)
            assert match, text
            if match["slot"]:
                yield "slot", match["slot"], None, None, False
            else:
                yield match["kind"], match["name"], match["params"], match["halves"], bool(match["doc"])


def members(number):
    """name -> (kind, parameters, halves, has a docstring), the halves of a property joined."""
    found = {}
    for kind, name, params, halves, doc in entries(number):
        if kind == "slot":
            continue
        if name in found:
            assert kind == "property" == found[name][0], (number, name)
            halves = ", ".join(sorted(set(found[name][2].split(", ")) | set(halves.split(", "))))
            doc = doc or found[name][3]
        found[name] = (kind, params, halves, doc)
    return found


def slots(number):
    return [name for kind, name, _, _, _ in entries(number) if kind == "slot"]
