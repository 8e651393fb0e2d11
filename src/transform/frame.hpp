// The frame of the built-in passes: one generic rule that makes a typed built-in pass usable by the
// pass manager, the record and the backward registry. A built-in pass is an ordinary value that
// implements the typed interfaces of transpiler/pass.hpp; the frame gives it
//
//   - its erased form: ErasedTransformation<P> (run = forward, then tagging; "⚙️ {name}"),
//     ErasedAnalysis<P> (run = the analysis, its result stored under a copy of its key;
//     "🔎 {name}") or ErasedControlFlow<P> (run and display the pass's own); `as_any` of each is
//     the pass object itself;
//   - its step: into_step(pass) moves the pass behind a new shared handle (copies of the step
//     share it);
//   - for a transformation, the tagging of its artifact (erase_artifact), the untagging with its
//     check (unerase_artifact) and its backward callback (backward_callback), which the start-up
//     registration (transform/register.hpp) stores under the pass identifier.
//
// A built-in pass states its row, everything the frame needs to know of it, in its base clause:
//
//   class ChangeSensePass : public BuiltinTransformation<"tessaro::change-sense", "change-sense"> {
//   class LeToEqConstraintsPass : public BuiltinTransformation<"tessaro::le-to-eq-constraints",
//       "le-to-eq-constraints", "tessaro::equality-constraints-to-quadratic-penalty"> {
//   class MaxBiasAnalysis : public BuiltinAnalysis<"max-bias", "tessaro::max-bias"> {
//
// (identifier, name, and the artifact tag when it is not the identifier; for an analysis, name and
// key). To add a transformation:
//
//   1. its folder transform/transformation/<module>/ with `pass` and, when its artifact holds data,
//      `artifact` and `ser_artifact`;
//   2. the pass class derives from BuiltinTransformation<...> as above; it declares
//      `artifact_type`, `forward(Model&, const PassContext&) const`, and when its requirement or
//      invalidation list is not empty, a field holding it and `requires_()` or `invalidates()`
//      returning it (the base's lists are empty);
//   3. an artifact with data is a `MessageArtifact` of its fields and its message (below), which
//      gives it `serialize`, `deserialize` and `decode(const Versioned&)`, and the pass has a
//      static `backward(const artifact_type&, Solution)` (one that ends by folding equal rows also
//      offers the same without the fold as `backward_unfolded`, so that a record's backward folds
//      once after a run of built-in steps); a pass whose artifact carries nothing
//      uses `artifact_type = EmptyArtifact` and has no backward (its callback checks the tag and
//      returns the solution unchanged);
//   4. its type joins the list in transform/transformations.hpp, at the place of its identifier
//      (the list is checked to be in ascending order), which registers its backward callback.
//
// and in the Python binding (src/python/transform/), which follows the same list:
//
//   5. in transform.hpp, the class of its artifacts and the class of the pass, which names it as
//      `Artifact`, and `frame::ClassOf` of the pass naming the pass's class (a transformation of
//      the list without one does not compile);
//   6. its members in builtin/transformation/<module>.cpp: the constructor and getters, one
//      `TransformationMembers<D>` and one `ArtifactMembers<D::Artifact, getters...>`;
//   7. both classes in the module's list, src/python/classes.hpp, at their place in the module's
//      order (checked against the library's list when it compiles).
//
// The pass union's class checks, the objects made back from steps and `restore()`'s attempts are
// made from the list, in its order.
//
// An analysis declares `result_type` and `run(const Model&, const PassContext&) const`.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/solution/solution.hpp"
#include "serializer/compress.hpp"
#include "serializer/encode.hpp"
#include "serializer/versionize.hpp"
#include "serializer/wire/message.hpp"
#include "transpiler/erased.hpp"
#include "transpiler/error.hpp"
#include "transpiler/pass.hpp"
#include "transpiler/registry.hpp"
#include "transpiler/step.hpp"

