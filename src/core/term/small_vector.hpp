// A vector of trivially copyable values that keeps its first N values inline, so that the stores
// of one- and two-term expressions need no heap allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace tessaro_core::term {

template <typename T, std::size_t N>
class SmallVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  SmallVector() noexcept = default;
  SmallVector(const SmallVector& other) { assign(other.begin(), other.end()); }
  SmallVector(SmallVector&& other) noexcept { steal(other); }
  SmallVector& operator=(const SmallVector& other) {
    if (this != &other) {
      size_ = 0;
      assign(other.begin(), other.end());
    }
    return *this;
  }
  SmallVector& operator=(SmallVector&& other) noexcept {
    if (this != &other) {
      release();
      steal(other);
    }
    return *this;
  }
  ~SmallVector() { release(); }

  T* data() noexcept { return heap_ ? heap_ : inline_data(); }
  const T* data() const noexcept { return heap_ ? heap_ : inline_data(); }
  T* begin() noexcept { return data(); }
  T* end() noexcept { return data() + size_; }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + size_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t capacity() const noexcept { return heap_ ? capacity_ : N; }
  T& operator[](std::size_t i) noexcept { return data()[i]; }
  const T& operator[](std::size_t i) const noexcept { return data()[i]; }
  T& back() noexcept { return data()[size_ - 1]; }
  const T& back() const noexcept { return data()[size_ - 1]; }

  void reserve(std::size_t wanted) {
    if (wanted > capacity()) grow_to(wanted);
  }
  // Room for `more` values past the size, growing as push_back does (at least doubling).
  void reserve_more(std::size_t more) {
    if (more > capacity() - size_) grow_to(std::max(size_ + more, 2 * capacity()));
  }
  void push_back(const T& value) {
    if (size_ == capacity()) grow_to(grown());
    data()[size_++] = value;
  }
  // Appends the values `fill(at)` writes from `at` on, after making room for `most`; `fill`
  // returns their count.
  template <typename Fill>
  void append_from(std::size_t most, Fill&& fill) {
    reserve_more(most);
    size_ += fill(data() + size_);
  }
  // Inserts before `position` (an index), moving the tail back by one.
  void insert_at(std::size_t position, const T& value) {
    if (size_ == capacity()) grow_to(grown());
    T* d = data();
    if (position != size_) std::memmove(d + position + 1, d + position, (size_ - position) * sizeof(T));
    d[position] = value;
    ++size_;
  }
  // Keeps the values for which `drop` is false, in order.
  template <typename Drop>
  void erase_if(Drop drop) {
    T* d = data();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      if (!drop(d[i])) d[kept++] = d[i];
    }
    size_ = kept;
  }
  void clear() noexcept { size_ = 0; }
  // Keeps the first `n` values (n <= size()).
  void truncate(std::size_t n) noexcept { size_ = n; }
  // Empties and gives the heap storage back.
  void reset() noexcept {
    release();
    size_ = 0;
  }

 private:
  T* inline_data() noexcept { return std::launder(reinterpret_cast<T*>(inline_)); }
  const T* inline_data() const noexcept { return std::launder(reinterpret_cast<const T*>(inline_)); }

  void assign(const T* first, const T* last) {
    const auto n = static_cast<std::size_t>(last - first);
    reserve(n);
    if (n != 0) std::memcpy(data(), first, n * sizeof(T));
    size_ = n;
  }
  // The capacity a full vector grows to: doubled while small, then half as much again, so that
  // the many short lists of a store (a quadratic row's columns) leave less of their room unused.
  std::size_t grown() const noexcept {
    const std::size_t n = capacity();
    return n < 8 ? std::max<std::size_t>(2 * n, N + 1) : n + n / 2;
  }
  void grow_to(std::size_t wanted) {
    // On the heap already, the allocator may extend the block in place.
    T* fresh = static_cast<T*>(heap_ != nullptr ? std::realloc(heap_, wanted * sizeof(T)) : std::malloc(wanted * sizeof(T)));
    if (fresh == nullptr) throw std::bad_alloc();
    if (heap_ == nullptr && size_ != 0) std::memcpy(fresh, inline_data(), size_ * sizeof(T));
    heap_ = fresh;
    capacity_ = wanted;
  }
  void release() noexcept {
    if (heap_ == nullptr) return;  // most stores live inline: no call of the allocator
    std::free(heap_);
    heap_ = nullptr;
    capacity_ = 0;
  }
  void steal(SmallVector& other) noexcept {
    size_ = other.size_;
    if (other.heap_) {
      heap_ = other.heap_;
      capacity_ = other.capacity_;
      other.heap_ = nullptr;
      other.capacity_ = 0;
    } else if (size_ != 0) {
      std::memcpy(inline_, other.inline_, size_ * sizeof(T));
    }
    other.size_ = 0;
  }

  T* heap_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  alignas(T) unsigned char inline_[N * sizeof(T)];
};

}  // namespace tessaro_core::term
