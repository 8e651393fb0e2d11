/*
 * Converts the arguments of serialization calls and moves bytes between Python objects and the
 * serializer. The `extract` functions report failure by returning false with a Python error set,
 * while the decoding helpers and `BytesObjectOutput` throw C++ exceptions. Decoding runs in
 * layers: the versioned container is parsed, decompressed, and only then decoded into an
 * environment.
 */
#include "python/args/ser.hpp"

#include <limits>
#include <variant>

#include "python/args/boolean.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/into_python.hpp"
#include "python/frame/python_errors.hpp"
#include "serializer/compress.hpp"
#include "serializer/encodables.hpp"

namespace tessaro_python::args {

bool CompressArg::extract(PyObject* object, std::optional<Payload>& out) {
  if (object == Py_None) {
    // `out` itself becomes engaged and holds an empty value, which keeps a given `None` apart from
    // a failed conversion.
    out.emplace(std::nullopt);
    return true;
  }
  std::optional<bool> value;
  if (!BoolScalar::extract(object, value)) return false;
  out.emplace(*value);
  return true;
}

bool LevelArg::extract(PyObject* object, std::optional<Payload>& out) {
  if (object == Py_None) {
    out.emplace(std::nullopt);
    return true;
  }
  const long value = frame::python_code::long_as_long(object);
  if (value == -1 && PyErr_Occurred()) return false;
  // The level is read as a long, which can be wider than 32 bits: 2147483648 would change its
  // value in the cast below, so it is refused.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return false;
  }
  out.emplace(static_cast<std::int32_t>(value));
  return true;
}

bool BytesView::extract(PyObject* object, std::optional<Payload>& out) {
  if (!PyBytes_Check(object)) {
    frame::set_cast_error(object, "bytes");
    return false;
  }
  // The view points into the bytes object's own buffer and is valid only while that object lives.
  out.emplace(reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(object)),
              static_cast<std::size_t>(PyBytes_GET_SIZE(object)));
  return true;
}

frame::PyRef to_bytes_object(const tessaro_serializer::Bytes& bytes) {
  return frame::PyRef::steal(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<Py_ssize_t>(bytes.size())));
}

std::span<std::uint8_t> BytesObjectOutput::place(std::size_t size) {
  // With a null source the bytes object is allocated but its content is uninitialised; the caller
  // must fill the whole span before the object is read.
  object_ = frame::PyRef::steal(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
  if (!object_) errors::throw_pending();
  return {reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(object_.get())), size};
}

tessaro_serializer::Versioned read_container(std::span<const std::uint8_t> data) {
  // Parsing stays outside the `try`, so its errors pass through unchanged; only an `IoError` from
  // decompression becomes a Python `OSError`.
  tessaro_serializer::Versioned container = tessaro_serializer::versioned_from_bytes(data);
  try {
    return tessaro_serializer::decompress_versioned(std::move(container));
  } catch (const tessaro_serializer::IoError& error) {
    throw errors::PythonException::os_error(error.message());
  }
}

tessaro_core::ArcEnv read_environment(std::span<const std::uint8_t> data) {
  return tessaro_serializer::decode_environment(read_container(data));
}

tessaro_core::ArcEnv environment_of(DecodeEnvData::Payload env) {
  // An environment given directly is moved out without decoding; the other alternative holds
  // serialized bytes.
  if (auto* given = std::get_if<0>(&env)) return std::move(*given);
  return read_environment(std::get<1>(env));
}

}  // namespace tessaro_python::args
