"""PyTimer and PyTiming: timing a run, reading its times, its QPU time, comparing and printing."""
import datetime
import re

import pytest
from tessaro_testhooks import PyHook

from tessaro._ts import PyTimer

UTC = datetime.timezone.utc
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=UTC)
REVERSED = ("Solution timing could not be computed correctly. Reason: internal Tessaro error: "
            "'second time provided was later than self'")


def test_a_timer_times_a_run():
    timer = PyTimer.start()
    first, second = timer.stop(), timer.stop()
    assert type(first).__name__ == "PyTiming" and type(first).__module__ == "builtins"
    assert first.start == second.start and first.end <= second.end
    assert first.start.tzinfo is UTC and first.start <= first.end
    assert 0.0 <= first.total_seconds < 60.0
    # Each of the three is truncated to microseconds on its own.
    assert abs(first.total - (first.end - first.start)) <= datetime.timedelta(microseconds=1)
    assert first.qpu is None


def test_times_from_the_clock_reading():
    # 2024-05-01T12:30:05.123456789Z and 1969-12-31T23:59:59Z; nanoseconds below a microsecond go.
    timing = PyHook.timing(1714566605, 123456789, -1, 0)
    assert timing.start == datetime.datetime(2024, 5, 1, 12, 30, 5, 123456, tzinfo=UTC)
    assert timing.end == EPOCH - datetime.timedelta(seconds=1)
    later = PyHook.timing(-1, 999999999, 86400 * 3 + 7, 500)
    assert later.total == datetime.timedelta(days=3, seconds=7)  # 3 days, 7 s and 501 ns
    assert later.total_seconds == 3 * 86400 + 7 + 501 / 1e9
    assert str(later) == "Timing(start=1969-12-31T23:59:59.999999999Z, stop=1970-01-04T00:00:07.0000005Z, qpu=None)"


@pytest.mark.parametrize("start, end, member", [
    ((253402300800, 0), (253402300800, 0), "start"),      # 10000-01-01: after datetime.max
    ((-62135596801, 0), (0, 0), "start"),                 # before 0001-01-01
    ((0, 0), (2**63 - 1, 0), "end"),
    ((-2**63, 0), (2**63 - 1, 0), "total"),               # days beyond a timedelta's range
])
def test_times_beyond_the_datetime_range(start, end, member):
    timing = PyHook.timing(*start, *end)
    with pytest.raises(OverflowError):
        getattr(timing, member)


def test_qpu_time():
    timing = PyTimer.start().stop()
    timing.add_qpu(1.5)
    assert timing.qpu == 1.5
    timing.add_qpu(2.0)
    assert timing.qpu == 3.5
    with pytest.raises(ValueError, match=r"^QPU time must not be negative\.$"):
        timing.add_qpu(-0.1)
    assert timing.qpu == 3.5
    with pytest.raises(ValueError, match=r"^QPU time must not be negative\.$"):
        timing.qpu = -1e-300
    assert timing.qpu == 3.5
    timing.qpu = None
    assert timing.qpu is None
    timing.qpu = -0.0
    assert timing.qpu == 0.0
    timing.qpu = 2  # anything the interpreter converts to a float
    assert timing.qpu == 2.0 and type(timing.qpu) is float
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del timing.qpu
    with pytest.raises(TypeError, match="^argument 'value': must be real number, not str$"):
        timing.add_qpu("1")
    with pytest.raises(TypeError, match="^argument 'value': must be real number, not str$"):
        timing.qpu = "1"


def test_comparison_and_hash():
    timer = PyTimer.start()
    timing = timer.stop()
    assert timing == timing and not timing != timing
    assert (timing == 5) is False and (timing != 5) is True
    copy = PyHook.timing(0, 0, 1, 0)
    assert copy == PyHook.timing(0, 0, 1, 0)
    copy.qpu = float("nan")
    assert copy != copy
    other = PyHook.timing(0, 0, 1, 0)
    other.qpu = 0.0
    assert other != PyHook.timing(0, 0, 1, 0)
    with pytest.raises(TypeError):
        timing < timing
    with pytest.raises(TypeError, match="unhashable"):
        hash(timing)


def test_no_constructors():
    with pytest.raises(TypeError):
        PyTimer()
    with pytest.raises(TypeError):
        type(PyTimer.start().stop())()


def test_text():
    timing = PyTimer.start().stop()
    assert str(timing) == repr(timing)
    assert re.fullmatch(r"Timing\(start=\d{4}-\d\d-\d\dT[\d:.]+Z, stop=\d{4}-\d\d-\d\dT[\d:.]+Z, qpu=None\)", str(timing))
    timing.qpu = 0.25
    assert str(timing).endswith(", qpu=0.25)")


def test_a_timing_ending_before_its_start():
    timing = PyHook.timing(10, 0, 5, 0)
    for member in ("total", "total_seconds"):
        with pytest.raises(RuntimeError) as raised:
            getattr(timing, member)
        assert str(raised.value) == REVERSED
    assert timing.start == EPOCH + datetime.timedelta(seconds=10) and timing.end == EPOCH + datetime.timedelta(seconds=5)
    assert str(timing) == "Timing(start=1970-01-01T00:00:10Z, stop=1970-01-01T00:00:05Z, qpu=None)"


def test_docstrings():
    timing_class = type(PyTimer.start().stop())
    assert PyTimer.start.__doc__ == "Create a timer that starts counting immediately.\n\nReturns\n-------\nTimer\n    The timer."
    assert PyTimer.stop.__doc__ == ("Stop the timer, and get the resulting `Timing` object.\n\nReturns\n-------\nTiming\n"
                                    "    The timing object that holds the start and end time.")
    assert PyTimer.start.__text_signature__ == "()" and PyTimer.stop.__text_signature__ == "($self)"
    assert timing_class.total.__doc__.startswith("The difference of the end and start time.\n\nRaises\n------\n")
    assert timing_class.total_seconds.__doc__ == (
        "The total time in seconds an algorithm needed to run. Computed as the\ndifference of end and start time.\n\n"
        "Raises\n------\nRuntimeError\n    If total_seconds cannot be computed due to an inconsistent start or end time.")
    assert timing_class.qpu.__doc__ == "The qpu usage time of the algorithm this timing object was created for."
    assert timing_class.add_qpu.__doc__.startswith(
        "Add qpu usage time to the qpu usage time already present. If the current value\nis None, this method acts like a"
        " setter.\n\nParameters\n----------\nvalue : float\n")
    assert timing_class.add_qpu.__text_signature__ == "($self, value)"
    assert timing_class.start.__doc__ == "" and timing_class.end.__doc__ == ""
