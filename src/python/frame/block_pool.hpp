// A free list of memory blocks of one size, for values and objects made and dropped at a high rate.
#pragma once

#include <cstddef>
#include <new>

namespace tessaro_python::frame {

// A short list of the freed memory blocks of one size: a block given back is kept for the next one
// taken, so that values made and dropped at a high rate (the products an expression is built from)
// cost no call of the allocator. The list is guarded by the interpreter lock: blocks are taken and
// given back by the binding's own calls, which hold it. Under the address sanitizer every block
// goes back to the allocator, which then sees each use after release.
template <std::size_t Size, void* (*Allocate)(std::size_t), void (*Release)(void*)>
class BlockPool {
 public:
  static void* take() {
#ifndef __SANITIZE_ADDRESS__
    List& list = list_here();
    if (Node* node = list.head) {
      list.head = node->next;
      --list.count;
      return node;
    }
#endif
    return Allocate(Size);
  }

  static void give(void* block) noexcept {
#ifndef __SANITIZE_ADDRESS__
    List& list = list_here();
    if (list.count < kKept) {
      list.head = ::new (block) Node{list.head};
      ++list.count;
      return;
    }
#endif
    Release(block);
  }

 private:
  static constexpr std::size_t kKept = 64;
  struct Node {
    Node* next;
  };
  // Trivially destroyed: the blocks still kept when the process ends go back with it, and a
  // block given back by a destructor that runs late still finds the list.
  struct List {
    Node* head = nullptr;
    std::size_t count = 0;
  };
  static_assert(Size >= sizeof(Node));

  static List& list_here() noexcept {
    static constinit List list;
    return list;
  }
};

// The allocation functions of blocks from the C++ heap.
inline void* new_block(std::size_t size) { return ::operator new(size); }
inline void delete_block(void* block) noexcept { ::operator delete(block); }

}  // namespace tessaro_python::frame
