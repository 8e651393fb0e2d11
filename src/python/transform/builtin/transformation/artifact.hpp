// The members every artifact class of the built-in transformations has: `serialize()`, the
// library artifact's own bytes (empty for the three artifacts without data), and the class method
// `deserialize(buf)`, a new object of the class read from a `bytes` object (any bytes for an
// artifact without data). A class's source file declares one `ArtifactMembers<D, getters...>`.
//
// The members run unguarded, but for the library's read in `deserialize`: a version envelope
// above 1 is the container's fault, and it is raised as `PyInternalPanicError` "internal panic:
// unkown version", as every decoder of the module raises it, rather than as the binding's fault
// exception, which `except Exception` would not catch for mere foreign bytes. No object is made.
#pragma once

#include <utility>

#include "python/args/ser.hpp"
#include "python/frame/bind.hpp"
#include "python/transform/transform.hpp"
#include "unwind/panic.hpp"

namespace tessaro_python::transform {

template <class D>
struct ArtifactBytes {
  using Content = typename D::Content;

  static frame::PyRef serialize(const Content& artifact) { return args::to_bytes_object(artifact.serialize()); }

  static PyObject* deserialize(PyObject*, args::BytesView::Payload buf) {
    Content artifact = tessaro_unwind::catch_internal_panic([&] { return Content::deserialize(buf); });
    return frame::Class<D>::create(std::move(artifact));
  }
};

template <class D, class... Getters>
using ArtifactMembers =
    frame::Block<D, Getters..., frame::Method<"serialize($self)", &ArtifactBytes<D>::serialize>,
                 frame::Method<"deserialize($cls, buf)", &ArtifactBytes<D>::deserialize, args::BytesView>>;

}  // namespace tessaro_python::transform
