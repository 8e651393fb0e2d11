/*
 * Builds, copies and prints errors from one table of kinds. A constructor stores the payload and
 * checks it against the kind's row; the same row later supplies the pieces of the plain message
 * and decides the shape of the debug form. A WithCause error nests another error, so both printers
 * recurse into it. Captured Python exceptions are counted and described through hooks read from
 * one atomic pointer, which may still be null.
 */
#include "error/error.hpp"

#include <array>
#include <atomic>
#include <cstring>
#include <new>

#include "error/debug_quote.hpp"
#include "error/fault.hpp"

namespace tessaro_error {
namespace {

struct KindInfo {
  std::string_view name;
  Payload payload;
  std::string_view before;  // the template's text before the first payload text
  std::string_view middle;  // between the two payload texts of a NameText kind
  std::string_view after;   // after the last payload text
};

// The rows come from the same macro list as the enumerators, so a kind's number is its row's
// index; `info` depends on this.
constexpr std::array<KindInfo, kNumErrorKinds> kKinds{{
#define TESSARO_ERROR_KIND_INFO(kind, payload, before, middle, after, cls) \
  {#kind, Payload::payload, before, middle, after},
    TESSARO_ERROR_KINDS(TESSARO_ERROR_KIND_INFO)
#undef TESSARO_ERROR_KIND_INFO
}};

const KindInfo& info(ErrorKind kind) noexcept { return kKinds[static_cast<std::size_t>(kind)]; }

std::atomic<const PyErrHooks*> g_hooks{nullptr};

// A mismatch raises a Fault rather than a TessaroError: Internal built without a text ends here,
// since its row asks for Text.
void check_payload(ErrorKind kind, Payload given) {
  if (info(kind).payload != given) {
    raise_fault("error kind " + std::string(info(kind).name) + " built with the wrong payload");
  }
}

}  // namespace

std::string_view kind_name(ErrorKind kind) noexcept { return info(kind).name; }
Payload kind_payload(ErrorKind kind) noexcept { return info(kind).payload; }

void install_py_err_hooks(const PyErrHooks& hooks) noexcept {
  // The static copy outlives the caller's struct; the release store makes its filled fields
  // visible to the acquire loads in PyErrW.
  static PyErrHooks installed;
  installed = hooks;
  g_hooks.store(&installed, std::memory_order_release);
}

PyErrW::PyErrW(const PyErrW& other) noexcept : object_(other.object_) {
  const PyErrHooks* hooks = g_hooks.load(std::memory_order_acquire);
  if (object_ != nullptr && hooks != nullptr) hooks->take_reference(object_);
}

PyErrW::~PyErrW() {
  const PyErrHooks* hooks = g_hooks.load(std::memory_order_acquire);
  // A moved-from or released handle holds null, so its reference is not given back twice.
  if (object_ != nullptr && hooks != nullptr) hooks->release_reference(object_);
}

void PyErrW::append_debug(std::string& out) const {
  const PyErrHooks* hooks = g_hooks.load(std::memory_order_acquire);
  out += "PyErrW { err: ";
  if (object_ == nullptr) {
    out += "None";
  } else if (hooks == nullptr) {
    out += "<Python exception>";
  } else {
    out += hooks->debug_text(object_);
  }
  out += " }";
}

TessaroError::TessaroError(ErrorKind kind) : kind_(kind) { check_payload(kind, Payload::None); }

TessaroError::TessaroError(ErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {
  check_payload(kind, Payload::Text);
}

TessaroError::TessaroError(ErrorKind kind, std::string name, std::string text)
    : kind_(kind), name_(std::move(name)), text_(std::move(text)) {
  check_payload(kind, Payload::NameText);
}

// The public constructors check for None, Text or NameText and so refuse WithCause; this function
// sets `inner_`, which the printers dereference without a test.
TessaroError TessaroError::with_cause(TessaroError inner, PyErrW exception) {
  TessaroError error;
  error.kind_ = ErrorKind::WithCause;
  error.inner_ = std::make_unique<TessaroError>(std::move(inner));
  error.exception_ = std::move(exception);
  return error;
}

// The inner error is cloned with its whole chain, while the Python object is shared. `what_`
// starts empty and is rebuilt on demand.
TessaroError::TessaroError(const TessaroError& other)
    : std::exception(other),
      kind_(other.kind_),
      name_(other.name_),
      text_(other.text_),
      inner_(other.inner_ ? std::make_unique<TessaroError>(*other.inner_) : nullptr),
      exception_(other.exception_),
      note_(other.note_) {}

TessaroError& TessaroError::operator=(const TessaroError& other) {
  // The copy is made before anything is changed, so if it throws, this error keeps its old state;
  // the move that follows cannot throw.
  if (this != &other) *this = TessaroError(other);
  return *this;
}

void TessaroError::add_note(std::string_view note) {
  if (note.empty()) return;
  if (!note_.empty()) note_ += '\n';
  note_ += note;
}

void TessaroError::append_plain(std::string& out) const {
  if (kind_ == ErrorKind::WithCause) {
    // The wrapper adds nothing to the message: only the innermost error's text appears.
    inner_->append_plain(out);
    return;
  }
  const KindInfo& k = info(kind_);
  out += k.before;
  // TransformationPass with name p and text t gives: error in Transformation pass 'p': t
  if (k.payload == Payload::NameText) {
    out += name_;
    out += k.middle;
  }
  out += text_;
  out += k.after;
}

std::string TessaroError::plain_text() const {
  std::string out;
  append_plain(out);
  return out;
}

void TessaroError::append_debug(std::string& out) const {
  const KindInfo& k = info(kind_);
  out += k.name;
  switch (k.payload) {
    case Payload::None:
      return;
    case Payload::Text:
      // VariableExists with text x gives VariableExists(ErrString("x")).
      out += "(ErrString(";
      append_debug_quoted(out, text_);
      out += "))";
      return;
    case Payload::NameText:
      out += '(';
      append_debug_quoted(out, name_);
      out += ", ErrString(";
      append_debug_quoted(out, text_);
      out += "))";
      return;
    case Payload::Cause:
      out += '(';
      inner_->append_debug(out);
      out += ", ";
      exception_.append_debug(out);
      out += ')';
      return;
  }
}

std::string TessaroError::debug_text() const {
  std::string out;
  append_debug(out);
  return out;
}

const char* TessaroError::what() const noexcept {
  try {
    // The message is kept in the object so that the returned pointer stays valid after this call.
    if (what_.empty()) what_ = plain_text();
  } catch (const std::bad_alloc&) {
    // A literal needs no allocation, which has just failed.
    return "tessaro error";
  }
  return what_.c_str();
}

TessaroError formatting_failed() {
  return TessaroError(ErrorKind::Formatter, "an error occurred when formatting an argument");
}

TessaroError variant_not_found() { return TessaroError(ErrorKind::Decoding, "Matching variant not found"); }

TessaroError protobuf_decode_failed(std::string message) {
  return TessaroError(ErrorKind::Decoding, std::move(message));
}

TessaroError uniform_range_invalid(bool non_finite) {
  return TessaroError(ErrorKind::RandomSampling,
                      non_finite ? "Non-finite range in uniform distribution"
                                 : "low > high (or equal if exclusive) in uniform distribution");
}

std::string os_error_text(int errnum) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not live in `buffer`.
  const char* description = strerror_r(errnum, buffer, sizeof buffer);
  // On Linux in the C locale, 2 gives: No such file or directory (os error 2)
  return std::string(description) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace tessaro_error
