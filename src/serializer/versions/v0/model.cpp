/*
 * Turns a model into its message and back. Reading parses the outer message, then decodes the
 * environment and builds the objective and constraints on it. Writing goes through SerModelWriter,
 * which checks that the expressions share the model's environment before wire::encode runs.
 */
#include "serializer/versions/v0/model.hpp"

#include "error/error.hpp"
#include "serializer/encode.hpp"
#include "serializer/utils.hpp"

namespace tessaro_serializer::versions::v0 {

using tessaro_core::ArcEnv;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_types::Sense;

namespace {

// Our writer never writes an id its environment lacks; read, one would size the dense arrays of
// hashing and evaluation.
void check_ids(const Expression& expression) {
  if (const auto id = expression.first_missing_id()) {
    throw_message_refused("SerModel", "variable id " + std::to_string(*id) + " is not in the model's environment");
  }
}

// Returns its argument so that the check can sit in the initialiser list, ahead of the writer
// built from the expression.
const Expression& on_env(const Expression& expression, const ArcEnv& env) {
  if (!expression.env().same(env)) throw tessaro_error::TessaroError(tessaro_error::ErrorKind::DifferentEnvironments);
  return expression;
}

const tessaro_core::ConstraintCollection& on_env(const tessaro_core::ConstraintCollection& collection,
                                                 const ArcEnv& env) {
  for (const auto& entry : collection) on_env(entry.second.lhs(), env);
  return collection;
}

}  // namespace

Model SerModel::decode_from_bytes(std::span<const std::uint8_t> bytes) { return parse_message<SerModel>(bytes).extract(); }

Model SerModel::extract() const {
  const Sense read_sense = sense_from_text(sense);
  // Decoded before both expression fields, whose readers attach their variables to this
  // environment.
  ArcEnv env(SerEnvironment::decode_from_bytes(environment));
  Model model(name, read_sense, env);
  Expression read_objective = SerExpression::decode_from_bytes(objective, env);
  // Must precede the move below, which gives the expression away.
  check_ids(read_objective);
  model.set_objective(std::move(read_objective));
  model.constraints() = parse_message<SerConstraintCollection>(constraints).extract(env, check_ids);
  return model;
}

SerModelWriter::SerModelWriter(const Model& model, const tessaro_core::Environment& env)
    : model_(model),
      objective_(on_env(model.objective(), model.environment())),
      constraints_(on_env(model.constraints(), model.environment())),
      environment_(env) {}

Bytes encode_model_message(const Model& model) {
  // Held until encoding returns, so the checks and the bytes written see one state of the
  // environment.
  const auto env = model.environment().read();
  return wire::encode(SerModelWriter(model, *env));
}

}  // namespace tessaro_serializer::versions::v0
