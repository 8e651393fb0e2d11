#include "util/rw_lock.hpp"

#include <algorithm>
#include <array>

#include "error/fault.hpp"

namespace tessaro_util {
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
  void drop(const RwLock* lock) noexcept {
    for (std::size_t i = count; i-- > 0;) {
      if (locks[i] == lock) {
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


const void* this_thread() noexcept { return &t_held; }

// This thread's table. In a shared object every access to a thread-local is a call into the
// dynamic loader, which the compiler would repeat at each use (even inside loops); the address
// is made opaque so that a lock operation asks for it once.
HeldShared& held_here() noexcept {
  HeldShared* held = &t_held;
  asm("" : "+r"(held));
  return *held;
}

}  // namespace

// Waiting uses the futex behind std::atomic::wait; the uncontended paths are one atomic
// exchange each.
void RwLock::lock_shared() {
  std::int32_t state = state_.load(std::memory_order_relaxed);
  while (true) {
    if (state >= 0) {
      if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acquire, std::memory_order_relaxed)) break;
      continue;
    }
    if (writer_.load(std::memory_order_relaxed) == this_thread()) {
      tessaro_error::raise_fault("lock requested by the thread that holds it exclusively");
    }
    wait_while(state);
    state = state_.load(std::memory_order_relaxed);
  }
  t_held.add(this);
}

bool RwLock::try_peek() noexcept {
  std::int32_t state = state_.load(std::memory_order_relaxed);
  while (state >= 0) {
    if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

void RwLock::end_peek() noexcept {
  if (state_.fetch_sub(1, std::memory_order_seq_cst) == 1) wake();
}

void RwLock::unlock_shared() {
  HeldShared& held = held_here();
  held.drop(this);
  end_peek();
}

void RwLock::lock() {
  HeldShared& held = held_here();
  const void* const thread = &held;
  if (writer_.load(std::memory_order_relaxed) == thread || held.holds(this)) {
    tessaro_error::raise_fault("exclusive lock requested by a thread that already holds the lock");
  }
  std::int32_t state = 0;
  while (!state_.compare_exchange_weak(state, kWriting, std::memory_order_acquire, std::memory_order_relaxed)) {
    if (state != 0) wait_while(state);
    state = 0;
  }
  writer_.store(thread, std::memory_order_relaxed);
}

void RwLock::unlock() {
  writer_.store(nullptr, std::memory_order_relaxed);
  state_.store(0, std::memory_order_seq_cst);
  wake();
}

void RwLock::wait_while(std::int32_t state) {
  waiters_.fetch_add(1, std::memory_order_seq_cst);
  if (state_.load(std::memory_order_seq_cst) == state) state_.wait(state, std::memory_order_seq_cst);
  waiters_.fetch_sub(1, std::memory_order_seq_cst);
}

void RwLock::wake() {
  if (waiters_.load(std::memory_order_seq_cst) != 0) state_.notify_all();
}

}  // namespace tessaro_util
