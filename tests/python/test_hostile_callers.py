"""What hostile and careless callers do: change a NumPy argument from a later argument's conversion,
nest pipelines and if-else passes hundreds of thousands deep, hand over compressed data that
inflates without end, name a FIFO, ask for a power that takes forever. Each case runs in a child
process with a time limit that only a hang reaches (and, for the inflation, a memory limit), so
that a crash, a hang or a runaway allocation shows as a failing test rather than ending the suite or
filling the machine. No test judges the seconds a child takes: where speed is the point, it counts
the instructions (callgrind)."""
import glob
import os
import shutil
import subprocess
import sys
import textwrap

import pytest

SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")

# Seconds after which a child still running hangs: most children take a second alone, and a minute
# among many more busy processes than the machine has cores.
HANG_LIMIT = 300


def run_child(code, timeout=HANG_LIMIT, memory_mb=None, wrapper=()):
    """Runs `code` in a new interpreter that imports what this one imports (the path of this one, not
    the working folder), under the command `wrapper` when given; its result, after checking that it
    ended normally. `memory_mb` caps the child's memory (its address space; under the address
    sanitizer, which reserves terabytes of it, the sanitizer's own resident-memory limit)."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    prologue = ""
    if memory_mb is not None:
        if SANITIZED:
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + f":hard_rss_limit_mb={memory_mb}"
        else:
            prologue = f"import resource\nresource.setrlimit(resource.RLIMIT_AS, ({memory_mb << 20}, {memory_mb << 20}))\n"
    done = subprocess.run([*wrapper, sys.executable, "-P", "-c", prologue + textwrap.dedent(code)], capture_output=True,
                          text=True, env=env, timeout=timeout)
    assert done.returncode == 0, f"the child ended with {done.returncode}: {done.stderr[-3000:]}"
    return done.stdout.splitlines()


# For a child's code: its peak memory in bytes, the high-water mark of its own memory (the peak that
# getrusage gives starts at the parent's, which the child's start replaced).
PEAK = """
def peak():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) << 10 for line in status if line.startswith("VmHWM:"))
"""


# ---- NumPy arguments -----------------------------------------------------------------------------

def test_an_array_changed_by_a_later_argument_is_read_as_it_is_then():
    # `tol` and `offset` come after the array and convert through `__float__`: there the array's
    # buffer is replaced by a smaller one or its element type changed, and the old one freed.
    lines = run_child("""
        import numpy as np
        from tessaro._ts import PyEnvironment, PyQuboTranslator, PySolution, PyVariable, PyVtype

        env = PyEnvironment()
        names = [PyVariable(f"x{i}", PyVtype.Real, env=env).name for i in range(100)]

        def changing(array, change):
            class Number:
                def __float__(self):
                    change(array)
                    return 1e-6
            return Number()

        changes = {
            "resize": lambda a: a.resize((1, 1), refcheck=False),
            "setstate": lambda a: a.__setstate__((1, (1, 1), np.dtype("f8"), False, b"\\0" * 8)),
            "dtype": lambda a: a.__setstate__((1, (1, 1), np.dtype("i8"), False, b"\\0" * 8)),
        }
        for name, change in changes.items():
            data = np.zeros((60000, 100))
            try:
                PySolution.from_arrays(data, names, env, None, None, None, None, None, changing(data, change))
            except Exception as error:
                print(name, type(error).__name__, error)
        matrix = np.zeros((3000, 3000))
        model = PyQuboTranslator.to_ts(matrix, changing(matrix, changes["resize"]), None, None, None)
        print("qubo", len(model.environment.variables()))
    """)
    incorrect = ("PySampleIncorrectLengthError sample incorrect length: column 'x1' has 0 values, the solution has 1 "
                 "rows")
    assert lines == [f"resize {incorrect}", f"setstate {incorrect}",
                     "dtype TypeError 'ndarray' object cannot be converted to 'ndarray[float64, ndim=2]'", "qubo 1"]


def test_names_freed_by_a_later_argument_are_read_as_given():
    # `tol` converts after `variables`, through `__float__`: there the list of names is emptied, its
    # strings freed and their memory taken by others; the columns keep the names given.
    lines = run_child("""
        import numpy as np
        from tessaro._ts import PyEnvironment, PySolution, PyVariable, PyVtype

        env = PyEnvironment()
        given = [f"variable_{i}_" + "n" * 40 for i in range(300)]
        for name in given:
            PyVariable(name, PyVtype.Binary, env=env)
        names = [name.encode().decode() for name in given]  # held by the list alone
        names[7] = env.get_variable(given[7])

        class Tolerance:
            def __float__(self):
                names.clear()
                self.others = ["z" * 60 + str(i) for i in range(3000)]
                return 1e-6

        made = PySolution.from_arrays(np.ones((2, 300)), names, env, None, None, None, None, None, Tolerance())
        print(made.variable_names == given, made.samples.tolist() == [[1] * 300], made.counts.tolist())
    """)
    assert lines == ["True True [2]"]


# ---- rows chosen to share a hash ----------------------------------------------------------------

# Rows crafted against an unkeyed chain of invertible steps (rotl((h ^ word) * C, 27) from a fixed
# start, the words being 64 packed binary values or a real value's bits): for any first word, the
# last word that brings the chain to one chosen hash is found by running the last step backwards.
# Folding such rows compares each with every earlier one unless the row hash is keyed. The child
# folds random rows of the same shape first, then the crafted ones, each on a thread of its own, both
# alive till the end (so that callgrind counts each fold apart, in the order the threads started).
CRAFTED_ROWS = """
    import numpy as np
    import tessaro_testhooks
    from tessaro._ts import PyEnvironment, PySolution, PyVariable, PyVtype

    C, START, TARGET = np.uint64(0x9e3779b97f4a7c15), np.uint64(0x243f6a8885a308d3), 0x0123456789abcdef
    NEED = np.uint64((((TARGET >> 27) | (TARGET << 37)) & (2**64 - 1)) * pow(0x9e3779b97f4a7c15, -1, 2**64) % 2**64)

    def step(h, word):
        x = (h ^ word) * C
        return (x << np.uint64(27)) | (x >> np.uint64(37))

    def bits(words):
        return ((words[:, None] >> np.arange(63, -1, -1, dtype=np.uint64)) & np.uint64(1)).astype(np.float64)

    rng = np.random.default_rng(5)
    with np.errstate(over="ignore"):
        if KIND == "binary":
            first = rng.integers(0, 2**63, ROWS, dtype=np.uint64) * np.uint64(2)
            data = np.hstack([bits(first), bits(step(START, first) ^ NEED)])
        else:
            first = rng.uniform(-1e6, 1e6, ROWS)
            last = (step(START, first.view(np.uint64)) ^ NEED).view(np.float64)
            data = np.column_stack([first, last])[~np.isnan(last)]
    env = PyEnvironment()
    vtype = PyVtype.Binary if KIND == "binary" else PyVtype.Real
    names = [PyVariable(f"v{i}", vtype, env=env).name for i in range(data.shape[1])]
    random = rng.integers(0, 2, data.shape).astype(np.float64) if KIND == "binary" else rng.uniform(-1e6, 1e6, data.shape)

    end = threading.Event()

    def fold(rows, done):
        print(len(rows), len(PySolution.from_arrays(rows, names, env, None, None, None, None, None, None)))
        done.set()
        end.wait()  # alive, so that the next thread is another

    tessaro_testhooks.start_instrumentation()  # counted from here: the start-up above runs uncounted
    threads = []
    for rows in (random, data):
        done = threading.Event()
        threads.append(threading.Thread(target=fold, args=(rows, done)))
        threads[-1].start()
        done.wait()
    end.set()
    for thread in threads:
        thread.join()
