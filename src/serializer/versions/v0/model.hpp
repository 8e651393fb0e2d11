// The model message, its only layout: the objective, the constraints and the environment as the
// encodings of their own messages, and the name and the sense as texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/model.hpp"
#include "serializer/versions/v0/constraint.hpp"
#include "serializer/versions/v0/environment.hpp"
#include "serializer/versions/v0/expression.hpp"
#include "serializer/wire/message.hpp"

namespace tessaro_serializer::versions::v0 {

// The field list of both sides, in field-number order, which is also the debug text's.
template <class M>
using ModelFields =
    wire::message<"SerModel", wire::field<1, "objective", &M::objective, wire::encoded>,
                  wire::field<2, "constraints", &M::constraints, wire::encoded>,
                  wire::field<3, "environment", &M::environment, wire::encoded>, wire::field<4, "name", &M::name>,
                  wire::field<5, "sense", &M::sense>>;

// The message as read; the inner messages are views into the bytes read.
struct SerModel {
  wire::View objective;
  wire::View constraints;
  wire::View environment;
  std::string name;
  std::string sense;

  using Layout = ModelFields<SerModel>;

  void clear() { *this = SerModel{}; }

  // A new model on a new environment, with the name as read ("" when absent). Decoding for bytes
  // that are not a well-formed message, for a sense other than "Minimize", "Min", "Maximize" or
  // "Max" (checked before anything else), for an objective or a left-hand side over an id the
  // environment read does not hold; the inner readers' errors as they are.
  static tessaro_core::Model decode_from_bytes(std::span<const std::uint8_t> bytes);
  tessaro_core::Model extract() const;
};

// The message written straight from a model. DifferentEnvironments for an objective or a
// left-hand side on another environment than the model's, VariableNotExisting for one over a
// removed variable, both before anything is written. The caller holds the model's read lock and
// the environment's, of which `env` is the content.
class SerModelWriter {
 public:
  SerModelWriter(const tessaro_core::Model& model, const tessaro_core::Environment& env);

  const SerExpressionWriter& objective() const { return objective_; }
  const SerConstraintCollectionWriter& constraints() const { return constraints_; }
  const SerEnvironmentWriter& environment() const { return environment_; }
  std::string_view name() const { return model_.name(); }
  std::string_view sense() const { return tessaro_types::to_string(model_.sense()); }

  using Layout = ModelFields<SerModelWriter>;

 private:
  const tessaro_core::Model& model_;
  SerExpressionWriter objective_;
  SerConstraintCollectionWriter constraints_;
  SerEnvironmentWriter environment_;
};

// The message's encoding, in one buffer of its exact length; the environment is read under one
// read lock.
Bytes encode_model_message(const tessaro_core::Model& model);

}  // namespace tessaro_serializer::versions::v0
