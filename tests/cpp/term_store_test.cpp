#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "core/term/higher_order.hpp"
#include "core/term/linear.hpp"
#include "core/term/quadratic.hpp"
#include "core/term/radix_sort.hpp"
#include "error/fault.hpp"
#include "io/format.hpp"
#include "heap_use.hpp"

namespace {

using namespace tessaro_core::term;

const double kNan = std::numeric_limits<double>::quiet_NaN();

// The entries of a settled copy.
std::vector<std::pair<std::uint32_t, double>> entries(SortedTerms store) {
  store.settle();
  std::vector<std::pair<std::uint32_t, double>> out;
  for (const OneVarTerm& t : store.terms()) out.emplace_back(t.idx, t.bias);
  return out;
}

using Entries = std::vector<std::pair<std::uint32_t, double>>;

TEST(Linear, ZeroAndMergeRules) {
  Linear a;
  a.add(5, 0.0);
  EXPECT_TRUE(a.empty());
  a.add(5, 2.0);
  a.add(5, -2.0);
  EXPECT_EQ(entries(a), (Entries{{5, 0.0}}));  // the cancelled entry stays
  EXPECT_TRUE(a.is_zero());
  EXPECT_FALSE(a == Linear());

  // Biases that cancel are not zero: each term is real.
  Linear b = Linear::for_vars(1, 1.0, 2, -1.0);
  EXPECT_FALSE(b.is_zero());

  EXPECT_TRUE(Linear::for_vars(3, 1.0, 3, -1.0).empty());
  EXPECT_EQ(entries(Linear::for_vars(5, 0.0, 2, 1.0)), (Entries{{2, 1.0}, {5, 0.0}}));
  EXPECT_TRUE(Linear::for_var(4, -0.0).empty());

  // Sorted insertion, and += skips zero entries of the other store.
  Linear c;
  c.add(9, 1.0);
  c.add(2, 1.0);
  c.add(5, 1.0);
  c += Linear::for_vars(5, 0.0, 7, 2.0);
  EXPECT_EQ(entries(c), (Entries{{2, 1.0}, {5, 1.0}, {7, 2.0}, {9, 1.0}}));
  c.slot(3) += 0.0;
  EXPECT_EQ(c[3], 0.0);
  EXPECT_EQ(c.size(), 5u);
  EXPECT_EQ(c[4], 0.0);
  EXPECT_EQ(c.size(), 5u);
}

// Additions in any order: the store reads as the fold of each id's biases in arrival order, ids
// ascending, after every kind of read, copy and move in the middle of the run.
TEST(Linear, AnyOrderReadsAsTheFoldInArrivalOrder) {
  std::mt19937 rng(11);
  const double biases[] = {1.0, -1.0, 0.1, -0.3, 0.0, -0.0, 2.5, 1e16, -1e16};
  Linear store;
  std::map<std::uint32_t, double> fold;
  for (int step = 1; step <= 20000; ++step) {
    const std::uint32_t id = rng() % 3000;
    const double bias = biases[rng() % std::size(biases)];
    store.add(id, bias);
    if (bias != 0.0) {
      auto [it, fresh] = fold.try_emplace(id, bias);
      if (!fresh) it->second += bias;
    }
    if (step % 4999 == 0) {
      Linear copy = store;  // a copy of a store with pending entries
      EXPECT_EQ(entries(copy), entries(store));
      Linear moved = std::move(copy);
      moved.add(id, 1.0);
      moved.settle();
      Linear settled = store;
      settled.settle();
      EXPECT_EQ(moved.size(), settled.size() + (settled.find(id).found ? 0 : 1));
    }
  }
  Entries want(fold.begin(), fold.end());
  const Entries got = entries(store);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first);
    EXPECT_EQ(std::memcmp(&got[i].second, &want[i].second, sizeof(double)), 0) << got[i].first;
  }
}

// A row's columns in descending order, then reads: the same entries as ascending adds.
TEST(Quadratic, ColumnsInAnyOrder) {
  Quadratic descending, ascending;
  for (std::uint32_t j = 2000; j > 0; --j) descending.add(0, j, j * 0.5);
  for (std::uint32_t j = 1; j <= 2000; ++j) ascending.add(0, j, j * 0.5);
  descending.add(0, 7, -3.5);  // cancels to 0.0: kept
  ascending.add(0, 7, -3.5);
  descending.settle();
  ascending.settle();
  ASSERT_EQ(descending.row(0).size(), 2000u);
  EXPECT_EQ(entries(descending.row(0)), entries(ascending.row(0)));
  EXPECT_EQ(descending.at(7, 0), 0.0);
}