"""


@pytest.mark.skipif(SANITIZED or shutil.which("valgrind") is None,
                    reason="counts instructions with valgrind, which the address sanitizer does not run under")
@pytest.mark.parametrize("kind", ["binary", "real"])
def test_rows_crafted_to_share_a_hash_fold_with_the_instructions_of_random_rows(kind, tmp_path):
    # Unkeyed, folding 1000 crafted rows takes some ten times the instructions of 1000 random
    # ones (every row compared with every earlier one); 60,000 rows of 128 binary values took
    # about 20 s, and 240,000 rows of two reals 40 s. The start-up (the interpreter, NumPy, the rows
    # made) is most of the child's work and runs without instrumentation, at valgrind's plain speed,
    # so that the child takes a few seconds on a quiet machine.
    rows, out = 1000, tmp_path / "callgrind.out"
    lines = run_child("import threading\n" + f"KIND, ROWS = {kind!r}, {rows}\n" + textwrap.dedent(CRAFTED_ROWS),
                      wrapper=("valgrind", "--tool=callgrind", "--instr-atstart=no", "--separate-threads=yes",
                               f"--callgrind-out-file={out}",
                               "--toggle-collect=tessaro_core::solution::Solution::aggregate*"))
    (random_rows, random_folded), (kept, folded) = (map(int, line.split()) for line in lines)
    assert random_folded == random_rows == kept and folded == kept > rows * 0.99
    # One file per thread, numbered as the threads started: the two folds' threads last.
    counts = []
    for path in sorted(glob.glob(f"{out}-*"), key=lambda path: int(path.rsplit("-", 1)[1])):
        with open(path) as counted:
            counts.append(next(int(line.split()[1]) for line in counted if line.startswith("totals:")))
    random, crafted = counts[-2:]
    assert 0 < crafted < 1.5 * random, counts


# ---- nesting -------------------------------------------------------------------------------------

def test_deep_nesting_in_a_thread_with_a_small_stack():
    lines = run_child("""
        import threading
        from tessaro._ts import PyIfElsePass, PyPipeline, PySpecsAnalysis

        def work():
            pipeline = PyPipeline("p", [PySpecsAnalysis()])
            for _ in range(50_000):
                pipeline = PyPipeline("p", [pipeline])
            print("pipeline", pipeline.provides(), pipeline.requires())
            if_else = PyIfElsePass(lambda model, context: True, [PySpecsAnalysis()], [], "c")
            for _ in range(50_000):
                if_else = PyIfElsePass(lambda model, context: True, [if_else], [PyPipeline("q", [if_else])], "c")
            print("if-else", if_else.provides())
            del pipeline, if_else
            shown = PyPipeline("p", [])
            for _ in range(2000):
                shown = PyPipeline("p", [shown])
            lines = str(shown).split("\\n")
            print("text", len(lines), len(lines[-2]) - len(lines[-2].lstrip(" ")))
            print("freed")

        threading.stack_size(512 * 1024)
        thread = threading.Thread(target=work)
        thread.start()
        thread.join()
    """)
    assert lines == ["pipeline ['tessaro::specs'] []", "if-else ['tessaro::specs']", "text 2002 4000", "freed"]


# ---- compressed data -----------------------------------------------------------------------------

# For a child's code: the protobuf wire form of a length-delimited field, by hand.
WIRE = """
def varint(n):
    out = b""
    while n >= 0x80:
        out += bytes([n & 0x7F | 0x80])
        n >>= 7
    return out + bytes([n])