namespace tessaro_transform {

namespace wire = tessaro_serializer::wire;
using tessaro_core::Model;
using tessaro_core::solution::Solution;
using tessaro_serializer::Bytes;
using tessaro_transpiler::AnalysisManager;
using tessaro_transpiler::AnyRef;
using tessaro_transpiler::ErasedArtifact;
using tessaro_transpiler::PassContext;
using tessaro_transpiler::PipelineStep;
using tessaro_transpiler::StepKind;

// The identity of a built-in transformation: identifier, name and the tag of its erased artifacts
// (the identifier unless stated). Its requirement and invalidation lists are empty; a pass whose
// lists are not hides these with its own.
template <wire::FixedString Id, wire::FixedString Name, wire::FixedString Tag = Id>
class BuiltinTransformation {
 public:
  static constexpr std::string_view kId = Id.view();
  static constexpr std::string_view kName = Name.view();
  static constexpr std::string_view kTag = Tag.view();

  std::string_view id() const noexcept { return kId; }
  std::string_view name() const noexcept { return kName; }
  std::span<const std::string> requires_() const noexcept { return {}; }
  std::span<const std::string> invalidates() const noexcept { return {}; }
};

// The identity of a built-in analysis: name and the key its result is stored under; it requires
// nothing.
template <wire::FixedString Name, wire::FixedString Key>
class BuiltinAnalysis {
 public:
  static constexpr std::string_view kName = Name.view();
  static constexpr std::string_view kKey = Key.view();

