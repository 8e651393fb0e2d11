// Copy on write over a shared pointer: the test that a holder is the value's only one, and the
// fence that goes with it, written once.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace tessaro_util {

// Whether `p` holds its value alone. Every other holder that let go did so with a release (the
// decrement of the count): the acquire fence orders what it read before a change that follows.
template <class T>
bool holds_alone(const std::shared_ptr<T>& p) noexcept {
  if (p.use_count() != 1) return false;
  std::atomic_thread_fence(std::memory_order_acquire);
  return true;
}

// The value of `p` (not null) to change: first a copy of its own, unless `p` holds it alone.
template <class T>
T& owned_value(std::shared_ptr<T>& p) {
  if (!holds_alone(p)) p = std::make_shared<T>(std::as_const(*p));
  return *p;
}

// A value shared by copies until one of them changes it: `write()` copies it first unless this
// holder is its only one.
template <class T>
class CowPtr {
 public:
  CowPtr() noexcept = default;
  template <class... Args>
  static CowPtr make(Args&&... args) {
    CowPtr made;
    made.p_ = std::make_shared<T>(std::forward<Args>(args)...);
    return made;
  }

  explicit operator bool() const noexcept { return p_ != nullptr; }
  const T& read() const noexcept { return *p_; }
  T& write() { return owned_value(p_); }
  bool sole_owner() const noexcept { return holds_alone(p_); }
  void reset() noexcept { p_.reset(); }

 private:
  std::shared_ptr<T> p_;
};

}  // namespace tessaro_util