// A store holding entries back is settled before it is read (a read before is a fault); then
// readers may run at once.
TEST(Linear, ReadsAfterSettlingRunAtOnce) {
  for (int round = 0; round < 20; ++round) {
    Linear store;
    for (std::uint32_t i = 0; i < 5000; ++i) store.add((i * 7919u) % 5000u, 1.0);
    const Linear& shared = store;
    ASSERT_FALSE(shared.settled());
    EXPECT_THROW((void)shared.size(), tessaro_error::Fault);
    store.settle();
    std::vector<std::thread> readers;
    std::vector<std::size_t> sizes(4);
    for (std::size_t t = 0; t < sizes.size(); ++t) {
      readers.emplace_back([&, t] {
        std::size_t ascending = 0;
        std::uint32_t last = 0;
        for (const OneVarTerm& term : shared.terms()) {
          ascending += term.idx >= last ? 1 : 0;
          last = term.idx;
        }
        sizes[t] = ascending;
      });
    }
    for (std::thread& reader : readers) reader.join();
    for (std::size_t size : sizes) EXPECT_EQ(size, 5000u);
  }
}

TEST(Linear, ScalingNegationAndEquality) {
  Linear a = Linear::for_vars(1, 2.0, 3, -4.0);
  Linear scaled = a;
  scaled *= -0.0;
  EXPECT_TRUE(scaled.empty());
  Linear nan = a;
  nan *= kNan;
  EXPECT_EQ(nan.size(), 2u);
  EXPECT_FALSE(nan.is_zero());
  EXPECT_FALSE(nan == nan);

  Linear zero;
  zero.add(1, 1.0);
  zero.add(1, -1.0);
  Linear negated = -zero;
  EXPECT_TRUE(std::signbit(negated[1]));
  EXPECT_TRUE(negated == zero);  // -0.0 equals 0.0

  Linear tiny = Linear::for_var(1, 1e-300);
  tiny *= 1e-300;
  EXPECT_EQ(tiny.size(), 1u);  // an underflowed product stays as an entry
  EXPECT_EQ(tessaro_io::format_debug(a), "Linear { biases: [OneVarTerm { idx: 1, bias: 2.0 }, OneVarTerm { idx: 3, bias: -4.0 }] }");
}

TEST(Quadratic, CanonicalPlacesAndZeroRules) {
  Quadratic q;
  q.add(7, 3, 1.5);
  ASSERT_EQ(q.rows().size(), 1u);
  EXPECT_EQ(q.rows()[0].idx, 3u);
  EXPECT_EQ(q.at(3, 7), 1.5);
  EXPECT_EQ(q.at(7, 3), 1.5);
  EXPECT_EQ(q.at(3, 8), 0.0);
  q.add(4, 4, 2.0);
  EXPECT_EQ(q.row(4).at(4), 2.0);

  Quadratic p;
  p.add(2, 9, 0.0);
  EXPECT_TRUE(p.empty());
  p.slot(9, 2);
  EXPECT_EQ(p.rows().size(), 1u);
  EXPECT_TRUE(p == Quadratic());  // a stored zero column makes no difference
  EXPECT_TRUE(p.is_zero());

  Quadratic cancel;
  cancel.add(0, 1, 1.0);
  cancel.add(2, 3, -1.0);
  EXPECT_FALSE(cancel.is_zero());
  cancel.add(0, 1, -1.0);
  cancel.clean();
  ASSERT_EQ(cancel.rows().size(), 2u);  // rows stay when emptied
  EXPECT_TRUE(cancel.rows()[0].neighborhood.empty());

  Quadratic sum = q;
  sum += q;
  EXPECT_EQ(sum.at(3, 7), 3.0);
  sum *= 0.0;
  EXPECT_TRUE(sum.empty());
  Quadratic nan = q;
  nan *= kNan;
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(nan.is_zero());
  EXPECT_TRUE(std::signbit((-p).at(2, 9)));
  EXPECT_EQ(tessaro_io::format_debug(q),
            "Quadratic { adj: [TwoVarTerm { idx: 3, neighborhood: Neighborhood([OneVarTerm { idx: 7, bias: 1.5 }]) }, "
            "TwoVarTerm { idx: 4, neighborhood: Neighborhood([OneVarTerm { idx: 4, bias: 2.0 }]) }] }");
}