  std::string_view name() const noexcept { return kName; }
  std::string_view key() const noexcept { return kKey; }
  std::span<const std::string> requires_() const noexcept { return {}; }
};

// The artifact of a transformation that records nothing: erased, it is the tag and zero bytes.
struct EmptyArtifact {
  Bytes serialize() const { return {}; }
  static EmptyArtifact deserialize(std::span<const std::uint8_t>) { return {}; }
};

// Whether the pass's artifacts carry data (serialised into the container) or nothing.
template <class P>
inline constexpr bool kHasArtifactData = !std::same_as<typename P::artifact_type, EmptyArtifact>;

// An artifact with data is also read from a container, and its pass maps solutions back.
template <class P>
concept BuiltinTransformationPass =
    tessaro_transpiler::TransformationPass<P> &&
    requires {
      { P::kId } -> std::convertible_to<std::string_view>;
      { P::kTag } -> std::convertible_to<std::string_view>;
    } &&
    (!kHasArtifactData<P> ||
     (tessaro_serializer::Decodable<typename P::artifact_type> && tessaro_transpiler::Reversible<P>));

template <class P>
concept BuiltinAnalysisPass = tessaro_transpiler::AnalysisPass<P>;

// ---- the byte form of artifacts with data ----

// The bytes of an artifact's message: one zstd frame at level 3 in the compression envelope, in
// the version envelope with version 0 (no version field). Compression when the compressor fails.
template <wire::MessageType M>
Bytes artifact_to_bytes(const M& message) {
  return tessaro_serializer::container_bytes(0, message, true, 3);
}

// The container of artifact bytes with its payload decompressed (bytes that are no container are
// the payload itself); Compression with the decompressor's message when the payload does not
// decompress. The version is left to the caller, which reads one layout whatever it is.
tessaro_serializer::Versioned artifact_container(std::span<const std::uint8_t> bytes);

// An artifact with data, held in `Data` (the artifact is one, and is initialised as one) and
// written as the wire message `Message`, which makes itself with `static Message create(const
// Artifact&)` and reads an artifact with `static Artifact decode_from_bytes(std::span<const
// std::uint8_t>)`:
//
//   struct ChangeSenseData { bool did_change = false; };
//   struct SerChangeSenseArtifact;
//   using ChangeSensePassArtifact = MessageArtifact<ChangeSenseData, SerChangeSenseArtifact>;
//
// Its byte form is the message in the artifact container. The message's header completes it for
// the code that serialises or reads it (the pass's header includes it).
template <class Data, class Message>
struct MessageArtifact : Data {
  // Compression when the compressor fails.
  Bytes serialize() const { return artifact_to_bytes(Message::create(*this)); }
  // Compression for a payload that does not decompress, Decoding for a malformed message.
  static MessageArtifact deserialize(std::span<const std::uint8_t> bytes) { return decode(artifact_container(bytes)); }
  // The message in a read container's data, whatever its version.
  static MessageArtifact decode(const tessaro_serializer::Versioned& container) {
    return Message::decode_from_bytes(container.data);
  }
};

// ---- tagging ----

// The erased artifact of a run of P: the serialised artifact under the row's tag, or for an
// artifact without data the pass identifier and no bytes. Fails only when serialising fails.
template <BuiltinTransformationPass P>
ErasedArtifact erase_artifact(const typename P::artifact_type& artifact) {
  if constexpr (kHasArtifactData<P>) {
    Bytes data = artifact.serialize();
    return {std::string(P::kTag), std::move(data)};
  } else {
    return {std::string(P::kId), {}};
  }
}

// Compilation "artifact type mismatch: expected '{tag}', found '{found}'" unless `found` is the
// tag byte for byte.
void check_artifact_tag(std::string_view tag, const std::string& found);

// The artifact of P in `artifact`, after its tag is checked; an artifact without data is not read.
template <BuiltinTransformationPass P>
typename P::artifact_type unerase_artifact(const ErasedArtifact& artifact) {
  check_artifact_tag(P::kTag, artifact.type_tag);
  if constexpr (kHasArtifactData<P>) {
    return P::artifact_type::deserialize(artifact.data);
  } else {
    return {};
  }
}

// The backward function registered under P's identifier: untag, then P's backward, or the
// solution unchanged for a pass whose artifact carries nothing.
template <BuiltinTransformationPass P>
Solution backward_callback(const ErasedArtifact& artifact, Solution solution) {
  if constexpr (kHasArtifactData<P>) {
    return P::backward(unerase_artifact<P>(artifact), std::move(solution));
  } else {
    unerase_artifact<P>(artifact);
    return solution;
  }
}

// A pass whose backward ends by folding equal rows offers the mapping before the fold as
// `backward_unfolded`.
template <class P>
concept FoldsAfterBackward = requires(const typename P::artifact_type& artifact, Solution solution) {
  { P::backward_unfolded(artifact, std::move(solution)) } -> std::same_as<Solution>;
};

// The row form of the callback (every built-in backward maps rows one to one): the same, with the
// fold at the end left to the caller through `fold`.
template <BuiltinTransformationPass P>
Solution backward_rows_callback(const ErasedArtifact& artifact, Solution solution, bool& fold) {
  if constexpr (FoldsAfterBackward<P>) {
    solution = P::backward_unfolded(unerase_artifact<P>(artifact), std::move(solution));
    fold = true;
    return solution;
  } else {
    return backward_callback<P>(artifact, std::move(solution));
  }
}

// ---- the erased forms ----

template <BuiltinTransformationPass P>
class ErasedTransformation final : public tessaro_transpiler::ErasedTransformPass {
 public:
  explicit ErasedTransformation(P pass) noexcept(std::is_nothrow_move_constructible_v<P>) : pass_(std::move(pass)) {}

  const P& pass() const noexcept { return pass_; }

  std::string_view id() const override { return pass_.id(); }
  std::string_view name() const override { return pass_.name(); }
  std::span<const std::string> requires_() const override { return pass_.requires_(); }
  std::span<const std::string> invalidates() const override { return pass_.invalidates(); }
  ErasedArtifact run(Model& model, const PassContext& context) const override {
    return erase_artifact<P>(pass_.forward(model, context));
  }
  std::string display() const override { return tessaro_transpiler::pass_display(StepKind::Transform, pass_.name()); }
  AnyRef as_any() const override { return AnyRef(pass_); }

