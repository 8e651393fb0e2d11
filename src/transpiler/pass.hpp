// The typed pass interfaces: what a concrete pass of each kind implements. Every kind offers the
// identity its erased form reports (identifier, name, keys: values fixed when the pass is made,
// so that the erased accessors hand out views of them) and its typed operation, which reports
// failure by throwing a TessaroError.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/model.hpp"
#include "core/solution/solution.hpp"
#include "serializer/wire/wire.hpp"
#include "transpiler/analysis.hpp"
#include "transpiler/step.hpp"

namespace tessaro_transpiler {

// A list of analysis keys, as the erased accessors report them.
template <class L>
concept KeyList = std::convertible_to<L, std::span<const std::string>>;

// An artifact turns into bytes and back.
template <class A>
concept Artifact = requires(const A& artifact, std::span<const std::uint8_t> bytes) {
  { artifact.serialize() } -> std::same_as<tessaro_serializer::wire::Bytes>;
  { A::deserialize(bytes) } -> std::same_as<A>;
};

// Changes the model in place and returns its artifact.
template <class P>
concept TransformationPass = Artifact<typename P::artifact_type> &&
                             requires(const P& pass, tessaro_core::Model& model, const PassContext& context) {
                               { pass.id() } -> std::convertible_to<std::string_view>;
                               { pass.name() } -> std::convertible_to<std::string_view>;
                               { pass.requires_() } -> KeyList;
                               { pass.invalidates() } -> KeyList;
                               { pass.forward(model, context) } -> std::same_as<typename P::artifact_type>;
                             };

// Maps a solution of the transformed model back through the artifact of an earlier forward; no
// pass object is needed, so a record replays from its bytes alone.
template <class P>
concept Reversible = requires(const typename P::artifact_type& artifact, tessaro_core::solution::Solution solution) {
  { P::backward(artifact, std::move(solution)) } -> std::same_as<tessaro_core::solution::Solution>;
};

// Reads the model and returns a result of its own type, stored under its key.
template <class P>
concept AnalysisPass = requires(const P& pass, const tessaro_core::Model& model, const PassContext& context) {
  typename P::result_type;
  { pass.name() } -> std::convertible_to<std::string_view>;
  { pass.key() } -> std::convertible_to<std::string_view>;
  { pass.requires_() } -> KeyList;
  { pass.run(model, context) } -> std::same_as<typename P::result_type>;
};

// Reads a list of steps (no model) and returns a result, stored under its key.
template <class P>
concept MetaAnalysisPass = requires(const P& pass, std::span<const PipelineStep> steps) {
  typename P::result_type;
  { pass.name() } -> std::convertible_to<std::string_view>;
  { pass.key() } -> std::convertible_to<std::string_view>;
  { pass.run(steps) } -> std::same_as<typename P::result_type>;
};

// Reads the model and chooses the branch that runs next.
template <class P>
concept ControlFlowPass = requires(const P& pass, const tessaro_core::Model& model, const PassContext& context) {
  { pass.name() } -> std::convertible_to<std::string_view>;
  { pass.requires_() } -> KeyList;
  { pass.provides() } -> KeyList;
  { pass.invalidates() } -> KeyList;
  { pass.run(model, context) } -> std::same_as<ControlFlowBranch>;
  { pass.display() } -> std::same_as<std::string>;
};

// Changes the model like a transformation and also returns a result, stored under its one key.
template <class P>
concept CompositePass =
    Artifact<typename P::artifact_type> &&
    requires(const P& pass, tessaro_core::Model& model, const PassContext& context) {
      typename P::result_type;
      { pass.id() } -> std::convertible_to<std::string_view>;
      { pass.name() } -> std::convertible_to<std::string_view>;
      { pass.requires_() } -> KeyList;
      { pass.provides() } -> std::convertible_to<std::string_view>;
      { pass.invalidates() } -> KeyList;
      {
        pass.forward(model, context)
      } -> std::same_as<std::pair<typename P::artifact_type, typename P::result_type>>;
    };

}  // namespace tessaro_transpiler