// Rows added in any order come out ascending; a large store finds them through its index, and a
// copy finds its own rows, not the source's.
TEST(Quadratic, RowsInAnyOrderAndCopiesOfLargeStores) {
  Quadratic q;
  std::vector<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < 300; ++i) ids.push_back((i * 7919u) % 300u);
  for (std::uint32_t id : ids) q.add(id, id + 1000, 1.0);
  q.add(ids[5], ids[5] + 1000, 1.0);
  std::uint32_t expected = 0;
  for (const TwoVarTerm& row : q.rows()) EXPECT_EQ(row.idx, expected++);
  EXPECT_EQ(q.rows().size(), 300u);
  EXPECT_EQ(q.at(ids[5], ids[5] + 1000), 2.0);

  Quadratic copy = q;
  copy.add(7, 1007, 5.0);
  copy.add(500, 501, 1.0);  // a new row past the last
  copy.add(3, 9, 1.0);  // a new column of an existing row
  copy.settle();
  EXPECT_EQ(copy.at(7, 1007), q.at(7, 1007) + 5.0);
  EXPECT_EQ(q.at(500, 501), 0.0);
  EXPECT_EQ(q.at(3, 9), 0.0);
  Quadratic moved = std::move(copy);
  moved.add(7, 1007, 1.0);
  moved.settle();
  EXPECT_EQ(moved.at(7, 1007), q.at(7, 1007) + 6.0);
  q = moved;
  EXPECT_EQ(q.at(500, 501), 1.0);
  q *= 0.0;
  EXPECT_TRUE(q.empty());
  q.add(2, 4, 1.0);
  q.settle();
  EXPECT_EQ(q.at(4, 2), 1.0);
  EXPECT_EQ(moved.rows().size(), 301u);
}

// Pairs in any order over many rows: the store reads as the fold of each pair's biases in arrival
// order, rows and columns ascending, through copies, moves and reads in the middle of the run and
// past the count at which pending additions are placed unasked.
TEST(Quadratic, AnyOrderReadsAsTheFoldInArrivalOrder) {
  std::mt19937 rng(5);
  const double biases[] = {1.0, -1.0, 0.1, -0.3, 0.0, -0.0, 2.5, 1e16, -1e16};
  Quadratic store;
  std::map<std::pair<std::uint32_t, std::uint32_t>, double> fold;
  for (int step = 1; step <= 150000; ++step) {
    std::uint32_t i = rng() % 2000, j = rng() % 2000;
    const double bias = biases[rng() % std::size(biases)];
    store.add(i, j, bias);
    if (bias != 0.0) {
      auto [it, fresh] = fold.try_emplace({std::min(i, j), std::max(i, j)}, bias);
      if (!fresh) it->second += bias;
    }
    if (step % 40000 == 0) {
      Quadratic copy = store;  // a copy of a store with pending additions
      Quadratic settled = store;
      settled.settle();
      copy.settle();
      EXPECT_TRUE(copy == settled);
      Quadratic moved = std::move(copy);
      moved.add(i, j, 1.0);
      moved.settle();
      EXPECT_EQ(moved.at(j, i), settled.at(i, j) + 1.0);
    }
  }
  std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, double>> got;
  for (const TwoVarTerm& row : store.rows()) {
    for (const OneVarTerm& column : row.neighborhood.terms()) got.push_back({{row.idx, column.idx}, column.bias});
  }
  ASSERT_EQ(got.size(), fold.size());
  auto want = fold.begin();
  for (const auto& [key, bias] : got) {
    EXPECT_EQ(key, want->first);
    EXPECT_EQ(std::memcmp(&bias, &want->second, sizeof(double)), 0);
    ++want;
  }
}