def delimited(number, data):
    return varint(number << 3 | 2) + varint(len(data)) + data
"""


def test_compressed_data_is_refused_before_it_inflates_past_the_limit():
    # 131 KB: one zstd frame without a declared size, of 32768 RLE blocks of 128 KiB (4 GiB). The
    # sanitizer keeps freed memory in quarantine for a while, and its shadow takes more.
    peak_mb = 1024 if SANITIZED else 512
    lines = run_child(f"PEAK_MB = {peak_mb}\n" + PEAK + WIRE + textwrap.dedent("""
        from tessaro._ts import PyChangeSensePass, PyEnvironment, PyModel, PyPassContext, PySense

        blocks = [((128 * 1024) << 3 | 2 | (i == 32767)).to_bytes(3, "little") + b"a" for i in range(32768)]
        frame = b"\\x28\\xb5\\x2f\\xfd\\x00\\x38" + b"".join(blocks)
        data = delimited(2, b"\\x08\\x01" + delimited(2, frame))
        _, artifact = PyChangeSensePass(PySense.Min).forward(PyModel("m", PySense.Max, PyEnvironment()),
                                                             PyPassContext())
        for read in (PyModel.decode, PyEnvironment.decode, type(artifact).deserialize):
            try:
                read(data)
            except Exception as error:
                print(type(error).__name__, error)
        print(peak() >> 20 < PEAK_MB)
    """), memory_mb=peak_mb + 512)
    assert lines == ["OSError content exceeds the limit of 2147483648 bytes"] * 2 + [
        "PyCompressionError compression failed: content exceeds the limit of 2147483648 bytes", "True"]


# A frame without a declared size (as the module writes them): the environment's payload in a raw
# block, then 12000 empty raw blocks, each of which zstd's bound counts as 128 KiB (1.5 GiB in all,
# within the content limit); and a frame declaring 1.5 GiB of content that holds only the payload.
CRAFTED_FRAMES = WIRE + """
import tessaro._ts as ts

def container(frame):
    return delimited(2, b"\\x08\\x01" + delimited(2, frame))

env = ts.PyEnvironment()
for i in range(150):
    ts.PyVariable(f"variable_{i}", ts.PyVtype.Binary, env=env)
plain = env.encode(False)
payload = plain[6:]  # SerVersioned {SerCompressed {data}}, each length of two bytes
assert delimited(2, delimited(2, payload)) == plain
raw = (len(payload) << 3).to_bytes(3, "little") + payload
unsized = b"\\x28\\xb5\\x2f\\xfd\\x00\\x38" + raw + b"\\x00\\x00\\x00" * 11999 + b"\\x01\\x00\\x00"
declared = b"\\x28\\xb5\\x2f\\xfd\\xc0\\x38" + (3 << 29).to_bytes(8, "little") + (len(payload) << 3 | 1).to_bytes(3, "little") + payload

def decoded(frame):
    try:
        return ts.PyEnvironment.decode(container(frame)).encode(False) == plain
    except Exception as error:
        return f"{type(error).__name__}: {error}"
