// The environment message of layout 0, the layout every environment is written in: each
// variable's id, name, type and bounds, grouped by type, with some bookkeeping about ids.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment.hpp"
#include "serializer/wire/message.hpp"

namespace tessaro_serializer::versions::v0 {

using wire::Bytes;

// The field list of both sides, in the order of the debug text.
template <class M>
using EnvironmentFields =
    wire::message<"SerEnvironment", wire::field<2, "varcount", &M::varcount>, wire::field<3, "binary", &M::binary>,
                  wire::field<21, "inverted_binary", &M::inverted_binary>, wire::field<4, "spin", &M::spin>,
                  wire::field<5, "integer", &M::integer>, wire::field<6, "real", &M::real>,
                  wire::field<7, "binary_names", &M::binary_names>,
                  wire::field<22, "inverted_binary_names", &M::inverted_binary_names>,
                  wire::field<8, "spin_names", &M::spin_names>, wire::field<9, "integer_names", &M::integer_names>,
                  wire::field<10, "real_names", &M::real_names>,
                  wire::field<11, "integer_bounds_has_lower", &M::integer_bounds_has_lower>,
                  wire::field<12, "integer_bounds_has_upper", &M::integer_bounds_has_upper>,
                  wire::field<13, "integer_bounds_lower", &M::integer_bounds_lower>,
                  wire::field<14, "integer_bounds_upper", &M::integer_bounds_upper>,
                  wire::field<15, "real_bounds_has_lower", &M::real_bounds_has_lower>,
                  wire::field<16, "real_bounds_has_upper", &M::real_bounds_has_upper>,
                  wire::field<17, "real_bounds_lower", &M::real_bounds_lower>,
                  wire::field<18, "real_bounds_upper", &M::real_bounds_upper>,
                  wire::field<19, "variables_len", &M::variables_len>, wire::field<20, "ghosts", &M::ghosts>>;

// The lists and numbers both layouts keep under the same numbers.
struct EnvironmentLists {
  std::uint32_t varcount = 0;  // not read: the tables are sized by the lists themselves
  std::vector<std::uint32_t> binary, inverted_binary, spin, integer, real;
  std::vector<std::string> binary_names, spin_names, integer_names, real_names;
  std::vector<bool> integer_bounds_has_lower, integer_bounds_has_upper;
  std::vector<double> integer_bounds_lower, integer_bounds_upper;
  std::vector<bool> real_bounds_has_lower, real_bounds_has_upper;
  std::vector<double> real_bounds_lower, real_bounds_upper;

  // Not a field: the rooms the id lists were read with (read_environment), which count their ids.
  std::vector<wire::Room> id_rooms;
  // The ids the list of field `number` has in the message, of which `ids` were kept.
  std::uint64_t ids_held(std::uint32_t number, const std::vector<std::uint32_t>& ids) const;
};

// The message as read.
struct SerEnvironment : EnvironmentLists {
  std::vector<std::string> inverted_binary_names;
  std::uint64_t variables_len = 0;    // not read: the tables are sized by the lists themselves
  std::vector<std::uint32_t> ghosts;  // not read

  using Layout = EnvironmentFields<SerEnvironment>;

  void clear() { *this = SerEnvironment{}; }

  // A new environment with a fresh id, in ascending id order. Decoding for bytes that are not a
  // well-formed message, for an id or a name that occurs twice, and for more unused ids below the
  // next one than `ghosts` lists (when more than 2^20).
  static tessaro_core::Environment decode_from_bytes(std::span<const std::uint8_t> bytes);
  // Every variable keeps its id; an InvertedBinary variable "~x" is linked to the Binary
  // variable "x" when there is one. The next variable id is the highest id plus one.
  tessaro_core::Environment extract() const;
};

// The message written straight from an environment, whose variables it walks in their order
// (ascending ids, for an environment built by insertions or read from a message) for each list.
// The caller holds the environment's read lock.
class SerEnvironmentWriter {
 public:
  // What one walk over the variables of one type hands out.
  enum class List { Ids, Names, HasLower, HasUpper, Lower, Upper };
  template <List L>
  struct Walk {
    const tessaro_core::Environment* env;
    tessaro_types::Vtype vtype;
    template <class Put>
    void operator()(Put&& put) const;
  };
  // Every id below the highest one that no variable holds.
  struct Ghosts {
    const tessaro_core::Environment* env;
    template <class Put>
    void operator()(Put&& put) const;
  };