// A store of many rows given a few pending additions (each row looked up) and then many (placed in
// one walk along the rows), new rows among old ones: the fold of each pair's biases in arrival order.
TEST(Quadratic, FewAndManyPendingAdditionsToManyRows) {
  std::mt19937 rng(8);
  Quadratic store;
  std::map<std::pair<std::uint32_t, std::uint32_t>, double> fold;
  const auto add = [&](std::uint32_t i, std::uint32_t j, double bias) {
    store.add(i, j, bias);
    auto [it, fresh] = fold.try_emplace({std::min(i, j), std::max(i, j)}, bias);
    if (!fresh) it->second += bias;
  };
  for (std::uint32_t i = 0; i < 8000; i += 2) add(i, i + 1, 1.0);
  for (const std::size_t burst : {std::size_t{10}, std::size_t{300}, std::size_t{20000}}) {
    for (std::size_t k = 0; k < burst; ++k) add(rng() % 9000, rng() % 9000, (rng() % 2 ? 1e16 : 0.25));
    std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, double>> got;
    for (const TwoVarTerm& row : store.rows()) {
      EXPECT_EQ(store.row(row.idx).size(), row.neighborhood.size());  // the rows are found again
      for (const OneVarTerm& column : row.neighborhood.terms()) got.push_back({{row.idx, column.idx}, column.bias});
    }
    const std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, double>> want(fold.begin(), fold.end());
    ASSERT_EQ(got, want) << burst;
  }
}

// The sort of pending additions: the order std::stable_sort gives, ties in their first order, for
// short and long ranges and keys that differ in low, high or all bytes of 32 and 64 bits.
TEST(StableSortByKey, SameAsAComparisonSort) {
  struct Entry {
    std::uint64_t key;
    std::uint32_t arrival;
  };
  std::mt19937_64 rng(3);
  const std::uint64_t masks[] = {0x3f, 0xffffffff, 0xff00000000ff, ~std::uint64_t{0}};
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{20000}}) {
    for (const std::uint64_t mask : masks) {
      std::vector<Entry> data(n);
      for (std::size_t k = 0; k < n; ++k) data[k] = {(rng() % 3 == 0 ? 0x55 : rng()) & mask, static_cast<std::uint32_t>(k)};
      std::vector<Entry> want = data;
      std::stable_sort(want.begin(), want.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
      stable_sort_by_key(data.data(), n, [](const Entry& e) { return e.key; });
      std::vector<Entry> narrow = want;  // the same by the low 32 bits alone
      std::stable_sort(narrow.begin(), narrow.end(),
                       [](const Entry& a, const Entry& b) { return std::uint32_t(a.key) < std::uint32_t(b.key); });
      for (std::size_t k = 0; k < n; ++k) {
        ASSERT_EQ(data[k].key, want[k].key) << n << " " << mask;
        ASSERT_EQ(data[k].arrival, want[k].arrival) << n << " " << mask;
      }
      stable_sort_by_key(want.data(), n, [](const Entry& e) { return static_cast<std::uint32_t>(e.key); });
      for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(want[k].arrival, narrow[k].arrival) << n << " " << mask;
    }
  }
}

TEST(Quadratic, ReadsAfterSettlingRunAtOnce) {
  for (int round = 0; round < 10; ++round) {
    Quadratic store;
    for (std::uint32_t k = 0; k < 20000; ++k) store.add((k * 7919u) % 4000u, k % 3u, 1.0);
    const Quadratic& shared = store;
    ASSERT_FALSE(shared.settled());
    EXPECT_THROW((void)shared.rows(), tessaro_error::Fault);
    store.settle();
    std::vector<std::thread> readers;
    std::vector<double> sums(4);
    for (std::size_t t = 0; t < sums.size(); ++t) {
      readers.emplace_back([&, t] {
        double sum = 0.0;
        for (const TwoVarTerm& row : shared.rows()) {
          for (const OneVarTerm& column : row.neighborhood.terms()) sum += column.bias;
        }
        sums[t] = sum + (shared.empty() ? 1.0 : 0.0) + shared.at(3, 0) * 0.0;
      });
    }
    for (std::thread& reader : readers) reader.join();
    for (double sum : sums) EXPECT_EQ(sum, 20000.0);
  }
}