 private:
  P pass_;
};

template <BuiltinAnalysisPass P>
class ErasedAnalysis final : public tessaro_transpiler::ErasedAnalysisPass {
 public:
  explicit ErasedAnalysis(P pass) noexcept(std::is_nothrow_move_constructible_v<P>) : pass_(std::move(pass)) {}

  const P& pass() const noexcept { return pass_; }

  std::string_view name() const override { return pass_.name(); }
  std::string_view key() const override { return pass_.key(); }
  std::span<const std::string> requires_() const override { return pass_.requires_(); }
  // On failure nothing is stored.
  void run(const Model& model, const PassContext& context, AnalysisManager& cache) const override {
    typename P::result_type result = pass_.run(model, context);
    cache.insert(std::string(pass_.key()), std::move(result));
  }
  std::string display() const override { return tessaro_transpiler::pass_display(StepKind::Analysis, pass_.name()); }
  AnyRef as_any() const override { return AnyRef(pass_); }

 private:
  P pass_;
};

// The erased form of a control-flow pass: every operation is the pass's own; `as_any` is the pass.
template <tessaro_transpiler::ControlFlowPass P>
class ErasedControlFlow final : public tessaro_transpiler::ErasedControlFlowPass {
 public:
  explicit ErasedControlFlow(P pass) noexcept(std::is_nothrow_move_constructible_v<P>) : pass_(std::move(pass)) {}

  const P& pass() const noexcept { return pass_; }

  std::string_view name() const override { return pass_.name(); }
  std::span<const std::string> requires_() const override { return pass_.requires_(); }
  std::span<const std::string> provides() const override { return pass_.provides(); }
  std::span<const std::string> invalidates() const override { return pass_.invalidates(); }
  tessaro_transpiler::ControlFlowBranch run(const Model& model, const PassContext& context) const override {
    return pass_.run(model, context);
  }
  std::string display() const override { return pass_.display(); }
  AnyRef as_any() const override { return AnyRef(pass_); }
  const tessaro_transpiler::ComposedDisplay* composed_display() const override {
    if constexpr (std::is_base_of_v<tessaro_transpiler::ComposedDisplay, P>) {
      return &pass_;
    } else {
      return nullptr;
    }
  }

 private:
  P pass_;
};

// ---- steps ----

template <BuiltinTransformationPass P>
PipelineStep into_step(P pass) {
  return PipelineStep(std::shared_ptr<const tessaro_transpiler::ErasedTransformPass>(
      std::make_shared<const ErasedTransformation<P>>(std::move(pass))));
}

template <BuiltinAnalysisPass P>
PipelineStep into_step(P pass) {
  return PipelineStep(std::shared_ptr<const tessaro_transpiler::ErasedAnalysisPass>(
      std::make_shared<const ErasedAnalysis<P>>(std::move(pass))));
}

template <tessaro_transpiler::ControlFlowPass P>
PipelineStep into_step(P pass) {
  return PipelineStep(std::shared_ptr<const tessaro_transpiler::ErasedControlFlowPass>(
      std::make_shared<const ErasedControlFlow<P>>(std::move(pass))));
}

// ---- registration ----

// Built-in transformations in ascending order of their identifiers, the order in which their
// backward callbacks are registered.
template <BuiltinTransformationPass... P>
struct TransformationList {
  static_assert(
      [] {
        const std::array<std::string_view, sizeof...(P)> ids{P::kId...};
        return std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()) == ids.end();
      }(),
      "the transformations are listed in ascending order of their identifiers, each once");

  // Stores each backward callback under its pass identifier, in list order.
  static void register_backward() {
    (tessaro_transpiler::register_backward_fn(std::string(P::kId), &backward_callback<P>, &backward_rows_callback<P>),
     ...);
  }
};

}  // namespace tessaro_transform