"""


@pytest.mark.skipif(SANITIZED, reason="the address sanitizer reserves the address space it needs up front")
def test_content_that_fits_is_decoded_under_an_address_space_limit():
    # Under 1 GiB of address space no block of the 1.5 GiB bound can be had: the content is streamed,
    # its output growing as it is produced, and the frame that does not hold its declared size gives
    # the decoder's error, as it does without a limit.
    report = CRAFTED_FRAMES + "print(len(unsized) < 40_000, decoded(unsized), decoded(declared))"
    unlimited = run_child(report)
    assert unlimited[0].startswith("True True ") and "MemoryError" not in unlimited[0]
    assert run_child(report, memory_mb=1024) == unlimited


# ---- a text of one huge line ----------------------------------------------------------------------

# Each text is 8 MB on one line, read through a file or given as a str: the reader keeps no copy of
# the line beside the text (and the str's UTF-8 copy), however it looks at it, and an error quotes
# 200 characters of it. The bound is the growth of the child's peak memory past its size after the
# import, in units of the text's size. Under the sanitizer the peak also holds its shadow (an eighth
# of every allocation) and a few MB of its own bookkeeping: a quarter of the size more, where a copy
# of the line would still add a whole size.
@pytest.mark.parametrize("translator, given, head, tail, output, bound", [
    # "translation error: Unexpected content before first section: ", 200 characters and "…".
    ("PyLpTranslator", "file", "", "", "PyTranslationError 261", 1.5),
    ("PyMpsTranslator", "file", "", "", "PyTranslationError 261", 1.5),
    # A str that long names no file: it is not encoded to the file-system encoding to ask.
    ("PyLpTranslator", "str", "", "", "PyTranslationError 261", 2.5),
    # A comment is searched for the problem name without upper-casing it whole.
    ("PyLpTranslator", "file", "\\ ", "\nEnd\n", "ok", 1.5),
    # The objective sense's data line is upper-cased only when short enough to name a sense.
    ("PyMpsTranslator", "file", "OBJSENSE\n    ", "\n", "PyTranslationError 238", 1.5),
])
def test_a_huge_line_is_read_without_a_copy_of_its_size(tmp_path, translator, given, head, tail, output, bound):
    size = 8 << 20
    path = tmp_path / "line.txt"
    if given == "file":
        with open(path, "wb") as f:
            f.write(head.encode())
            for _ in range(size >> 20):
                f.write(b"a" * (1 << 20))
            f.write(tail.encode())
    if SANITIZED:
        bound += 0.25
    lines = run_child(f"GIVEN, PATH, SIZE, BOUND = {given!r}, {str(path)!r}, {size}, {bound}\n" + PEAK + textwrap.dedent(f"""
        import pathlib
        from tessaro._ts import {translator} as translator

        before = peak()
        given = "a" * SIZE if GIVEN == "str" else pathlib.Path(PATH)
        try:
            translator.to_ts(given)
            print("ok")
        except Exception as error:
            print(type(error).__name__, len(str(error)))
        print(peak() - before < BOUND * SIZE)
    """), memory_mb=2048)
    assert lines == [output, "True"]


# ---- lists a small input declares ----------------------------------------------------------------

# Containers whose compressed content is a message's first bytes and then a run of zero bytes, in
# RLE blocks of 128 KiB: each zero byte is a one-byte varint of the packed list the first bytes open.
ZERO_RUNS = WIRE + """
def container(version, head, zeros):
    frame = b"\\x28\\xb5\\x2f\\xfd\\x00\\x38" + (len(head) << 3).to_bytes(3, "little") + head
    full, rest = divmod(zeros, 128 * 1024)
    sizes = [128 * 1024] * full + [rest] * (rest != 0)
    frame += b"".join((size << 3 | 2 | (i == len(sizes) - 1)).to_bytes(3, "little") + b"\\0"
                      for i, size in enumerate(sizes))
    return (varint(8) + varint(version)) * (version != 0) + delimited(2, b"\\x08\\x01" + delimited(2, frame))
"""


def test_a_list_longer_than_the_message_allows_is_refused_before_it_takes_memory():
    # 9 KB of solution: one sample, one binary column, and counts of 2^28 - 29 one-byte varints
    # (2 GiB as a list) in 256 MiB of content: the content is all it takes, under an address space
    # where the list would not fit. Small enough for many such tests side by side to fit the
    # machine's memory; reading 2^28 varints takes a second, and a minute in the sanitizers' build.
    lines = run_child(ZERO_RUNS + PEAK + """
from tessaro._ts import PySolution

head = (b"\\x08\\x01" + delimited(2, b"x") + delimited(3, b"Minimize") + delimited(5, b"\\0") +
        delimited(6, b"\\1") + b"\\x38\\x01" + varint(12 << 3 | 2))