// A one-row store holds its row inline, with no allocation; a second row, before or after it,
// moves it among the ordered rows.
TEST(Quadratic, OneRowInlineThenOrderedRows) {
  Quadratic q;
  EXPECT_EQ(heap_use_of([&] {
              q.add(9, 5, 1.0);
              q.add(5, 12, 2.0);
            }).peak,
            0);
  ASSERT_EQ(q.rows().size(), 1u);
  EXPECT_EQ(q.rows().begin()->idx, 5u);
  EXPECT_EQ((--q.rows().end())->idx, 5u);
  EXPECT_EQ(std::next(q.rows().begin()), q.rows().end());
  EXPECT_EQ(q.rows().find(9), nullptr);
  EXPECT_EQ(entries(q.row(5)), (Entries{{9, 1.0}, {12, 2.0}}));

  Quadratic copy = q;
  Quadratic moved = std::move(copy);
  EXPECT_TRUE(copy.empty() && copy.rows().begin() == copy.rows().end());
  copy.add(1, 2, 1.0);
  EXPECT_EQ(copy.at(2, 1), 1.0);
  EXPECT_TRUE(moved == q);

  q.add(3, 4, 3.0);
  q.add(7, 8, 4.0);
  std::vector<std::uint32_t> rows;
  for (const TwoVarTerm& row : q.rows()) rows.push_back(row.idx);
  EXPECT_EQ(rows, (std::vector<std::uint32_t>{3, 5, 7}));
  EXPECT_EQ(q.at(5, 12), 2.0);
  EXPECT_EQ(q.at(4, 3), 3.0);
  EXPECT_EQ((--q.rows().end())->idx, 7u);
  q *= 0.0;
  EXPECT_TRUE(q.empty());
  q.add(6, 2, 1.0);
  EXPECT_EQ(q.rows().size(), 1u);
  EXPECT_EQ(q.at(2, 6), 1.0);
}

// The sum a store keeps for `existing + added`, written without the stores' helper: where both
// are NaN, the added one, made quiet.
double oracle_sum(double existing, double added) {
  if (std::isnan(existing) && std::isnan(added)) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(added) | (std::uint64_t{1} << 51));
  }
  return existing + added;
}

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// Biases with NaNs of both signs and payloads, signed zeros and cancelling magnitudes.
std::vector<double> oracle_biases() {
  return {1.0, -1.0, 0.25, 1e16, -1e16, kNan, -kNan, std::bit_cast<double>(std::uint64_t{0x7ff0000000000123}),
          std::bit_cast<double>(std::uint64_t{0xfff8000000000abc}), std::numeric_limits<double>::infinity()};
}

// The gallop finds what a binary search over the whole rest finds, from any start.
TEST(Deferral, GallopMatchesLowerBound) {
  std::mt19937 rng(21);
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{1000}}) {
    std::vector<std::uint32_t> keys(n);
    for (std::uint32_t& k : keys) k = rng() % 3000;
    std::sort(keys.begin(), keys.end());
    for (int probe = 0; probe < 200; ++probe) {
      const std::size_t from = n == 0 ? 0 : rng() % (n + 1);
      const std::uint32_t id = rng() % 3100;
      const std::uint32_t* want = std::lower_bound(keys.data() + from, keys.data() + n, id);
      const std::uint32_t* got = deferral::gallop(keys.data() + from, keys.data() + n, id, [](std::uint32_t k) { return k; });
      ASSERT_EQ(got, want) << n << " " << from << " " << id;
    }
  }
}

// Columns and rows in random order, NaN bit patterns among the biases: each pair holds the fold
// of its biases in arrival order (existing + added), rows and columns ascending, whether read
// through settle(), through a const read, or after copies and moves of unsettled stores.
TEST(Deferral, RandomAdditionsReadAsTheArrivalOrderFold) {
  const std::vector<double> biases = oracle_biases();
  for (const std::uint32_t rows : {3u, 40u, 5000u}) {
    std::mt19937 rng(rows);
    Quadratic store;
    Linear linear;
    std::map<std::pair<std::uint32_t, std::uint32_t>, double> fold;
    std::map<std::uint32_t, double> linear_fold;
    // A new column starts as 0.0 + bias, a new linear entry as the bias.
    const auto fold_in = [](auto& map, auto key, double bias, double first) {
      auto [it, fresh] = map.try_emplace(key, first);
      if (!fresh) it->second = oracle_sum(it->second, bias);
    };
    for (int step = 1; step <= 60000; ++step) {
      // Mostly ascending runs within a row, broken by jumps anywhere.
      const std::uint32_t i = rng() % rows, j = rng() % 3 == 0 ? step % 4000 : rng() % 4000;
      const double bias = biases[rng() % biases.size()];
      store.add(i, j, bias);
      fold_in(fold, std::pair{std::min(i, j), std::max(i, j)}, bias, 0.0 + bias);
      linear.add(j, bias);
      fold_in(linear_fold, j, bias, bias);
      if (step % 20000 == 0) {
        const Quadratic copy = store;  // pending state copied as it is
        EXPECT_EQ(copy.settled(), store.settled());
        Quadratic moved = Quadratic(copy);
        moved.settle();
        EXPECT_TRUE(moved.settled());
        EXPECT_EQ(moved.num_columns(), fold.size());
      }
    }
    if (rows == 5000u) {
      EXPECT_FALSE(store.settled());
    }
    store.settle();
    linear.settle();
    EXPECT_TRUE(store.settled() && linear.settled());
    std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t>> got, want;
    for (const TwoVarTerm& row : store.rows()) {
      for (const OneVarTerm& column : row.neighborhood.terms()) got.push_back({{row.idx, column.idx}, bits(column.bias)});
    }
    for (const auto& [key, bias] : fold) want.push_back({key, bits(bias)});
    EXPECT_EQ(got, want) << rows;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> got_linear, want_linear;
    for (const OneVarTerm& t : linear.terms()) got_linear.push_back({t.idx, bits(t.bias)});
    for (const auto& [id, bias] : linear_fold) want_linear.push_back({id, bits(bias)});
    EXPECT_EQ(got_linear, want_linear) << rows;
  }
}

