// The reader-writer lock of shared library objects.
//
// Unlike std::shared_mutex, a thread that holds a shared lock may take another shared lock of
// the same object (readers are never held back by a waiting writer). A lock request that could
// only be granted after the same thread released a lock it holds is a fault, never a hang.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tessaro_core {

class RwLock {
 public:
  RwLock() = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void lock_shared();
  void unlock_shared();
  void lock();
  void unlock();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  int readers_ = 0;
  bool writing_ = false;
  std::thread::id writer_;
};

// Scoped shared access: `guard->` reads the value.
template <typename T>
class ReadGuard {
 public:
  ReadGuard(RwLock& lock, const T& value) : lock_(&lock), value_(&value) { lock_->lock_shared(); }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;
  ~ReadGuard() { lock_->unlock_shared(); }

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

}  // namespace tessaro_core
