// `PyQuboTranslator`: a dense QUBO matrix (float64 or int64, contiguous in either order, read in
// memory order) into a new model, and a model into a `PyQubo`, whose properties hand out copies.
//
// A matrix that is not square, or not contiguous, is refused before any model is made: the
// reading takes n * n values, n being the number of rows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "python/args/adapter.hpp"
#include "python/args/arg_union.hpp"
#include "python/args/elementary.hpp"
#include "python/args/model.hpp"
#include "python/classes.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/bind.hpp"
#include "python/model/model.hpp"
#include "python/numpy/numpy.hpp"
#include "python/translate/translate.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::translate {
namespace {

using tessaro_translate::qubo::Qubo;
using tessaro_translate::qubo::QuboTranslator;
using tessaro_types::Vtype;

using QuboType = args::ArgUnion<"QuboType", args::Alt<"F64", numpy::F64Array2>, args::Alt<"I64", numpy::I64Array2>>;

// The matrix's values in memory order, as floats.
template <class T>
std::vector<double> flat_matrix(const numpy::ArrayView<T, 2>& matrix) {
  if (matrix.shape(0) != matrix.shape(1)) {
    throw errors::PythonException(PyExc_ValueError, "QUBO matrix must be square, got shape (" +
                                                        std::to_string(matrix.shape(0)) + ", " +
                                                        std::to_string(matrix.shape(1)) + ")");
  }
  std::vector<T> values;
  if (!matrix.copy_contiguous(values)) errors::throw_pending();
  if constexpr (std::is_same_v<T, double>) {
    return values;
  } else {
    return std::vector<double>(values.begin(), values.end());
  }
}

model::ModelContent to_ts(const QuboType::Payload& qubo, std::optional<double> offset,
                          std::optional<std::vector<std::string>> variable_names, std::optional<std::string> name,
                          std::optional<Vtype> vtype) {
  std::size_t n = 0;
  std::vector<double> matrix = std::visit(
      [&](const auto& held) {
        const auto view = held.view();
        n = view.shape(0);
        return flat_matrix(view);
      },
      qubo);
  return model::content_of(QuboTranslator::translate(std::move(matrix), n, offset, std::move(variable_names),
                                                     std::move(name), vtype));
}

// The model's read lock is held for the conversion.
Qubo from_ts(const model::ModelContent& model) { return QuboTranslator::back_translate(*model.cell.read()); }

using frame::OrNone;

const frame::Block<PyQuboTranslator,
                   frame::Method<"to_ts(qubo, offset, variable_names, name, vtype)", &to_ts, QuboType,
                                 OrNone<args::F64>, OrNone<args::Seq<args::Str>>, OrNone<args::Str>,
                                 OrNone<args::Instance<types::PyVtype>>>,
                   frame::Method<"from_ts(model)", &from_ts, args::PyModelRef>>
    translator_block;

frame::PyRef matrix(const Qubo& qubo) {
  const std::array<std::size_t, 2> shape{qubo.size, qubo.size};
  return numpy::array_of<double>(qubo.matrix, shape);
}
std::vector<std::string> variable_names(const Qubo& qubo) { return qubo.variable_names; }
std::string name(const Qubo& qubo) { return qubo.name; }
double offset(const Qubo& qubo) { return qubo.offset; }
Vtype vtype(const Qubo& qubo) { return qubo.vtype; }

const frame::Block<PyQubo, frame::Getter<"matrix", &matrix>, frame::Getter<"variable_names", &variable_names>,
                   frame::Getter<"name", &name>, frame::Getter<"offset", &offset>, frame::Getter<"vtype", &vtype>>
    qubo_block;

}  // namespace
}  // namespace tessaro_python::translate