// `+=` of a store (with new rows, rows present, and pending state on both sides) adds each pair as
// `add` would, in the other store's order; make_room before it leaves nothing to allocate.
TEST(Deferral, SumOfStoresAsPairByPairAdditions) {
  std::mt19937 rng(4);
  const std::vector<double> biases = oracle_biases();
  Quadratic a, b, want;
  for (int k = 0; k < 30000; ++k) {
    const std::uint32_t i = rng() % 3000, j = rng() % 3000;
    const double bias = biases[rng() % biases.size()];
    (k % 2 ? a : b).add(i, j, bias);
    if (k % 2) want.add(i, j, bias);
  }
  for (const TwoVarTerm& row : b.rows()) {
    for (const OneVarTerm& column : row.neighborhood.terms()) want.add(row.idx, column.idx, column.bias);
  }
  Quadratic with_room = a;
  a += b;
  with_room.make_room(b);
  const HeapUse use = heap_use_of([&] { with_room += b; });
  EXPECT_EQ(use.peak, 0);
  a.settle();
  with_room.settle();
  for (const Quadratic* got : {&a, &with_room}) {
    std::vector<std::array<std::uint64_t, 3>> x, y;
    for (const TwoVarTerm& row : got->rows()) {
      for (const OneVarTerm& c : row.neighborhood.terms()) x.push_back({row.idx, c.idx, bits(c.bias)});
    }
    for (const TwoVarTerm& row : want.rows()) {
      for (const OneVarTerm& c : row.neighborhood.terms()) y.push_back({row.idx, c.idx, bits(c.bias)});
    }
    EXPECT_EQ(x, y);
  }
}

TEST(HigherOrder, KeysZeroRulesAndDegree) {
  HigherOrder h;
  const std::vector<std::uint32_t> ids = {7, 3, 3};
  h.add(ids, 0.0);
  EXPECT_EQ(h.size(), 1u);  // created also for a zero bias
  EXPECT_EQ(h.entries().begin()->first, (TermKey{3, 3, 7}));
  EXPECT_EQ(h.at(std::vector<std::uint32_t>{3, 7, 3}), 0.0);
  EXPECT_TRUE(h.is_zero());
  EXPECT_TRUE(h == HigherOrder());
  EXPECT_EQ(h.degree(), 0u);  // a zero entry has no degree
  EXPECT_EQ(higher_order_key(ids), "3-3-7");

  HigherOrder g;
  g.add(std::vector<std::uint32_t>{1, 2, 3}, 1.0);
  g.add(std::vector<std::uint32_t>{4, 5, 6, 7}, -0.0);
  EXPECT_EQ(g.degree(), 3u);

  // +1 xyz and -1 abc are real terms, not a zero store.
  HigherOrder cancel;
  cancel.add(std::vector<std::uint32_t>{0, 1, 2}, 1.0);
  cancel.add(std::vector<std::uint32_t>{3, 4, 5}, -1.0);
  EXPECT_FALSE(cancel.is_zero());

  HigherOrder nan = g;
  nan *= kNan;
  EXPECT_FALSE(nan.is_zero());
  EXPECT_FALSE(nan == nan);
  g.clean();
  EXPECT_EQ(g.size(), 1u);
  EXPECT_THROW(h.add(std::vector<std::uint32_t>{1, 2}, 1.0), tessaro_error::Fault);

  TermKey parsed;
  EXPECT_TRUE(parse_higher_order_key("3-3-7", parsed));
  EXPECT_EQ(parsed, (TermKey{3, 3, 7}));
  EXPECT_FALSE(parse_higher_order_key("3--7", parsed));
  EXPECT_FALSE(parse_higher_order_key("", parsed));
}

