"""A whole model through the public API: 1000 binary variables, a dense quadratic objective over all
pairs, and 200 linear equality constraints of 50 terms each; then str(model) and hash(model) of it.

Each step is timed per term (objective and constraint terms together) against the same-run
baseline: the pure-Python loop over the same coefficients, which multiplies them and appends the
products to a list (the interpreter's own cost of visiting every term once). ratio = ours / baseline
(lower is better)."""
import random
import time

from tessaro._ts import PyModel, PySense, quicksum

from _timing import sized

N = sized(1000, 60)
CONSTRAINTS = sized(200, 4)
WIDTH = 50
REPEAT = sized(3, 1)


def best(step):
    times = []
    for _ in range(REPEAT):
        start = time.perf_counter()
        result = step()
        times.append(time.perf_counter() - start)
    return min(times), result


def main():
    rng = random.Random(7)
    q = [[rng.uniform(-1, 1) for _ in range(N)] for _ in range(N)]
    rows = [(rng.sample(range(N), WIDTH), [rng.uniform(-1, 1) for _ in range(WIDTH)], rng.uniform(-5, 5))
            for _ in range(CONSTRAINTS)]
    f = [rng.uniform(-1, 1) for _ in range(N)]
    terms = N * (N - 1) // 2 + CONSTRAINTS * WIDTH

    def baseline():
        out = []
        for i in range(N):
            qi, fi = q[i], f[i]
            for j in range(i + 1, N):
                out.append(qi[j] * fi * f[j])
        for idx, coefficients, rhs in rows:
            out.append(sum(a * f[k] for k, a in zip(idx, coefficients)) - rhs)
        return out

    def build():
        model = PyModel("bench", PySense.Min, None)
        x = list(model.add_variables("x", N))
        model.set_objective(quicksum(q[i][j] * x[i] * x[j] for i in range(N) for j in range(i + 1, N)))
        for idx, coefficients, rhs in rows:
            model.add_constraint(quicksum(a * x[k] for k, a in zip(idx, coefficients)) == rhs)
        return model

    base, _ = best(baseline)
    build_time, model = best(build)
    assert model.num_constraints == CONSTRAINTS and model.num_variables == N
    text_time, text = best(lambda: str(model))
    hash_time, value = best(model.hash)
    assert value == build().hash()  # the same content gives the same hash

    print(f"{terms} terms ({N * (N - 1) // 2} quadratic, {CONSTRAINTS}x{WIDTH} linear); "
          f"baseline {base / terms * 1e9:5.0f} ns/term; text {len(text)} bytes")
    for title, seconds in (("build", build_time), ("str(model)", text_time), ("hash(model)", hash_time)):
        print(f"{title:<12} {seconds:7.3f} s  {seconds / terms * 1e9:6.0f} ns/term   ratio {seconds / base:5.2f}")


if __name__ == "__main__":
    main()
