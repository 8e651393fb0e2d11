// The reader-writer lock of shared library objects.
//
// Unlike std::shared_mutex, a thread that holds a shared lock may take another shared lock of
// the same object (readers are never held back by a waiting writer). A lock request that could
// only be granted after the same thread released a lock it holds is a fault, never a hang.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <utility>

namespace tessaro_util {

class RwLock {
 public:
  RwLock() = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void lock_shared();
  // A glance for a reader that takes no lock before releasing it with `end_peek` (the cycle
  // collector's traversal): the shared lock when no writer holds it, else false; never waits. It
  // is not recorded among this thread's shared locks.
  bool try_peek() noexcept;
  void end_peek() noexcept;
  void unlock_shared();
  void lock();
  void unlock();

 private:
  void wait_while(std::int32_t state);
  void wake();

  static constexpr std::int32_t kWriting = -1;

  // The number of readers, or kWriting.
  std::atomic<std::int32_t> state_{0};
  // Threads blocked in wait(), so that releases without waiters skip the wake-up.
  std::atomic<std::int32_t> waiters_{0};
  // The thread that writes, by the address of a thread-local of its own.
  std::atomic<const void*> writer_{nullptr};
};

// Scoped shared access: `guard->` reads the value.
template <typename T>
class ReadGuard {
 public:
  ReadGuard(RwLock& lock, const T& value) : lock_(&lock), value_(&value) { lock_->lock_shared(); }
  ReadGuard(ReadGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)), value_(other.value_) {}
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;
  ~ReadGuard() {
    if (lock_ != nullptr) lock_->unlock_shared();
  }

  const T& operator*() const noexcept { return *value_; }
  const T* operator->() const noexcept { return value_; }

 private:
  RwLock* lock_;
  const T* value_;
};

// Scoped exclusive access.
template <typename T>
class WriteGuard {
 public:
  WriteGuard(RwLock& lock, T& value) : lock_(&lock), value_(&value) { lock_->lock(); }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;
  ~WriteGuard() { lock_->unlock(); }

  T& operator*() const noexcept { return *value_; }
  T* operator->() const noexcept { return value_; }

 private:
  RwLock* lock_;
  T* value_;
};

// A value that may hold work back, to be done (`settle()`) before it is read (`settled()`).
template <class T>
concept Settling = requires(T& value, const T& held) {
  value.settle();
  { held.settled() } -> std::convertible_to<bool>;
};

// Shared access to `value`, settled first when it holds work back (under the exclusive lock, and
// again should another thread have held work back before the shared lock was had).
template <class T>
ReadGuard<T> read_settled(RwLock& lock, T& value) {
  if constexpr (Settling<T>) {
    for (;;) {
      {
        ReadGuard<T> guard(lock, value);
        if (std::as_const(value).settled()) return guard;
      }
      WriteGuard<T> guard(lock, value);
      value.settle();
    }
  } else {
    return ReadGuard<T>(lock, value);
  }
}

}  // namespace tessaro_util