TEST(HigherOrder, IterationOrderIsCanonical) {
  const std::vector<std::vector<std::uint32_t>> terms = {{1, 2, 3, 4}, {9, 0, 1}, {1, 2, 3}, {2, 2, 2}, {10, 1, 1}};
  HigherOrder forward, backward;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    forward.add(terms[i], 1.0);
    backward.add(terms[terms.size() - 1 - i], 1.0);
  }
  std::vector<TermKey> order;
  for (const auto& entry : forward) order.push_back(entry.first);
  EXPECT_EQ(order, (std::vector<TermKey>{{0, 1, 9}, {1, 1, 10}, {1, 2, 3}, {1, 2, 3, 4}, {2, 2, 2}}));
  EXPECT_EQ(tessaro_io::format_debug(forward), tessaro_io::format_debug(backward));
  EXPECT_EQ(tessaro_io::format_debug(forward),
            "HigherOrder { entries: {\"0-1-9\": 1.0, \"1-1-10\": 1.0, \"1-2-3\": 1.0, \"1-2-3-4\": 1.0, \"2-2-2\": 1.0} }");
}

// A store scaled by zero is present and empty; a sum that then brings many new rows at once (room
// made for them, the row index with it) places the lowest one where the index finds it, so a
// later addition to its pairs adds to them rather than making them again.
TEST(Quadratic, RowsAddedAfterAScaleByZeroAreFoundAgain) {
  for (std::uint32_t rows = 2; rows <= 70; ++rows) {
    Quadratic chain;
    for (std::uint32_t i = 0; i < rows; ++i) chain.add(i, i + 1, 1.0);
    Quadratic store;
    store.add(100, 101, 1.0);
    store *= 0.0;
    store.check_invariants();
    store += chain;
    store.check_invariants();
    store += chain;
    store.check_invariants();
    store.settle();
    ASSERT_EQ(store.num_columns(), rows) << rows;
    for (std::uint32_t i = 0; i < rows; ++i) ASSERT_EQ(store.at(i + 1, i), 2.0) << rows << " row " << i;
  }
}

// The same after a scale by zero, through additions one by one and through a copy of the empty
// store: whichever way the rows come, every row is in the index of a store of many.
TEST(Quadratic, EmptiedStoresTakeRowsOneByOneAndInCopies) {
  Quadratic store;
  for (std::uint32_t i = 0; i < 40; ++i) store.add(i, i + 1, 1.0);
  store *= 0.0;
  Quadratic copy = store;
  for (Quadratic* q : {&store, &copy}) {
    for (std::uint32_t i = 0; i < 40; ++i) {
      q->add(i, i + 1, 1.0);
      q->check_invariants();
    }
    for (std::uint32_t i = 0; i < 40; ++i) q->add(i, i + 1, 1.0);
    q->settle();
    EXPECT_EQ(q->num_columns(), 40u);
    for (std::uint32_t i = 0; i < 40; ++i) EXPECT_EQ(q->at(i, i + 1), 2.0);
  }
}

