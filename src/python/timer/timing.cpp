// `PyTiming`: the start and end of a run as UTC datetimes, their difference, and the QPU time,
// which alone can change. Times reach Python at the datetime's microsecond resolution (the
// nanoseconds below are dropped); a time or a difference beyond the datetime's range raises the
// interpreter's OverflowError.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <datetime.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/solution/timing.hpp"
#include "error/error.hpp"
#include "python/args/adapter.hpp"
#include "python/args/elementary.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/compare.hpp"
#include "python/sol/sol.hpp"
#include "python/frame/into_python.hpp"

namespace tessaro_python::sol {
namespace {

using frame::PyRef;
using tessaro_core::solution::Duration;
using tessaro_core::solution::Timing;
using tessaro_core::solution::WallTime;

constexpr std::int64_t kSecondsPerDay = 86400;

void load_datetime() {
  if (PyDateTimeAPI != nullptr) return;
  PyDateTime_IMPORT;
  if (PyDateTimeAPI == nullptr) errors::throw_pending();
}

// timedelta(days, seconds, microseconds), made by the class itself so that its range check (and
// OverflowError) applies to days of any size.
PyRef timedelta(long long days, long long seconds, long long microseconds) {
  load_datetime();
  PyRef delta = PyRef::steal(frame::python_code::call_function(reinterpret_cast<PyObject*>(PyDateTimeAPI->DeltaType), "LLL",
                                                   days, seconds, microseconds));
  if (!delta) errors::throw_pending();
  return delta;
}

// The Unix epoch in UTC plus the time since it.
PyRef utc_datetime(const WallTime& time) {
  std::int64_t days = time.seconds / kSecondsPerDay;
  std::int64_t seconds = time.seconds % kSecondsPerDay;
  if (seconds < 0) {
    seconds += kSecondsPerDay;
    days -= 1;
  }
  PyRef delta = timedelta(days, seconds, time.nanos / 1000);
  PyRef epoch = PyRef::steal(PyDateTimeAPI->DateTime_FromDateAndTime(1970, 1, 1, 0, 0, 0, 0, PyDateTime_TimeZone_UTC,
                                                                    PyDateTimeAPI->DateTimeType));
  if (!epoch) errors::throw_pending();
  PyRef sum = PyRef::steal(frame::python_code::number_add(epoch.get(), delta.get()));
  if (!sum) errors::throw_pending();
  return sum;
}

// `Timing::total`; RuntimeError "Solution timing could not be computed correctly. Reason: {}" with
// the library error's text when the end lies before the start.
Duration checked_total(const Timing& timing) {
  try {
    return timing.total();
  } catch (const tessaro_error::TessaroError& error) {
    throw errors::PythonException(PyExc_RuntimeError,
                                  "Solution timing could not be computed correctly. Reason: " + error.plain_text());
  }
}

// ValueError "QPU time must not be negative." for a value below 0.0 (NaN and -0.0 pass).
void check_qpu(double value) {
  if (value < 0.0) {
    throw errors::PythonException(PyExc_ValueError, "QPU time must not be negative.");
  }
}

PyRef start(const Timing& timing) { return utc_datetime(timing.start); }
PyRef end(const Timing& timing) { return utc_datetime(timing.end); }

PyRef total(const Timing& timing) {
  const Duration d = checked_total(timing);
  const auto days = static_cast<long long>(d.seconds / kSecondsPerDay);
  return timedelta(days, static_cast<long long>(d.seconds % kSecondsPerDay), d.nanos / 1000);
}

double total_seconds(const Timing& timing) {
  const Duration d = checked_total(timing);
  return static_cast<double>(d.seconds) + static_cast<double>(d.nanos) / 1e9;
}

std::optional<double> qpu(const Timing& timing) { return timing.qpu; }

void set_qpu(Timing& timing, std::optional<double> value) {
  if (value) check_qpu(*value);
  timing.qpu = value;
}

void add_qpu(Timing& timing, double value) {
  check_qpu(value);
  timing.qpu = value + timing.qpu.value_or(0.0);
}

bool equal(const Timing& timing, const Timing& other) { return timing == other; }

const frame::Block<
    PyTiming,
    frame::Getter<"start", &start>,
    frame::Getter<"end", &end>,
    frame::Getter<"total", &total,
                  "The difference of the end and start time.\n\nRaises\n------\nRuntimeError\n    If total cannot be "
                  "computed due to an inconsistent start or end time.">,
    frame::Getter<"total_seconds", &total_seconds,
                  "The total time in seconds an algorithm needed to run. Computed as the\ndifference of end and start "
                  "time.\n\nRaises\n------\nRuntimeError\n    If total_seconds cannot be computed due to an "
                  "inconsistent start or end time.">,
    frame::Getter<"qpu", &qpu, "The qpu usage time of the algorithm this timing object was created for.">,
    frame::Setter<"qpu", &set_qpu, frame::OrNone<args::F64>, "value",
                  "Set the qpu usage time.\n\nRaises\n------\nValueError\n    If `value` is negative.">,
    frame::DocumentedMethod<"add_qpu($self, value)",
                            "Add qpu usage time to the qpu usage time already present. If the current value\nis "
                            "None, this method acts like a setter.\n\nParameters\n----------\nvalue : float\n    The "
                            "value to add to the already present qpu value.\n\nRaises\n------\nValueError\n    If "
                            "`value` is negative.",
                            &add_qpu, args::F64>,
    frame::Str, frame::Repr,
    frame::Slot<Py_tp_richcompare, &frame::rich_compare<&frame::equality<PyTiming, args::Instance<PyTiming>, &equal>>>>
    timing_block;

}  // namespace
}  // namespace tessaro_python::sol
