"""`gc.collect()` with 10**5 live objects of the module that the collector tracks (half models
with one metadata entry, half pipelines of two built-in passes) against 10**5 plain Python objects
each holding a dict and a list, in the same run. Ratio ours / plain; and the same with the time of a
collection over neither population (the interpreter's own objects) taken off both."""
import gc

from tessaro._ts import PyChangeSensePass, PyIntegerToBinaryPass, PyModel, PyPipeline, PySense

from _timing import seconds, sized

COUNT = sized(10**5, 100)


class Plain:
    def __init__(self, i):
        self.values = {"i": i}
        self.items = [i]


def module_objects():
    objects = []
    for i in range(COUNT // 2):
        m = PyModel("m", PySense.Min, None)
        m._metadata["i"] = i
        objects.append(m)
    for _ in range(COUNT // 2):
        objects.append(PyPipeline("p", [PyChangeSensePass(PySense.Max), PyIntegerToBinaryPass()]))
    return objects


def collect_time(population):
    """The best time of a full collection while `population` lives."""
    gc.collect()
    return seconds(gc.collect, repeat=5)


def main():
    alone = collect_time(None)
    ours = module_objects()
    assert all(gc.is_tracked(o) for o in ours[:: COUNT // 10])
    mine = collect_time(ours)
    del ours
    plain = [Plain(i) for i in range(COUNT)]
    theirs = collect_time(plain)
    del plain
    print(f"gc.collect(), {COUNT} live objects: module {mine * 1e3:.2f} ms, plain {theirs * 1e3:.2f} ms, "
          f"neither {alone * 1e3:.2f} ms")
    print(f"ratio ours / plain: {mine / theirs:.2f}; without the interpreter's own objects: "
          f"{(mine - alone) / (theirs - alone):.2f}")


if __name__ == "__main__":
    main()