// Random sequences of every store operation, the store's invariants checked after each one and
// its reads compared with a map of the pairs at intervals: additions in and out of order, sums of
// stores, scales by zero and by numbers, negation, slots, rows appended, copies and moves, at
// sizes that cross the thresholds of the rows' index, of the at-once placement and of the held
// additions. Integer biases keep every sum exact, so any order of folding reads the same.
TEST(Quadratic, RandomOperationsKeepTheInvariantsAndReadAsAMap) {
  using Pairs = std::map<std::pair<std::uint32_t, std::uint32_t>, double>;
  for (const std::uint32_t span : {6u, 40u, 300u, 5000u}) {
    std::mt19937 rng(span);
    Quadratic store;
    Pairs want;
    const auto compare = [&](int step) {
      Quadratic settled = store;
      settled.settle();
      settled.check_invariants();
      Pairs got;
      for (const TwoVarTerm& row : settled.rows()) {
        for (const OneVarTerm& column : row.neighborhood.terms()) {
          ASSERT_TRUE(got.emplace(std::pair{row.idx, column.idx}, column.bias).second) << "a pair twice";
        }
      }
      ASSERT_EQ(got, want) << "span " << span << " step " << step;
      for (const auto& [pair, bias] : want) ASSERT_EQ(settled.at(pair.second, pair.first), bias);
    };
    const auto add = [&](std::uint32_t i, std::uint32_t j, double bias) {
      store.add(i, j, bias);
      if (bias != 0.0) want[{std::min(i, j), std::max(i, j)}] += bias;
    };
    const int steps = span == 5000u ? 90000 : 6000;
    for (int step = 0; step < steps; ++step) {
      const unsigned op = rng() % 1000;
      if (op < 900) {
        // Mostly ascending within a row, often far from the end.
        const std::uint32_t i = rng() % span, j = rng() % 4 == 0 ? static_cast<std::uint32_t>(step) % span : rng() % span;
        add(i, j, static_cast<double>(static_cast<int>(rng() % 7) - 3));
      } else if (op < 960) {
        // A sum of a store with fresh rows, rows present, and one row alone.
        Quadratic other;
        Pairs theirs;
        const std::uint32_t count = rng() % 4 == 0 ? 1 : rng() % 80;
        const std::uint32_t base = rng() % (span + 40);
        for (std::uint32_t k = 0; k < count; ++k) {
          const std::uint32_t i = base + k, j = i + 1 + rng() % 3;
          other.add(i, j, 1.0);
          theirs[{i, j}] += 1.0;
        }
        if (rng() % 2) other.make_room(other);  // a store made room for elsewhere stays a store
        if (rng() % 2) store.make_room(other);
        store += other;
        for (const auto& [pair, bias] : theirs) want[pair] += bias;
      } else if (op < 970) {
        store *= 0.0;
        want.clear();
      } else if (op < 980) {
        store *= -2.0;
        for (auto& entry : want) entry.second *= -2.0;
      } else if (op < 985) {
        store.negate();
        for (auto& entry : want) entry.second = -entry.second;
      } else if (op < 990) {
        const std::uint32_t i = rng() % span, j = rng() % span;
        store.slot(i, j) += 1.0;
        want[{std::min(i, j), std::max(i, j)}] += 1.0;
      } else if (op < 995) {
        Quadratic copy = store;
        store = rng() % 2 ? std::move(copy) : Quadratic(copy);
      } else {
        store.settle();
      }
      store.check_invariants();
      if (step % (steps / 12) == 0 || op >= 960) compare(step);
    }
    compare(steps);
  }
}

TEST(Linear, RandomAdditionsKeepTheInvariants) {
  std::mt19937 rng(17);
  Linear store;
  std::map<std::uint32_t, double> want;
  for (int step = 0; step < 40000; ++step) {
    const std::uint32_t id = rng() % 3 == 0 ? static_cast<std::uint32_t>(step) : rng() % 20000;
    const double bias = static_cast<double>(static_cast<int>(rng() % 5) - 2);
    store.add(id, bias);
    if (bias != 0.0) want[id] += bias;
    store.check_invariants();
    if (step % 5000 == 0 || step == 39999) {
      Linear settled = store;
      settled.settle();
      settled.check_invariants();
      std::map<std::uint32_t, double> got;
      for (const OneVarTerm& t : settled.terms()) got[t.idx] = t.bias;
      ASSERT_EQ(got, want) << step;
    }
  }
}

// A sum of higher-order stores keeps each entry's own NaN where both sides hold one; the linear
// and quadratic stores keep the added one.
TEST(HigherOrder, SumOfTwoNaNsKeepsTheEntrysOwn) {
  const std::vector<std::uint32_t> ids = {1, 2, 3};
  HigherOrder a, b;
  a.add(ids, kNan);
  b.add(ids, -kNan);
  a += b;
  EXPECT_FALSE(std::signbit(a.at(ids)));
  a.check_invariants();
  Quadratic q, r;
  q.add(1, 2, kNan);
  r.add(1, 2, -kNan);
  q += r;
  EXPECT_TRUE(std::signbit(q.at(1, 2)));
}

}  // namespace
