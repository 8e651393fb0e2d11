// `PyTransformationRecord` (its entries, `backward`, `find` and its bytes; guarded), the entry
// classes `PyPassEntry` and its six variants, and `PyErasedArtifact` (both unguarded). Records,
// entries and erased artifacts are values: every getter and search gives new objects of copies.
#include "python/transform/record.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "error/error.hpp"
#include "python/args/adapter.hpp"
#include "python/args/boolean.hpp"
#include "python/args/elementary.hpp"
#include "python/args/ser.hpp"
#include "python/classes.hpp"
#include "python/frame/frame.hpp"
#include "python/transform/transform.hpp"
#include "transform/frame.hpp"
#include "transpiler/record_message.hpp"
#include "types/excerpt.hpp"
#include "unwind/panic.hpp"

namespace tessaro_python::transform {
namespace {

using tessaro_transpiler::ErasedArtifact;
using tessaro_transpiler::PassEntry;
using tessaro_transpiler::TransformationRecord;

// A new object of the variant class of `entry`, holding a copy.
PyObject* entry_object(const PassEntry& entry) {
  return std::visit(
      [&](const auto& alternative) -> PyObject* {
        return frame::Class<EntryClass<std::decay_t<decltype(alternative)>>>::create(entry);
      },
      entry.value);
}

// ---- the record ----

sol::SolutionCell backward(const TransformationRecord& record, sol::SolutionCell solution) {
  return map_back(record, solution);
}

frame::PyRef entries(const TransformationRecord& record) {
  frame::PyRef list = frame::PyRef::steal(PyList_New(static_cast<Py_ssize_t>(record.entries.size())));
  if (!list) return list;
  for (std::size_t i = 0; i < record.entries.size(); ++i) {
    PyObject* entry = entry_object(record.entries[i]);
    if (entry == nullptr) return frame::PyRef();
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), entry);
  }
  return list;
}

PyObject* find(const TransformationRecord& record, std::string_view query, bool exact) {
  return entry_object(record.find(query, exact));
}

frame::PyRef encode(const TransformationRecord& record, args::Compress compress, args::Level level) {
  return args::encode_bytes(compress, level, [&](auto& output, std::optional<bool> c, std::optional<std::int32_t> l) {
    tessaro_transpiler::encode_transformation_record_into(output, record, c, l);
  });
}

TransformationRecord decode(PyObject*, args::BytesView::Payload data) {
  return tessaro_transpiler::decode_transformation_record(args::read_container(data));
}

const frame::Block<PyTransformationRecord, frame::Getter<"entries", &entries>,
                   frame::Method<"backward($self, solution)", &backward, args::Instance<sol::PySolution>>,
                   frame::Method<"encode($self, compress=True, level=3)", &encode, args::CompressArg, args::LevelArg>,
                   frame::Method<"decode($cls, data)", &decode, args::BytesView>,
                   frame::Method<"find($self, query, exact)", &find, args::StrView, args::Bool>>
    record_block;

// ---- the entries ----

// "{kind}Entry({pass name})", or the pipeline's name for an entry without a pass name.
std::string entry_text(const PassEntry& entry) {
  const std::string_view shown = std::visit(
      [](const auto& e) -> std::string_view {
        if constexpr (requires { e.pass_name; }) {
          return e.pass_name;
        } else {
          return e.name;
        }
      },
      entry.value);
  std::string text(tessaro_transpiler::pass_entry_kind(entry.kind()).name);
  text += "Entry(";
  text += shown;
  text += ')';
  return text;
}

template <class D>
PyObject* class_object() {
  return Py_NewRef(reinterpret_cast<PyObject*>(frame::Class<D>::type()));
}

// The variant classes as class attributes named by their kinds, in the kinds' order.
#define TESSARO_PASS_ENTRY_ATTRIBUTE(kind, ...) , frame::Attribute<#kind, &class_object<PyPassEntry_##kind>>
const frame::Block<PyPassEntry, frame::Slot<Py_tp_str, &entry_text> TESSARO_PASS_ENTRY_KINDS(
                                    TESSARO_PASS_ENTRY_ATTRIBUTE)>
    entry_block;
#undef TESSARO_PASS_ENTRY_ATTRIBUTE

// A field of the entry's own alternative, copied.
template <class Alternative, auto Field>
auto field(const PassEntry& entry) {
  return std::get<Alternative>(entry.value).*Field;
}

// `__match_args__`: the field names in constructor order.
template <frame::FixedString... Names>
PyObject* match_args() {
  return PyTuple_Pack(sizeof...(Names), frame::PyRef::steal(PyUnicode_FromString(Names.text)).get()...);
}

using T = PassEntry::Transform;
using A = PassEntry::Analysis;
using M = PassEntry::MetaAnalysis;
using P = PassEntry::Pipeline;
using C = PassEntry::ControlFlow;
using K = PassEntry::Composite;