  using Ids = wire::Computed<std::uint32_t, Walk<List::Ids>>;
  using Names = wire::Computed<std::string_view, Walk<List::Names>>;
  template <List L>
  using Flags = wire::Computed<bool, Walk<L>>;
  template <List L>
  using Values = wire::Computed<double, Walk<L>>;

  explicit SerEnvironmentWriter(const tessaro_core::Environment& env);

  std::uint32_t varcount() const { return static_cast<std::uint32_t>(env_.num_variables()); }
  Ids binary() const { return {{&env_, tessaro_types::Vtype::Binary}}; }
  Ids inverted_binary() const { return {{&env_, tessaro_types::Vtype::InvertedBinary}}; }
  Ids spin() const { return {{&env_, tessaro_types::Vtype::Spin}}; }
  Ids integer() const { return {{&env_, tessaro_types::Vtype::Integer}}; }
  Ids real() const { return {{&env_, tessaro_types::Vtype::Real}}; }
  Names binary_names() const { return {{&env_, tessaro_types::Vtype::Binary}}; }
  Names inverted_binary_names() const { return {{&env_, tessaro_types::Vtype::InvertedBinary}}; }
  Names spin_names() const { return {{&env_, tessaro_types::Vtype::Spin}}; }
  Names integer_names() const { return {{&env_, tessaro_types::Vtype::Integer}}; }
  Names real_names() const { return {{&env_, tessaro_types::Vtype::Real}}; }
  Flags<List::HasLower> integer_bounds_has_lower() const { return {{&env_, tessaro_types::Vtype::Integer}}; }
  Flags<List::HasUpper> integer_bounds_has_upper() const { return {{&env_, tessaro_types::Vtype::Integer}}; }
  Values<List::Lower> integer_bounds_lower() const { return {{&env_, tessaro_types::Vtype::Integer}}; }
  Values<List::Upper> integer_bounds_upper() const { return {{&env_, tessaro_types::Vtype::Integer}}; }
  Flags<List::HasLower> real_bounds_has_lower() const { return {{&env_, tessaro_types::Vtype::Real}}; }
  Flags<List::HasUpper> real_bounds_has_upper() const { return {{&env_, tessaro_types::Vtype::Real}}; }
  Values<List::Lower> real_bounds_lower() const { return {{&env_, tessaro_types::Vtype::Real}}; }
  Values<List::Upper> real_bounds_upper() const { return {{&env_, tessaro_types::Vtype::Real}}; }
  // The highest id plus one; 1 without variables.
  std::uint64_t variables_len() const { return variables_len_; }
  wire::Computed<std::uint32_t, Ghosts> ghosts() const { return {{&env_}}; }

  using Layout = EnvironmentFields<SerEnvironmentWriter>;

 private:
  const tessaro_core::Environment& env_;
  std::uint64_t variables_len_;
};

// The message's encoding, in one buffer of its exact length.
Bytes encode_environment_message(const tessaro_core::Environment& env);

template <SerEnvironmentWriter::List L>
template <class Put>
void SerEnvironmentWriter::Walk<L>::operator()(Put&& put) const {
  for (const auto& [id, variable] : env->vars()) {
    if (variable.vtype != vtype) continue;
    if constexpr (L == List::Ids) {
      put(id);
    } else if constexpr (L == List::Names) {
      put(variable.name.view());
    } else {
      const tessaro_types::Bound& side =
          L == List::HasLower || L == List::Lower ? variable.bounds.lower : variable.bounds.upper;
      if constexpr (L == List::HasLower || L == List::HasUpper) {
        put(side.is_bounded());
      } else if (side.is_bounded()) {
        put(side.value());
      }
    }
  }
}

template <class Put>
void SerEnvironmentWriter::Ghosts::operator()(Put&& put) const {
  std::uint64_t next = 0;  // the lowest id above the variable handled last
  for (const auto& entry : env->vars()) {
    for (std::uint64_t id = next; id < entry.first; ++id) put(static_cast<std::uint32_t>(id));
    next = std::uint64_t{entry.first} + 1;
  }
}

}  // namespace tessaro_serializer::versions::v0
