// The undo of a change that an operation makes before it can fail, so that an operation that fails
// leaves its operands as they were.
#pragma once

#include <utility>

namespace tessaro_util {

// Runs `undo` when the scope is left before `keep()`: by an exception that unwinds it (the
// system's own, or the forced unwind that ends a thread). A destructor and no handler, so that an
// exception that no handler of the system takes (another library's, unwind/own_exceptions.hpp)
// ends the process at its throw without unwinding this frame. The undo throws nothing.
//
//   Undo undo([&] { entries.erase(it); });
//   validate(key);
//   undo.keep();
template <class F>
class Undo {
 public:
  explicit Undo(F undo) noexcept(noexcept(F(std::move(undo)))) : undo_(std::move(undo)) {}
  Undo(const Undo&) = delete;
  Undo& operator=(const Undo&) = delete;
  ~Undo() {
    if (!kept_) undo_();
  }

  void keep() noexcept { kept_ = true; }

 private:
  F undo_;
  bool kept_ = false;
};

}  // namespace tessaro_util
