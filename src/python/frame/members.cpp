/*
 * Links member blocks into their class's registry at load, and holds the non-template helpers that
 * the length and item-assignment entry points call for their results and errors.
 */
#include "python/frame/members.hpp"

namespace tessaro_python::frame {

MemberBlock::MemberBlock(ClassState& cls, std::span<const MemberEntry> member_entries,
                         std::span<const SlotEntry> slot_entries, Guard guard_setting) noexcept
    : members(member_entries), slots(slot_entries), guard(guard_setting) {
  // Lock-free push at the front; the list only grows, so readers need no lock.
  MemberBlock* head = cls.registry.load(std::memory_order_seq_cst);
  do {
    // A failed exchange reloads `head`, so `next` is set again before each attempt and the block
    // is published with its link in place.
    next = head;
  } while (!cls.registry.compare_exchange_weak(head, this, std::memory_order_seq_cst));
}

constinit const MemberBlock empty_block{std::span<const MemberEntry>{}, std::span<const SlotEntry>{}};

namespace entry {

Py_ssize_t length_result(std::optional<std::size_t> length) {
  if (!length) return -1;
  // A larger length would turn negative in the cast below.
  if (*length > static_cast<std::size_t>(PY_SSIZE_T_MAX)) {
    PyErr_SetString(PyExc_OverflowError, "cannot fit 'int' into an index-sized integer");
    return -1;
  }
  return static_cast<Py_ssize_t>(*length);
}

int refuse_item_deletion() {
  PyErr_SetString(PyExc_NotImplementedError, "can't delete item");
  return -1;
}

}  // namespace entry
}  // namespace tessaro_python::frame
