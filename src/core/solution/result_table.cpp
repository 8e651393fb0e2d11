/*
 * Packs named lists of flags 64 to a word into one shared buffer, with the names and each list's
 * first word and length in parallel vectors. Operations that replace, filter or join lists build a
 * second table and move it over this one, so the old words stay readable until the end. The unused
 * high bits of a list's last word are kept 0, which counting and comparison rely on. Single
 * lookups walk the names, while joining, checking and comparing tables in different orders go
 * through an `Index`.
 */
#include "core/solution/result_table.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "error/fault.hpp"
#include "util/bits.hpp"
#include "util/parallel.hpp"

namespace tessaro_core::solution {

namespace {

using tessaro_util::words_for;

// The bits of 8 bytes, byte i (0 false, any other true) to bit i.
inline std::uint64_t eight_flags(const std::uint8_t* bytes) noexcept {
  std::uint64_t x = 0;
  std::memcpy(&x, bytes, 8);
  // Byte 0 must be the lowest byte, or the flags would come out in reverse order.
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  // Adding 0x7f to a byte's low seven bits sets its top bit for any value from 1 up and reaches at
  // most 0xfe, so nothing carries into the next byte. Or-ing x covers 0x80, whose low bits are all
  // 0.
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  // The top bit of each byte set where the byte is not 0, then the eight top bits gathered.
  const std::uint64_t top = (((x & kLow7) + kLow7) | x) & ~kLow7;
  // After the shift, byte i's flag sits at bit 8i. The multiplier's bit 56 - 7i moves it to 56 +
  // i, and the last shift brings it down to bit i: byte 3 goes from bit 24 by 35 to 59, then to 3.
  return ((top >> 7) * 0x0102040810204080ULL) >> 56;
}

// The flags of `bytes[0, count)` (0 false, any other byte true) into `words`, bits past them 0.
void pack_bytes(const std::uint8_t* bytes, std::size_t count, std::uint64_t* words) noexcept {
  // Whole groups of eight go through `eight_flags`, the rest byte by byte, so nothing past `count`
  // is read. With 70 flags, the second word takes its 6 one at a time.
  for (std::size_t w = 0; w < words_for(count); ++w) {
    const std::size_t first = 64 * w;
    const std::size_t n = std::min<std::size_t>(64, count - first);
    std::uint64_t word = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) word |= eight_flags(bytes + first + i) << i;
    for (; i < n; ++i) word |= std::uint64_t{bytes[first + i] != 0} << i;
    words[w] = word;
  }
}

}  // namespace

// The keys are views into the table's own names, hence the index must not outlive them. `emplace`
// keeps the first position of a repeated name.
ResultTable::Index::Index(const ResultTable& table) : size_(table.size()) {
  positions_.reserve(table.size());
  for (std::size_t k = 0; k < table.size(); ++k) positions_.emplace(table.name(k), k);
}

std::size_t ResultTable::Index::find(std::string_view name) const {
  const auto it = positions_.find(name);
  return it == positions_.end() ? size_ : it->second;
}

std::size_t ResultFlags::count() const noexcept {
  std::size_t n = 0;
  for (const std::uint64_t word : words()) n += static_cast<std::size_t>(std::popcount(word));
  return n;
}

std::vector<bool> ResultFlags::to_vector() const {
  std::vector<bool> out(size_);
  for (std::size_t i = 0; i < size_; ++i) out[i] = (*this)[i];
  return out;
}

// Whole words can be compared only because the bits past the flags are 0 in both lists.
bool operator==(const ResultFlags& a, const ResultFlags& b) noexcept {
  if (a.size_ != b.size_) return false;
  const auto wa = a.words();
  return std::equal(wa.begin(), wa.end(), b.words().begin());
}

ResultTable::const_iterator ResultTable::find(std::string_view name) const noexcept {
  for (std::size_t k = 0; k < names_.size(); ++k) {
    if (names_[k] == name) return {this, k};
  }
  return end();
}

// The returned pointer holds until the next list is added, since growing `words_` may move the
// buffer. The words start at 0, so callers only need to set the true bits; a list of size 0 takes
// no words.
std::uint64_t* ResultTable::add(std::string name, std::size_t size) {
  const std::size_t word = words_.size();
  words_.resize(word + words_for(size), 0);
  names_.push_back(std::move(name));
  lists_.push_back({word, size});
  return words_.data() + word;
}

void ResultTable::append(std::string name, const std::vector<bool>& flags) {
  std::uint64_t* words = add(std::move(name), flags.size());
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (flags[i]) words[i / 64] |= std::uint64_t{1} << (i % 64);
  }
}

void ResultTable::append(std::string name, ResultFlags flags) {
  // The words are read before the buffer may move: `flags` may lie in this table.
  const std::vector<std::uint64_t> words(flags.words().begin(), flags.words().end());
  std::copy(words.begin(), words.end(), add(std::move(name), flags.size()));
}

