// The wire reader on every message layout: the first byte picks the layout, the rest is parsed as
// that message. What parses is written and parsed again, and must then write the same bytes.
#include <tuple>

#include "serializer/encode.hpp"
#include "serializer/versions/v0/constraint.hpp"
#include "serializer/versions/v0/environment.hpp"
#include "serializer/versions/v0/expression.hpp"
#include "serializer/versions/v0/model.hpp"
#include "serializer/versions/v0/solution.hpp"
#include "serializer/versions/v0/timing.hpp"
#include "serializer/versions/v1/environment.hpp"
#include "serializer/versions/v1/expression.hpp"
#include "serializer/versions/v1/solution.hpp"
#include "fuzz_support.hpp"
#include "transpiler/record_message.hpp"

namespace tessaro_fuzz {
namespace {

namespace v0 = tessaro_serializer::versions::v0;
namespace v1 = tessaro_serializer::versions::v1;

using Layouts = std::tuple<tessaro_serializer::SerVersioned, tessaro_serializer::SerCompressed, v0::SerEnvironment,
                           v1::SerEnvironment, v0::SerExpression, v1::SerExpression, v0::SerConstraintCollection,
                           v0::SerModel, v0::SerSolution, v1::SerSolution, v0::SerTiming,
                           tessaro_transpiler::SerTransformationRecord>;

template <class M>
void parse_as(Input input) {
  read_and_round_trip(
      input, {}, [](Input bytes) { return tessaro_serializer::parse_message<M>(bytes); },
      [](const M& m) { return tessaro_serializer::wire::encode(m); });
}

template <std::size_t... I>
void parse_by_index(std::size_t index, Input input, std::index_sequence<I...>) {
  ((index == I ? parse_as<std::tuple_element_t<I, Layouts>>(input) : void()), ...);
}

}  // namespace

void fuzz_wire(Input input) {
  if (input.empty()) return;
  constexpr std::size_t kCount = std::tuple_size_v<Layouts>;
  parse_by_index(input[0] % kCount, input.subspan(1), std::make_index_sequence<kCount>());
}

}  // namespace tessaro_fuzz
