// AnyRef: a pass object as a dynamically typed reference.
#pragma once

#include <typeinfo>

namespace tessaro_transpiler {

// What `as_any` of an erased pass gives: the concrete object behind the interface together with
// its type, so that a holder of a step can ask for a given pass type and get the object back,
// whichever component defines the type. The reference is valid while the pass lives.
class AnyRef {
 public:
  template <class T>
  explicit AnyRef(const T& object) noexcept : object_(&object), type_(&typeid(T)) {}

  const std::type_info& type() const noexcept { return *type_; }

  template <class T>
  bool is() const noexcept {
    return *type_ == typeid(T);
  }

  // The object when it is exactly a T, null otherwise.
  template <class T>
  const T* downcast() const noexcept {
    return is<T>() ? static_cast<const T*>(object_) : nullptr;
  }

 private:
  const void* object_;
  const std::type_info* type_;
};

}  // namespace tessaro_transpiler