void ResultTable::set(std::string_view name, const std::vector<bool>& flags) {
  const auto at = find(name);
  if (at == end()) {
    append(std::string(name), flags);
    return;
  }
  // The lists rebuilt in their order, this one replaced.
  ResultTable out;
  out.names_.reserve(names_.size());
  out.lists_.reserve(lists_.size());
  // A new length would shift the lists behind it, so all are appended afresh. Moving the names out
  // is harmless to `flags(k)`, which reads only `lists_` and `words_`.
  for (std::size_t k = 0; k < names_.size(); ++k) {
    if (names_[k] == name) {
      out.append(std::move(names_[k]), flags);
    } else {
      out.append(std::move(names_[k]), this->flags(k));
    }
  }
  *this = std::move(out);
}

ResultTable ResultTable::from_bytes(std::vector<std::string> names, const std::uint8_t* bytes, std::size_t rows) {
  ResultTable out;
  const std::size_t lists = names.size();
  const std::size_t stride = words_for(rows);
  out.names_ = std::move(names);
  out.lists_.reserve(lists);
  for (std::size_t k = 0; k < lists; ++k) out.lists_.push_back({k * stride, rows});
  out.words_.resize(lists * stride);
  const double work = static_cast<double>(lists) * static_cast<double>(rows);
  std::uint64_t* words = out.words_.data();
  if (rows == 1) {
    // One flag a list: a word each.
    for (std::size_t k = 0; k < lists; ++k) words[k] = bytes[k] != 0 ? 1 : 0;
    return out;
  }
  // The lists [first, last) packed.
  const auto pack = [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) pack_bytes(bytes + k * rows, rows, words + k * stride);
  };
  const std::size_t workers = tessaro_util::workers_for(lists, work);
  if (workers > 1) {
    // A task a run of lists, a few for each worker: the lists of a few rows each, taken one by one,
    // would have the workers contend for the next task more than they pack.
    const std::size_t tasks = std::min(lists, 4 * workers);
    // The task bounds meet without gaps: 10 lists in 4 tasks split at 0, 2, 5, 7 and 10. No two
    // tasks write the same word, as each list has words of its own.
    tessaro_util::run_tasks(tasks, workers,
                            [&](std::size_t t, std::size_t) { pack(lists * t / tasks, lists * (t + 1) / tasks); });
  } else {
    pack(0, lists);
  }
  return out;
}

ResultTable ResultTable::from_bit_rows(std::vector<std::string> names, std::span<const std::size_t> slot,
                                       std::span<const std::uint64_t> matrix, std::size_t rows, std::size_t width) {
  // Dividing `SIZE_MAX` by `rows` rules out overflow before `rows * width` is used.
  TESSARO_CHECK(slot.size() <= width && (rows == 0 || width <= SIZE_MAX / rows) &&
                    words_for(rows * width) <= matrix.size(),
                "result lists from a bit matrix they do not fit");
  // Each position's place among its list's positions, and each list's number of them.
  std::vector<std::size_t> nth(slot.size());
  std::vector<std::size_t> positions(names.size(), 0);
  for (std::size_t k = 0; k < slot.size(); ++k) {
    TESSARO_CHECK(slot[k] < names.size(), "a result position filed under no name");
    // For slots {0, 1, 0} this gives `nth` {0, 0, 1} and `positions` {2, 1}.
    nth[k] = positions[slot[k]]++;
  }
  ResultTable out;
  out.names_ = std::move(names);
  out.lists_.reserve(out.names_.size());
  std::size_t total = 0;
  for (const std::size_t n : positions) {
    out.lists_.push_back({total, rows * n});
    total += words_for(rows * n);
  }
  out.words_.assign(total, 0);
  if (slot.size() == 1 && width == 1) {
    // The one list is the matrix itself.
    std::copy_n(matrix.begin(), words_for(rows), out.words_.begin());
    // The matrix may have bits set beyond its rows; they are cleared to keep the tail 0. With 70
    // rows the last word keeps its low 6 bits.
    if (rows % 64 != 0) out.words_.back() &= (std::uint64_t{1} << (rows % 64)) - 1;
    return out;
  }
  const bool distinct = slot.size() == out.names_.size();
  std::vector<std::uint64_t*> to(slot.size());
  for (std::size_t k = 0; k < slot.size(); ++k) to[k] = out.words_.data() + out.lists_[slot[k]].word;
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t first = 0; first < slot.size(); first += 64) {
      const std::size_t n = std::min<std::size_t>(64, slot.size() - first);
      // Rows follow each other without padding, so a row may begin inside a word: at width 70, row
      // 1 starts at bit 6 of word 1.
      const std::uint64_t bits = tessaro_util::bits_from(matrix.data(), row * width + first, n);
      if (distinct) {
        // Bit `row` of every list: one word and shift for the whole row.
        const std::size_t word = row / 64;
        const unsigned shift = row % 64;
        for (std::size_t i = 0; i < n; ++i) to[first + i][word] |= ((bits >> i) & 1u) << shift;
        continue;
      }
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = first + i;
        // With slots {0, 1, 0}, position 2 in row 3 lands at flag 3 * 2 + 1 = 7 of list 0.
        const std::size_t at = row * positions[slot[k]] + nth[k];
        to[k][at / 64] |= ((bits >> i) & 1u) << (at % 64);
      }
    }
  }
  return out;
}

