#include "util/rw_lock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using tessaro_util::RwLock;

// The collector's glance: granted beside readers (this thread's too), refused while anyone writes,
// and once ended leaves the lock free for a writer of this thread.
TEST(RwLockTest, PeekNeverWaits) {
  RwLock lock;
  ASSERT_TRUE(lock.try_peek());
  lock.lock_shared();
  ASSERT_TRUE(lock.try_peek());
  lock.end_peek();
  lock.unlock_shared();
  lock.end_peek();

  lock.lock();
  EXPECT_FALSE(lock.try_peek());
  bool other = true;
  std::thread([&] { other = lock.try_peek(); }).join();
  EXPECT_FALSE(other);
  lock.unlock();

  ASSERT_TRUE(lock.try_peek());
  lock.end_peek();
  lock.lock();  // a fault if the lock were still read
  lock.unlock();
}

// A writer waiting for a glance to end is woken by its end.
TEST(RwLockTest, EndPeekWakesWriter) {
  RwLock lock;
  ASSERT_TRUE(lock.try_peek());
  std::thread writer([&] {
    lock.lock();
    lock.unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  lock.end_peek();
  writer.join();
  ASSERT_TRUE(lock.try_peek());
  lock.end_peek();
}

}  // namespace