zeros = (1 << 28) - len(head) - 5
data = container(1, head + varint(zeros), zeros)
print(len(data) // 1000)
try:
    PySolution.decode(data)
except Exception as error:
    print(type(error).__name__, error)
print(peak() >> 20)
""", memory_mb=2048)
    assert lines[:2] == ["8", "PyDecodeError decoding failed: SerSolution: counts has 268435427 values, "
                              "the solution has 1 rows"]
    assert int(lines[2]) < 1024


@pytest.mark.parametrize("version, head", [
    # num_samples 2^40, "x" a binary column holding one value (its bit field of one byte), counts.
    (1, b"\x08" + b"\x80\x80\x80\x80\x80\x20" + b"\x12\x01x" + b"\x1a\x08Minimize" + b"\x2a\x01\0" +
        b"\x32\x01\1" + b"\x38\x01" + b"\x62"),
    # The same in layout 0 (a byte per binary value).
    (0, b"\x08" + b"\x80\x80\x80\x80\x80\x20" + b"\x1a\x01\0" + b"\x22\x01\1" + b"\x7a\x01x" + b"\x42"),
], ids=["layout 1", "layout 0"])
def test_a_list_beside_a_column_short_of_values_is_cut_before_it_takes_memory(version, head):
    # 3 KB of solution: counts of 10^8 one-byte varints (800 MB as a list) beside a column whose
    # values fall short of the 2^40 samples declared. The list is kept no further than the values
    # the message holds; the content itself, 100 MB, is what the decoder takes.
    lines = run_child(ZERO_RUNS + PEAK + f"VERSION, HEAD = {version}, {head!r}\n" + """
from tessaro._ts import PySolution

data = container(VERSION, HEAD + varint(10**8), 10**8)
print(len(data) // 1000)
before = peak()
try:
    PySolution.decode(data)
except Exception as error:
    print(type(error).__name__, error)
print((peak() - before) >> 20 < 300)
""", memory_mb=1024)
    assert lines == ["3", "PyInternalPanicError internal panic: SerSolution: too few binary values for column 'x'",
                     "True"]


def test_ids_without_names_are_refused_before_the_variables_take_memory():
    # 2 KB of environment: 2^26 Binary ids and no names; a variable for each would take 5.9 GB.
    lines = run_child(ZERO_RUNS + """
from tessaro._ts import PyEnvironment

data = container(0, varint(3 << 3 | 2) + varint(1 << 26), 1 << 26)
print(len(data))
try:
    PyEnvironment.decode(data)
except Exception as error:
    print(type(error).__name__, error)
""", memory_mb=1024)
    assert lines == ["2070", "PyInternalPanicError internal panic: SerEnvironment: binary_names has no entry at position 0"]


# ---- files that make the reader wait ---------------------------------------------------------------

def test_a_fifo_lets_other_threads_and_the_signal_handlers_run(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    lines = run_child(f"""
        import pathlib, signal, threading, time
        from tessaro._ts import PyLpTranslator, PyMpsTranslator

        fifo = {str(fifo)!r}
        text = "Minimize\\n obj: x + y\\nEnd\\n"

        def write_later(after=None):
            def write():
                if after is not None:
                    after.wait()
                with open(fifo, "w") as f:
                    f.write(text)
            thread = threading.Thread(target=write)
            thread.start()
            return thread

        # A writer in the same program: the open and the read wait without the interpreter lock.
        writer = write_later()
        model = PyLpTranslator.to_ts(fifo)
        writer.join()
        print("str", len(model.environment.variables()))

        # A signal handler that returns: the open is taken up again. The writer opens once it ran.
        handled = threading.Event()
        def handle(*_):
            print("handled")
            handled.set()
        signal.signal(signal.SIGALRM, handle)
        writer = write_later(handled)
        signal.setitimer(signal.ITIMER_REAL, 0.1)
        model = PyLpTranslator.to_ts(pathlib.Path(fifo))
        writer.join()
        print("path", len(model.environment.variables()))

        # A handler that raises ends the wait with its exception.
        def stop(*_):
            raise TimeoutError("waited long enough")
        signal.signal(signal.SIGALRM, stop)
        for call in (lambda: PyLpTranslator.to_ts(fifo), lambda: PyMpsTranslator.from_ts(model, fifo)):
            signal.setitimer(signal.ITIMER_REAL, 0.1)
            try:
                call()
            except TimeoutError as error:
                print("raised", error)

        # The text is written with the model's lock released: the reader changes the model first.
        read = []
        def reader():
            model.add_variable("z")
            with open(fifo) as f:
                read.append(f.read())
        thread = threading.Thread(target=reader)
        thread.start()
        PyLpTranslator.from_ts(model, fifo)
        thread.join()
        print("wrote", read[0].startswith("\\\\ Model unnamed"), len(model.environment.variables()))
    """)
    assert lines == ["str 2", "handled", "path 2", "raised waited long enough", "raised waited long enough",
                     "wrote True 3"]


# ---- slow and endless files, and writes that fail ------------------------------------------------

def test_a_slow_fifo_write_ends_with_the_signal_handlers_exception(tmp_path):
    # The reader takes 4 KiB every 0.1 s: a signal cuts the waiting write short (it returns what it
    # wrote, not EINTR), and the handlers run before the rest is offered, not once it is all taken.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    lines = run_child(f"""
        import os, signal, threading, time
        from tessaro._ts import PyLpTranslator

        fifo = {str(fifo)!r}
        model = PyLpTranslator.to_ts("Minimize\\n obj: " + " + ".join(f"x{{i}}" for i in range(15000)) + "\\nEnd\\n")
        size = len(PyLpTranslator.from_ts(model))
        taken = []
        def drain():
            fd = os.open(fifo, os.O_RDONLY)
            while chunk := os.read(fd, 4096):
                taken.append(len(chunk))
                time.sleep(0.1)
        threading.Thread(target=drain, daemon=True).start()

        def stop(*_):
            raise TimeoutError("waited long enough")
        signal.signal(signal.SIGALRM, stop)
        signal.setitimer(signal.ITIMER_REAL, 0.5)
        try:
            PyLpTranslator.from_ts(model, fifo)
        except TimeoutError as error:
            print("raised", error, size > 300000, sum(taken) < size // 4)
    """)
    assert lines == ["raised waited long enough True True"]


@pytest.mark.parametrize("name", ["str", "path"])
def test_reading_a_device_without_end_ends_with_the_signal_handlers_exception(name):
    # /dev/zero never ends: the handlers run every few MiB read, so the alarm stops the read long
    # before the memory cap would.
    lines = run_child(f"""
        import pathlib, signal
        from tessaro._ts import PyLpTranslator

        def stop(*_):
            raise TimeoutError("read long enough")
        signal.signal(signal.SIGALRM, stop)
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        try:
            PyLpTranslator.to_ts({'"/dev/zero"' if name == "str" else 'pathlib.Path("/dev/zero")'})
        except Exception as error:
            print(type(error).__name__, error)
    """, memory_mb=3072)
    assert lines == ["TimeoutError read long enough"]


def test_a_failed_write_keeps_the_old_file(tmp_path):
    # Past the file-size limit (SIGXFSZ ignored, so the write fails with EFBIG) the old file stays
    # byte for byte, through a symbolic link too, and no new file is left beside it.
    old = b"\\ the old model\nMinimize\n obj: x\nEnd\n\xe2\x82\xac\n"
    (tmp_path / "model.lp").write_bytes(old)
    (tmp_path / "model.lp").chmod(0o640)
    (tmp_path / "model.mps").write_bytes(old)
    (tmp_path / "link.mps").symlink_to("model.mps")
    lines = run_child(f"""
        import os, resource, signal
        from tessaro._ts import PyLpTranslator, PyMpsTranslator, PyTranslationError

        folder = {str(tmp_path)!r}
        model = PyLpTranslator.to_ts("Minimize\\n obj: " + " + ".join(f"x{{i}}" for i in range(2000)) + "\\nEnd\\n")
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        for cls, name in ((PyLpTranslator, "model.lp"), (PyMpsTranslator, "link.mps")):
            try:
                cls.from_ts(model, os.path.join(folder, name))
            except PyTranslationError as error:
                print(name, error)
        print(*sorted(os.listdir(folder)))
    """)
    assert lines == ["model.lp translation error: File too large (os error 27)",
                     "link.mps translation error: File too large (os error 27)", "link.mps model.lp model.mps"]
    assert (tmp_path / "model.lp").read_bytes() == old and (tmp_path / "model.mps").read_bytes() == old
    assert (tmp_path / "model.lp").stat().st_mode & 0o7777 == 0o640 and (tmp_path / "link.mps").is_symlink()


FAILED_WRITE = textwrap.dedent("""
    import os, resource, signal
    from tessaro._ts import PyLpTranslator, PyMpsTranslator, PyTranslationError

    model = PyLpTranslator.to_ts("Minimize\\n obj: " + " + ".join(f"x{i}" for i in range(2000)) + "\\nEnd\\n")
    def write_failing(cls, path):
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        try:
            cls.from_ts(model, path)
        except PyTranslationError as error:
            print(error)
""")


@pytest.mark.parametrize("cls", ["PyLpTranslator", "PyMpsTranslator"])
@pytest.mark.parametrize("case", ["long name", "no descriptor left", "/proc/self/cwd", "/proc/thread-self/cwd",
                                  "/proc/self/root", "/proc/<pid>/root"])
def test_a_failed_write_keeps_an_ordinary_file_however_it_is_named(tmp_path, cls, case):
    # Each names a regular file of one link in a folder the process may write: the write goes to a
    # new file beside it (its name cut to fit the folder's longest name, at a character's start), or
    # fails before anything is written; the old file stays byte for byte, and nothing is left beside it.
    if case == "no descriptor left" and SANITIZED:
        pytest.skip("the sanitizer's check of an object's type opens a pipe, which fails at the open-file limit")
    old = b"\\ the old model\nMinimize\n obj: x\nEnd\n"
    name = "\u00e9" * 127 + "x" if case == "long name" else "model.lp"  # 255 bytes, the most a name takes
    (tmp_path / name).write_bytes(old)
    path, setup = {
        "long name": (str(tmp_path / name), ""),
        "no descriptor left": (str(tmp_path / name), """
            free = os.dup(0)
            os.close(free)
            resource.setrlimit(resource.RLIMIT_NOFILE, (free + 1, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
        """),
        "/proc/self/cwd": ("/proc/self/cwd/" + name, f"os.chdir({str(tmp_path)!r})"),
        "/proc/thread-self/cwd": ("/proc/thread-self/cwd/" + name, f"os.chdir({str(tmp_path)!r})"),
        "/proc/self/root": ("/proc/self/root" + str(tmp_path / name), ""),
        "/proc/<pid>/root": (f"/proc/{{os.getpid()}}/root" + str(tmp_path / name), ""),
    }[case]
    lines = run_child(FAILED_WRITE + textwrap.dedent(setup) + f"""
write_failing({cls}, f{path!r})
print(*sorted(os.listdir({str(tmp_path)!r})))
""")
    error = "Too many open files (os error 24)" if case == "no descriptor left" else "File too large (os error 27)"
    assert lines == [f"translation error: {error}", name]
    assert (tmp_path / name).read_bytes() == old


# ---- memory running out in an expression ----------------------------------------------------------

# For a child's code: `tight(extra_mb)` caps the address space a little above the child's present
# size, `loose()` lifts the cap again. Large blocks are mapped and unmapped on their own (a fixed
# threshold), so that the room a freed one leaves does not serve the next; the callers keep what
# they made alive for the same reason.
TIGHT = """
import ctypes
import resource

ctypes.CDLL(None).mallopt(-3, 1 << 16)  # M_MMAP_THRESHOLD

def tight(extra_mb):
    with open("/proc/self/status") as status:
        size = next(int(line.split()[1]) << 10 for line in status if line.startswith("VmSize:"))
    resource.setrlimit(resource.RLIMIT_AS, (size + (extra_mb << 20), resource.RLIM_INFINITY))

def loose():
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
"""


@pytest.mark.skipif(SANITIZED, reason="the address sanitizer reserves the address space it needs up front")
def test_a_read_that_runs_out_of_memory_raises_and_leaves_the_expression_as_it_was():
    """A read that must first add held-back terms: of a sum that shares its left operand's stores
    (which a read copies), and of quadratic terms added out of row order (which a read places).
    Each read raises MemoryError, then reads as the same expression built in order."""
    lines = run_child(TIGHT + textwrap.dedent("""
        from tessaro._ts import PyEnvironment, PyExpression, PyVariable, PyVtype, quicksum

        env = PyEnvironment()
        x = [PyVariable(f"x{i}", PyVtype.Real, env=env) for i in range(800_002)]
        reads = {"degree": lambda e: e.degree(), "text": str, "bytes": lambda e: e.encode()}

        def attempt(e, read):
            tight(2)
            try:
                read(e)
                return "read"
            except MemoryError:
                return "MemoryError"
            finally:
                loose()

        big = quicksum((i % 7 + 1) * x[i] for i in range(1_000, 800_000))
        kept = []
        for name, read in reads.items():
            left = big + 2 * x[0]
            left.degree()
            shared = left + x[1]  # holds the stores of `left` and the term x[1] to add
            kept += [left, shared]
            print("shared sum", name, attempt(shared, read),
                  shared.encode() == (quicksum((i % 7 + 1) * x[i] for i in range(1_000, 800_000)) + 2 * x[0] + x[1]).encode(),
                  left.encode() == (big + 2 * x[0]).encode())

        for name, read in reads.items():
            e = PyExpression(env)
            kept.append(e)
            for i in range(0, 800_000, 2):
                e += 3 * x[i] * x[i + 1]
            for i in range(130_001, 1, -2):
                e += 5 * x[i] * x[i + 1]
            print("held pairs", name, attempt(e, read), e.encode() == quicksum(
                [3 * x[i] * x[i + 1] for i in range(0, 800_000, 2)] + [5 * x[i] * x[i + 1] for i in range(3, 130_002, 2)]).encode())
    """), timeout=600)
    assert lines[:3] == [f"shared sum {read} MemoryError True True" for read in ("degree", "text", "bytes")]
    # Placing held quadratic terms needs no memory of its own (without a buffer it sorts in place):
    # a read that needs none otherwise may succeed, and reads the same.
    assert [line.rsplit(" ", 2)[0] for line in lines[3:]] == [f"held pairs {read}" for read in ("degree", "text", "bytes")]
    assert all(line.rsplit(" ", 2)[1:] in (["MemoryError", "True"], ["read", "True"]) for line in lines[3:])
    assert lines[4:] == [f"held pairs {read} MemoryError True" for read in ("text", "bytes")]


@pytest.mark.skipif(SANITIZED, reason="the address sanitizer reserves the address space it needs up front")
def test_an_in_place_change_that_runs_out_of_memory_leaves_its_receiver_as_it_was():
    """`+=`, `-=`, `*=` on an expression whose stores another expression shares (the change
    copies them first), and `+=` of a large expression (the stores grow): each raises MemoryError
    and leaves the receiver's offset, terms and bits as they were."""
    lines = run_child(TIGHT + textwrap.dedent("""
        import operator
        import struct
        from tessaro._ts import PyEnvironment, PyVariable, PyVtype, quicksum

        env = PyEnvironment()
        x = [PyVariable(f"x{i}", PyVtype.Real, env=env) for i in range(1_000_000)]
        nan = struct.unpack("<d", struct.pack("<Q", 0xFFF8000000000123))[0]
        changes = {
            "+= product": lambda e: operator.iadd(e, 3 * x[2]),
            "+= sum": lambda e: operator.iadd(e, x[2] + x[3] + 7.5),
            "-= sum": lambda e: operator.isub(e, x[2] + x[3] + nan),
            "*= number": lambda e: operator.imul(e, 2.0),
            "+= number": lambda e: operator.iadd(e, 1.25),
        }
        base = quicksum((i % 5 + 1) * x[i] for i in range(10, 900_000)) + 0.5
        kept = []
        for name, change in changes.items():
            e = base + x[4]
            str(e.degree())
            holder = e + x[5]  # shares the stores of `e`
            kept += [e, holder]
            before = e.encode()
            tight(2)
            try:
                change(e)
                outcome = "changed"
            except MemoryError:
                outcome = "MemoryError"
            finally:
                loose()
            print(name, outcome, e.encode() == before, holder.encode() == (base + x[4] + x[5]).encode())

        e = quicksum(2 * x[i] for i in range(0, 1_000_000, 2)) + nan
        before = e.encode()
        addend = quicksum(x[i] for i in range(1, 1_000_000, 2))
        tight(4)
        try:
            e += addend
            outcome = "changed"
        except MemoryError:
            outcome = "MemoryError"
        finally:
            loose()
        print("+= large", outcome, e.encode() == before)
    """), timeout=600)
    assert lines[:-1] == [f"{name} {'changed' if name == '+= number' else 'MemoryError'} {name != '+= number'} True"
                          for name in ("+= product", "+= sum", "-= sum", "*= number", "+= number")]
    assert lines[-1] == "+= large MemoryError True"


@pytest.mark.skipif(SANITIZED, reason="the address sanitizer reserves the address space it needs up front")
def test_a_raw_encode_takes_the_memory_of_its_bytes_once():
    """`encode(False)` writes its bytes where Python receives them: the call's peak
    memory grows by about their size, once. Without room for them it raises MemoryError, and
    encodes the same bytes once memory is back."""
    lines = run_child(TIGHT + PEAK + textwrap.dedent("""
        import random
        from tessaro._ts import PyConstraintCollection, PyModel, PyEnvironment, PySense, PyVtype, quicksum

        def resident():
            with open("/proc/self/status") as status:
                return next(int(line.split()[1]) << 10 for line in status if line.startswith("VmRSS:"))

        rng = random.Random(1)
        m = PyModel("m", PySense.Min, PyEnvironment())
        xs = [m.add_variable(f"x{i}", PyVtype.Binary) for i in range(3000)]
        rows = PyConstraintCollection()
        for r in range(1500):
            lhs = quicksum(rng.uniform(-5, 5) * x for x in rng.sample(xs, 25))
            m.add_constraint(lhs <= 1.0, f"c{r}")
            rows.add_constraint(lhs >= 0.0, f"d{r}")
        for name, obj in (("model", m), ("collection", rows)):
            expected = obj.encode(False)
            before = resident()
            open("/proc/self/clear_refs", "w").write("5")
            obj.encode(False)
            grown = (peak() - before) / len(expected)
            tight(len(expected) >> 21)
            try:
                obj.encode(False)
                outcome = "encoded"
            except MemoryError:
                outcome = "MemoryError"
            finally:
                loose()
            print(name, len(expected) > 1 << 20, grown < 1.2, outcome, obj.encode(False) == expected)
    """))
    assert lines == [f"{name} True True MemoryError True" for name in ("model", "collection")]


# ---- long computations ---------------------------------------------------------------------------

def test_a_long_power_ends_with_the_signal_handlers_exception():
    lines = run_child("""
        import signal
        from tessaro._ts import PyEnvironment, PyModel, PySense, PyVariable, PyVtype

        def stop(*_):
            raise KeyboardInterrupt
        signal.signal(signal.SIGALRM, stop)
        env = PyEnvironment()
        x = PyVariable("x", PyVtype.Binary, env=env)
        model = PyModel("m", PySense.Min, env)
        model.objective = x + 1
        e = x + 1
        for name, power in (("value", lambda: (x + 1) ** 10 ** 18), ("in place", lambda: e.__ipow__(10 ** 18)),
                            ("objective", lambda: model.objective.__ipow__(10 ** 18))):
            signal.setitimer(signal.ITIMER_REAL, 0.2)
            try:
                power()
            except KeyboardInterrupt:
                print(name, "interrupted")
        print(e, model.objective)
        print((x + 1) ** 5, (x + 1) ** 2000)
    """)
    assert lines == ["value interrupted", "in place interrupted", "objective interrupted", "x + 1 x + 1",
                     "31 x + 1 inf x + 1"]