void ResultTable::keep_rows(const std::vector<bool>& keep) {
  ResultTable out;
  out.names_ = std::move(names_);
  out.lists_.reserve(lists_.size());
  for (const List& list : lists_) {
    const std::size_t n = std::min(list.size, keep.size());
    std::size_t kept = 0;
    // Counts first, so that the new list gets its exact number of words. Keeping {1, 0, 1, 1} of
    // the flags {0, 1, 1, 0} leaves {0, 1, 0}.
    for (std::size_t i = 0; i < n; ++i) kept += keep[i] ? 1 : 0;
    const std::size_t word = out.words_.size();
    out.words_.resize(word + words_for(kept), 0);
    out.lists_.push_back({word, kept});
    std::size_t to = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!keep[i]) continue;
      if (tessaro_util::word_bit(words_.data() + list.word, i)) out.words_[word + to / 64] |= std::uint64_t{1} << (to % 64);
      ++to;
    }
  }
  *this = std::move(out);
}

ResultTable ResultTable::pick(std::span<const std::size_t> rows) const {
  ResultTable out;
  out.names_ = names_;
  out.lists_.reserve(lists_.size());
  for (const List& list : lists_) {
    // Stops at the first row outside the list, which is why `rows` must ascend: rows {1, 4, 9} on
    // a list of 5 flags pick two.
    std::size_t n = 0;
    while (n < rows.size() && rows[n] < list.size) ++n;
    const std::size_t word = out.words_.size();
    out.words_.resize(word + words_for(n), 0);
    out.lists_.push_back({word, n});
    for (std::size_t i = 0; i < n; ++i) {
      if (tessaro_util::word_bit(words_.data() + list.word, rows[i])) {
        out.words_[word + i / 64] |= std::uint64_t{1} << (i % 64);
      }
    }
  }
  return out;
}

void ResultTable::keep_lists_of_size(std::size_t size) {
  // When nothing would be dropped, the table is left as it is, without a rebuild.
  if (std::all_of(lists_.begin(), lists_.end(), [&](const List& list) { return list.size == size; })) return;
  ResultTable out;
  for (std::size_t k = 0; k < names_.size(); ++k) {
    if (lists_[k].size == size) out.append(std::move(names_[k]), flags(k));
  }
  *this = std::move(out);
}

void ResultTable::join(const ResultTable& other) {
  const Index index(other);
  ResultTable out;
  for (std::size_t k = 0; k < names_.size(); ++k) {
    const std::size_t j = index.find(names_[k]);
    if (j == other.size()) continue;
    const ResultFlags mine = flags(k);
    const ResultFlags theirs = other.flags(j);
    // A copy of this list's words is extended from bit `mine.size()` on, so 70 flags joined by 10
    // fill 80 bits in two words.
    std::vector<std::uint64_t> words(mine.words().begin(), mine.words().end());
    tessaro_util::append_bits(words, mine.size(), theirs.words().data(), theirs.size());
    std::copy(words.begin(), words.end(), out.add(std::move(names_[k]), mine.size() + theirs.size()));
  }
  *this = std::move(out);
}

void ResultTable::check_invariants() const {
  TESSARO_CHECK(names_.size() == lists_.size(), "a result table with another number of names than lists");
  std::size_t word = 0;
  for (const List& list : lists_) {
    TESSARO_CHECK(list.word == word, "a result table's list away from the end of the one before");
    word += words_for(list.size);
    TESSARO_CHECK(word <= words_.size(), "a result table's list past its words");
    // A length that is a multiple of 64 leaves no spare bits, and an empty list has no last word
    // to look at. For 70 flags, bits 6 and up of the second word must be 0.
    TESSARO_CHECK(list.size % 64 == 0 || list.size == 0 || (words_[word - 1] >> (list.size % 64)) == 0,
                  "a result table's list with bits past its flags");
  }
  TESSARO_CHECK(word == words_.size(), "a result table with words past its lists");
  const Index index(*this);
  for (std::size_t k = 0; k < names_.size(); ++k) {
    // A repeated name is found at its first position, so its later one fails here.
    TESSARO_CHECK(index.find(names_[k]) == k, "a result table holding a name twice");
  }
}

bool operator==(const ResultTable& a, const ResultTable& b) {
  if (a.size() != b.size()) return false;
  // Tables made alike hold their names in one order: compared without an index.
  std::size_t k = 0;
  while (k < a.size() && a.names_[k] == b.names_[k]) {
    if (!(a.flags(k) == b.flags(k))) return false;
    ++k;
  }
  if (k == a.size()) return true;
  // From the first differing name on, order no longer helps. With equal sizes and distinct names,
  // finding each remaining name of `a` in `b` with equal flags is enough; `b` needs no walk of its
  // own.
  const ResultTable::Index index(b);
  for (; k < a.size(); ++k) {
    const std::size_t j = index.find(a.names_[k]);
    if (j == b.size() || !(a.flags(k) == b.flags(j))) return false;
  }
  return true;
}

}  // namespace tessaro_core::solution
