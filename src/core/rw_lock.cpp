/*
 * Admits many readers or one writer by keeping a reader count and a writer flag under mutex_,
 * which is held only while they change, not for as long as the lock is. Blocked readers and
 * writers sleep on released_. Each acquisition must be released on the same thread, since shared
 * holds are listed per thread.
 */
#include "core/rw_lock.hpp"

#include <algorithm>
#include <array>

#include "error/fault.hpp"

namespace tessaro_core {
namespace {

// The shared locks this thread holds, so that asking for the exclusive lock of one of them is
// reported instead of waiting forever. Nesting deeper than the table is not tracked.
struct HeldShared {
  std::array<const RwLock*, 16> locks{};
  std::size_t count = 0;
  std::size_t overflow = 0;

  void add(const RwLock* lock) noexcept {
    if (count < locks.size()) {
      locks[count++] = lock;
    } else {
      ++overflow;
    }
  }
  // Removes one entry per release, so a lock taken twice still counts as held after the first.
  void drop(const RwLock* lock) noexcept {
    for (std::size_t i = count; i-- > 0;) {
      if (locks[i] == lock) {
        // Order is irrelevant, so the last entry fills the gap: dropping A from A, B, C leaves C,
        // B.
        locks[i] = locks[--count];
        return;
      }
    }
    if (overflow > 0) --overflow;
  }
  bool holds(const RwLock* lock) const noexcept {
    return std::find(locks.begin(), locks.begin() + count, lock) != locks.begin() + count;
  }
};

thread_local HeldShared t_held;

}  // namespace

void RwLock::lock_shared() {
  std::unique_lock guard(mutex_);
  if (writing_ && writer_ == std::this_thread::get_id()) {
    tessaro_error::raise_fault("lock requested by the thread that holds it exclusively");
  }
  released_.wait(guard, [this] { return !writing_; });
  ++readers_;
  t_held.add(this);
}

void RwLock::unlock_shared() {
  std::lock_guard guard(mutex_);
  t_held.drop(this);
  // Waiting writers need zero readers; going from 2 to 1 would wake them for nothing.
  if (--readers_ == 0) released_.notify_all();
}

void RwLock::lock() {
  std::unique_lock guard(mutex_);
  const std::thread::id me = std::this_thread::get_id();
  // A thread's own shared hold would keep readers_ above zero for the whole wait.
  if ((writing_ && writer_ == me) || t_held.holds(this)) {
    tessaro_error::raise_fault("exclusive lock requested by a thread that already holds the lock");
  }
  released_.wait(guard, [this] { return !writing_ && readers_ == 0; });
  writing_ = true;
  writer_ = me;
}

void RwLock::unlock() {
  std::lock_guard guard(mutex_);
  writing_ = false;
  writer_ = std::thread::id();
  // Wakes all, since several readers may now enter together.
  released_.notify_all();
}

}  // namespace tessaro_core
