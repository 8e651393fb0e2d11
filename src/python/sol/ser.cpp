// A solution to bytes and back: `encode`, `serialize`, `decode`, `deserialize`. The bytes hold the
// columns, counts, objective values, raw energies, per-constraint and per-bound results, timing
// and sense; feasibility flags come back derived from the results (absent without any). A
// solution whose lists do not hold one entry per row is refused with its length error: no bytes
// are written that decoding would refuse.
#include "python/args/ser.hpp"
#include "python/classes.hpp"
#include "python/sol/sol.hpp"
#include "serializer/encodables.hpp"

namespace tessaro_python::sol {
namespace {

// Read in the layout its version names; a decoded solution is always a new one.
SolutionCell decode(PyObject*, args::BytesView::Payload data) {
  return SolutionCell(tessaro_serializer::decode_solution(args::read_container(data)));
}

struct Docs {
  static constexpr frame::FixedString encode = "";
  static constexpr frame::FixedString serialize = "Alias for `encode()`.\n\nSee `encode()` for full documentation.";
  static constexpr frame::FixedString decode = "";
  static constexpr frame::FixedString deserialize = "Alias for `decode()`.\n\nSee `decode()` for full documentation.";
};

// Written under the solution's read lock, released before the bytes object is made.
const args::ByteMembers<PySolution, Docs, &args::encode_read<&tessaro_serializer::encode_solution_into, SolutionCell>,
                        &decode, args::BytesView>
    ser_block;

}  // namespace
}  // namespace tessaro_python::sol