template <class Alternative, class... Fields>
PassEntry new_entry(Fields... fields) {
  return PassEntry{Alternative{std::move(fields)...}};
}

using ArtifactArg = args::Instance<PyErasedArtifact>;
using RecordArg = args::Instance<PyTransformationRecord>;

// The two entries of a transformation, `Transform` and `Composite`, have the same fields.
PyObject* artifact_entry_fields() { return match_args<"pass_id", "pass_name", "artifact">(); }

template <class D, class E>
using ArtifactEntryMembers =
    frame::Block<D, frame::Constructor<&new_entry<E, std::string, std::string, ErasedArtifact>, args::Str, args::Str,
                                       ArtifactArg>,
                 frame::Getter<"pass_id", &field<E, &E::pass_id>>, frame::Getter<"pass_name", &field<E, &E::pass_name>>,
                 frame::Getter<"artifact", &field<E, &E::artifact>>,
                 frame::Attribute<"__match_args__", &artifact_entry_fields>>;

const ArtifactEntryMembers<PyPassEntry_Transform, T> transform_block;
const ArtifactEntryMembers<PyPassEntry_Composite, K> composite_block;
const frame::Block<PyPassEntry_Analysis, frame::Constructor<&new_entry<A, std::string>, args::Str>,
                   frame::Getter<"pass_name", &field<A, &A::pass_name>>,
                   frame::Attribute<"__match_args__", &match_args<"pass_name">>>
    analysis_block;
const frame::Block<PyPassEntry_MetaAnalysis, frame::Constructor<&new_entry<M, std::string>, args::Str>,
                   frame::Getter<"pass_name", &field<M, &M::pass_name>>,
                   frame::Attribute<"__match_args__", &match_args<"pass_name">>>
    meta_analysis_block;
const frame::Block<PyPassEntry_Pipeline,
                   frame::Constructor<&new_entry<P, std::string, TransformationRecord>, args::Str, RecordArg>,
                   frame::Getter<"name", &field<P, &P::name>>, frame::Getter<"record", &field<P, &P::record>>,
                   frame::Attribute<"__match_args__", &match_args<"name", "record">>>
    pipeline_block;
const frame::Block<PyPassEntry_ControlFlow,
                   frame::Constructor<&new_entry<C, std::string, std::string, TransformationRecord>, args::Str,
                                      args::Str, RecordArg>,
                   frame::Getter<"pass_name", &field<C, &C::pass_name>>, frame::Getter<"name", &field<C, &C::name>>,
                   frame::Getter<"record", &field<C, &C::record>>,
                   frame::Attribute<"__match_args__", &match_args<"pass_name", "name", "record">>>
    control_flow_block;
// ---- the erased artifact ----

std::string_view type_tag(const ErasedArtifact& artifact) { return artifact.type_tag; }

frame::PyRef data(const ErasedArtifact& artifact) { return args::to_bytes_object(artifact.data); }

// A new object of artifact class D holding what `Unerase` makes of the artifact when its tag
// accepts it, else null with no error set. A library error of the attempt (mismatch, undecodable
// data, a Python exception of an artifact class) is dropped; the fault of a version envelope above
// 1 is raised as the artifact classes' `deserialize` raises it.
template <class D, auto Unerase>
PyObject* try_restore(const ErasedArtifact& artifact) {
  try {
    return frame::Class<D>::create(tessaro_unwind::catch_internal_panic([&] { return Unerase(artifact); }));
  } catch (const tessaro_error::TessaroError&) {
    return nullptr;
  }
}

using Attempt = PyObject* (*)(const ErasedArtifact&);

// `restore()`'s attempts: the built-in transformations in the library's order, each making an
// object of its pass's artifact class (the less-equal-to-equality pass, whose artifacts carry the
// equality-to-penalty tag, is never reached), then the artifact of a Python transformation or
// composite pass.
template <class... D>
struct Attempts {
  static constexpr std::array<Attempt, sizeof...(D) + 1> value{
      &try_restore<typename D::Artifact, &tessaro_transform::unerase_artifact<typename D::Content>>...,
      &try_restore<PyTransformationPassAdapterArtifact, &unerase_adapter_artifact>};
};

PyObject* restore(const ErasedArtifact& artifact) {
  for (Attempt attempt : TransformationClasses<Attempts>::value) {
    if (PyObject* restored = attempt(artifact)) return restored;
    if (PyErr_Occurred()) return nullptr;
  }
  throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Internal,
                                    "failed to restore artifact for tag: " + tessaro_types::excerpt(artifact.type_tag));
}

const frame::Block<PyErasedArtifact, frame::Getter<"type_tag", &type_tag>, frame::Getter<"data", &data>,
                   frame::Method<"restore($self)", &restore>>
    erased_block;

}  // namespace
}  // namespace tessaro_python::transform
