// The results of a solution's rows under names: one list of flags per constraint or per variable
// bound, in the order the names came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/table_hash.hpp"

namespace tessaro_core::solution {

// One list of a ResultTable, read where it lies: valid while the table is unchanged.
class ResultFlags {
 public:
  ResultFlags(const std::uint64_t* words, std::size_t size) noexcept : words_(words), size_(size) {}

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  bool operator[](std::size_t i) const noexcept { return ((words_[i / 64] >> (i % 64)) & 1u) != 0; }
  // The flags' words, flag i in bit i % 64 of word i / 64, the bits past the flags 0.
  std::span<const std::uint64_t> words() const noexcept { return {words_, (size_ + 63) / 64}; }
  // The number of true flags.
  std::size_t count() const noexcept;
  std::vector<bool> to_vector() const;

  friend bool operator==(const ResultFlags& a, const ResultFlags& b) noexcept;

 private:
  const std::uint64_t* words_;
  std::size_t size_;
};

// Lists of flags under distinct names, in the order they were added. Every list's flags lie in one
// buffer of 64-bit words, each list from a word of its own, so that an evaluation keeps the results
// of thousands of variables without a hash or an allocation per name. A name is found by a walk
// (`find`, `set`); what compares or joins whole tables finds names through an index made for it.
class ResultTable {
 public:
  struct Entry {
    const std::string& first;
    ResultFlags second;
  };

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using value_type = Entry;
    using reference = Entry;
    struct pointer {
      Entry entry;
      const Entry* operator->() const noexcept { return &entry; }
    };

    const_iterator() noexcept = default;
    const_iterator(const ResultTable* table, std::size_t k) noexcept : table_(table), k_(k) {}
    Entry operator*() const noexcept { return table_->entry(k_); }
    pointer operator->() const noexcept { return {table_->entry(k_)}; }
    const_iterator& operator++() noexcept {
      ++k_;
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator before = *this;
      ++k_;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept { return a.k_ == b.k_; }

   private:
    const ResultTable* table_ = nullptr;
    std::size_t k_ = 0;
  };
  using iterator = const_iterator;

  std::size_t size() const noexcept { return names_.size(); }
  bool empty() const noexcept { return names_.empty(); }
  const_iterator begin() const noexcept { return {this, 0}; }
  const_iterator end() const noexcept { return {this, names_.size()}; }
  // Whether every list holds `size` flags.
  bool all_of_size(std::size_t size) const noexcept {
    for (const List& list : lists_) {
      if (list.size != size) return false;
    }
    return true;
  }
  // The list of `name`, or end().
  const_iterator find(std::string_view name) const noexcept;
  Entry entry(std::size_t k) const noexcept { return {names_[k], flags(k)}; }
  const std::string& name(std::size_t k) const noexcept { return names_[k]; }
  ResultFlags flags(std::size_t k) const noexcept { return {words_.data() + lists_[k].word, lists_[k].size}; }

  // Appends a list under a name that the table does not hold (the caller's names are distinct).
  void append(std::string name, const std::vector<bool>& flags);
  void append(std::string name, ResultFlags flags);
  // The list of `name` replaced in place, or appended.
  void set(std::string_view name, const std::vector<bool>& flags);
  // `lists` lists of `rows` flags each under the distinct `names`, list k's flags the bytes
  // bytes[k·rows, (k + 1)·rows), 0 for false and any other byte for true; packed in parallel.
  static ResultTable from_bytes(std::vector<std::string> names, const std::uint8_t* bytes, std::size_t rows);
  // Lists under the distinct `names` from a matrix of `rows` rows of `width` bits, row after row in
  // `matrix` (bit j in bit j % 64 of word j / 64): bit k of every row, for each k below
  // slot.size() (at most `width`), goes to the list slot[k], so that a list given several
  // positions takes their bits row by row, in their order. Written into the table's words as they
  // are read, a list whose bits lie whole in the matrix (a width of 1) a word at a time.
  static ResultTable from_bit_rows(std::vector<std::string> names, std::span<const std::size_t> slot,
                                   std::span<const std::uint64_t> matrix, std::size_t rows, std::size_t width);

  // In every list, the flags whose entry of `keep` is true (those beyond `keep` dropped).
  void keep_rows(const std::vector<bool>& keep);
  // Every list's flags at `rows` (ascending), as far as the list reaches.
  ResultTable pick(std::span<const std::size_t> rows) const;
  // Drops the lists of another length than `size`, keeping the others' order.
  void keep_lists_of_size(std::size_t size);
  // Each list followed by the list of its name in `other`; a name that `other` lacks is dropped.
  void join(const ResultTable& other);

  // The position of every name, for lookups of many names: valid while the table's names are
  // unchanged.
  class Index {
   public:
    explicit Index(const ResultTable& table);
    // The position of `name`, or the table's size.
    std::size_t find(std::string_view name) const;

   private:
    std::unordered_map<std::string_view, std::size_t, StringHash> positions_;
    std::size_t size_;
  };

  // Faults unless the lists lie in the buffer one after the other, each from a word of its own,
  // with no bit set past its flags, and no name is held twice.
  void check_invariants() const;

  // The same names with equal flags, in any order.
  friend bool operator==(const ResultTable& a, const ResultTable& b);

 private:
  struct List {
    std::size_t word;  // the first word's index in words_
    std::size_t size;  // the number of flags
  };
  // A list of `size` flags, all false, under `name`: its words to fill.
  std::uint64_t* add(std::string name, std::size_t size);

  std::vector<std::string> names_;
  std::vector<List> lists_;
  std::vector<std::uint64_t> words_;
};

}  // namespace tessaro_core::solution
