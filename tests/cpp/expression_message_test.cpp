// The expression message: layout 0 written and read, layout 1 read, on hand-made bytes.
#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/expression.hpp"
#include "error_of.hpp"
#include "heap_use.hpp"
#include "hex_bytes.hpp"
#include "serializer/compress.hpp"
#include "serializer/encodables.hpp"
#include "serializer/versions/v0/expression.hpp"
#include "serializer/versions/v1/expression.hpp"
#include "support.hpp"

namespace {

using namespace tessaro_core;
using tessaro_serializer::Version;
using tessaro_serializer::Versioned;
namespace v0 = tessaro_serializer::versions::v0;
namespace v1 = tessaro_serializer::versions::v1;

// "offset 1; linear 0:2; quadratic (0, 1):1.5; higher-order 0-1-2:0", "none" for an absent store.
std::string describe(const Expression& e) {
  // An absent store prints "none" while a present, empty one prints nothing after its name, so the
  // two stay apart in the expected texts. Biases go through the stream at its default of six
  // significant digits, which tells -0 from 0 and prints NaN as nan, but is no comparison of bits.
  std::ostringstream out;
  out << "offset " << e.offset() << "; linear";
  for (const auto& term : e.linear_store().terms()) out << ' ' << term.idx << ':' << term.bias;
  out << "; quadratic";
  if (!e.quadratic_store()) {
    out << " none";
  } else {
    for (const auto& row : e.quadratic_store()->rows()) {
      for (const auto& column : row.neighborhood.terms()) out << " (" << row.idx << ", " << column.idx << "):" << column.bias;
    }
  }
  out << "; higher-order";
  if (!e.higher_order_store()) {
    out << " none";
  } else {
    for (const auto& [key, bias] : *e.higher_order_store()) {
      out << ' ';
      for (std::size_t i = 0; i < key.size(); ++i) out << (i ? "-" : "") << key[i];
      out << ':' << bias;
    }
  }
  return out.str();
}

// Turns a read into one string, whether it succeeds or not, so that a table can hold the expected
// result in a single column. An empty outcome means that nothing was raised and the description
// stands. Each read gets a fresh environment without variables, so the ids in a message need not
// exist there.
std::string read_as(int layout, const std::vector<std::uint8_t>& bytes) {
  std::string read;
  const std::string outcome = outcome_of([&] {
    read = describe(layout == 0 ? v0::SerExpression::decode_from_bytes(bytes, ArcEnv())
                                : v1::SerExpression::decode_from_bytes(bytes, ArcEnv()));
  });
  return outcome.empty() ? read : outcome;
}

TEST(ExpressionMessage, WritesLayoutZero) {
  // Each case builds its expression on a new Kinds, and the ids in the lambdas are the positions
  // listed below. Payloads are hex in wire order: a key byte is the field number times 8 plus the
  // wire type, so 19 is field 3 as eight bytes, little-endian, and 12 is field 2 with a length
  // before its content.
  struct Case {
    const char* what;
    std::function<void(Expression&, Kinds&)> build;
    const char* payload;
  };
  // Kinds: b 0, s 1, i 2, r 3, c 4, t 5, ~b 6.
  const Case cases[] = {
      {"no terms, offset 0", [](Expression&, Kinds&) {}, ""},
      {"a constant writes field 3 alone", [](Expression& e, Kinds&) { e.set_offset(2.5); }, "19 0000000000000440"},
      {"-0.0 is not written", [](Expression& e, Kinds&) { e.set_offset(-0.0); }, ""},
      {"NaN is", [](Expression& e, Kinds&) { e.set_offset(std::nan("")); }, "19 000000000000f87f"},
      {"2 b", [](Expression& e, Kinds&) { e.add_linear(0, 2.0); }, "0801 120101 2208 0000000000000040"},
      {"3 t + 1: dense up to id 5",
       [](Expression& e, Kinds&) {
         // A single term at id 5 takes six flags and six values (0x30 is 48 bytes), with zeros for
         // ids 0 to 4, while field 1 still counts one variable.
         e.add_linear(5, 3.0);
         e.set_offset(1.0);
       },
       "0801 1206000000000001 19 000000000000f03f 2230 0000000000000000 0000000000000000 0000000000000000 "
       "0000000000000000 0000000000000000 0000000000000840"},
      {"s - s is written as 0.0 with its flag",
       [](Expression& e, Kinds&) {
         // The second addition leaves an entry of 0.0 rather than removing it. Ids 0 and 1 both
         // have the value 0.0 in the payload, and only the flags 00 01 tell the absent one from
         // the stored one.
         e.add_linear(1, 1.0);
         e.add_linear(1, -1.0);
       },
       "0801 12020001 2210 0000000000000000 0000000000000000"},
      {"~b: flagged, not counted", [](Expression& e, Kinds&) { e.add_linear(6, 1.0); },
       "1207 00000000000001 2238 0000000000000000 0000000000000000 0000000000000000 0000000000000000 "
       "0000000000000000 0000000000000000 000000000000f03f"},
      {"b s - b i: one row",
       [](Expression& e, Kinds&) {
         // The pair is given as (1, 0) but belongs to row 0, so both terms share one row with
         // columns 1 and 2 and length 2. Field 5 is 1 because it counts rows, not pairs. The three
         // flags are set by the quadratic terms alone, and no linear values are written.
         e.add_quadratic(1, 0, 1.0);
         e.add_quadratic(0, 2, -1.0);
       },
       "0803 1203010101 2801 320100 3a020102 4210 000000000000f03f 000000000000f0bf 4a0102"},
      {"a row of zeros is left out, and counted",
       [](Expression& e, Kinds&) {
         // The first two additions leave row 0 with a stored zero. Field 5 counts it and gives 2,
         // yet only row 1 with column 2 follows, so the declared size can exceed the rows present.
         // The flag of id 0 stays set too.
         e.add_quadratic(0, 1, 1.0);
         e.add_quadratic(0, 1, -1.0);
         e.add_quadratic(1, 2, 2.0);
       },
       "0803 1203010101 2802 320101 3a0102 4208 0000000000000040 4a0101"},
      {"a higher-order term of bias 0.0, the terms in key order",
       [](Expression& e, Kinds&) {
         // Both keys are given unsorted and the later one is added first. The payload has the ids
         // sorted within each term and the terms sorted by key, 0-1-2 before 1-2-3, with the
         // biases in the same order. The zero bias is written, unlike a quadratic row of zeros.
         const VarId late[] = {3, 1, 2};
         const VarId early[] = {2, 0, 1};
         e.add_higher_order(late, 0.5);
         e.add_higher_order(early, 0.0);
       },
       "0804 120401010101 5002 5a10 0000000000000000 000000000000e03f 6206 000102010203 6a020303"},
  };
  for (const Case& c : cases) {
    Kinds k;
    Expression e(k.env);
    c.build(e, k);
    // The expected payload goes through from_hex and to_hex as well, which drops the spaces that
    // group its fields.
    EXPECT_EQ(to_hex(v0::encode_expression_message(e)), to_hex(from_hex(c.payload))) << c.what;
  }
}

// A present, empty store and an absent one cannot be told apart in the message: a size of zero is
// the default value and takes no bytes. The whole expression therefore encodes to nothing, and
// nothing reads back as absent stores.
TEST(ExpressionMessage, EmptyStoresWriteSizeZeroAndReadAbsent) {
  Kinds k;
  Expression e(k.env, 0.0, {}, term::Quadratic(), term::HigherOrder());
  EXPECT_EQ(v0::encode_expression_message(e).size(), 0u);
  EXPECT_EQ(describe(v0::SerExpression::decode_from_bytes({}, k.env)),
            "offset 0; linear; quadratic none; higher-order none");
}

TEST(ExpressionMessage, WritingOverARemovedVariable) {
  Vars f(Vtype::Binary);
  Expression e = Expression::from_var(f.y);
  // The expression keeps its term on id 1 after the variable is gone. Building it does not fail,
  // writing does, because the writer needs the variable itself and not just its id.
  f.env.remove(f.y);
  EXPECT_EQ(error_of([&] { v0::encode_expression_message(e); }), "variable does not exist: 1");
}

// Reading takes more than the writer produces: lists out of order, repeated ids, sizes that
// disagree with the content and lists of unequal length. The cases fix which of these give an
// expression and which give an error, and the text of that error.
TEST(ExpressionMessage, Reads) {
  struct Case {
    const char* what;
    // A layout 0 message has no field 19, so layout 1 reads it by the dense rules and must give
    // the same result. This is why the loop below runs each case through layout 1 and only those
    // marked 0 through layout 0.
    int layout;  // 0: read alike by both layouts; 1: layout 1 alone
    const char* payload;
    const char* read;  // the expression, or the Decoding text, or the fault's message
  };
  // Row lengths add up to end positions in 32 bits. In the wrapping case the lengths are 1,
  // 4294967295 and 1: row 0 takes position 0 and ends at 1, row 7 ends at 0 and gets nothing, and
  // row 3 starts at 0 and takes the same column 1 again, giving (1, 3):2. Zero biases differ by
  // store: a quadratic size other than 0 makes the store even if no pair is left, while the
  // higher-order store appears only with a term that has a bias other than zero.
  const Case cases[] = {
      {"no bytes", 0, "", "offset 0; linear; quadratic none; higher-order none"},
      {"-0.0 is never written; read, it is kept", 0, "19 0000000000000080",
       "offset -0; linear; quadratic none; higher-order none"},
      {"NaN reads NaN", 0, "19 000000000000f87f", "offset nan; linear; quadratic none; higher-order none"},
      {"2 x0", 0, "0801 120101 2208 0000000000000040", "offset 0; linear 0:2; quadratic none; higher-order none"},
      {"x - x is not restored", 0, "120101 2208 0000000000000000", "offset 0; linear; quadratic none; higher-order none"},
      {"flags shorter than values", 0, "120101 2210 000000000000f03f 0000000000000040",
       "offset 0; linear 0:1; quadratic none; higher-order none"},
      {"row 4 with column 2", 0, "2801 320104 3a0102 4208 000000000000f83f 4a0101",
       "offset 0; linear; quadratic (2, 4):1.5; higher-order none"},
      {"quad_size 0 with rows", 0, "320104 3a0102 4208 000000000000f83f 4a0101",
       "offset 0; linear; quadratic none; higher-order none"},
      {"rows of zeros only: an empty store", 0, "2805 320100 3a0101 4208 0000000000000000 4a0101",
       "offset 0; linear; quadratic; higher-order none"},
      {"a row's end wraps: the next row starts over", 0,
       "2801 3203000703 3a0101 4208 0000000000000040 4a0701ffffffff0f01",
       "offset 0; linear; quadratic (0, 1):2 (1, 3):2; higher-order none"},
      {"pairs out of order, one twice", 0, "2801 32020300 3a03020201 4218 000000000000f03f 0000000000000040 "
       "0000000000000840 4a020201",
       "offset 0; linear; quadratic (0, 1):3 (2, 3):3; higher-order none"},
      {"rows written in descending order: the rows read before the descent are read again", 0,
       "2801 32020301 3a020402 4210 000000000000f03f 0000000000000040 4a020101",
       "offset 0; linear; quadratic (1, 2):2 (3, 4):1; higher-order none"},
      {"a descent inside a row, after a pair summing to zero", 0,
       "2801 320101 3a0405050302 4220 000000000000f03f 000000000000f0bf 0000000000000840 0000000000001040 4a0104",
       "offset 0; linear; quadratic (1, 2):4 (1, 3):3; higher-order none"},
      {"a descent, then a row past the columns", 0,
       "2801 3203030100 3a020402 4210 000000000000f03f 0000000000000040 4a03010101",
       "fault: SerExpression: quadratic row 2 ends at position 3, past quad_neighborhoods or "
       "quad_neighborhoods_values"},
      {"columns of one, two and three bytes, in two runs", 0,
       "2801 320100 3a03 05 8001 3a04 ffff03 06 4220 000000000000f03f 0000000000000040 0000000000000840 "
       "0000000000001040 4a0104",
       "offset 0; linear; quadratic (0, 5):1 (0, 6):4 (0, 128):2 (0, 65535):3; higher-order none"},
      {"a run of columns cut inside a two-byte varint", 0, "2801 320100 3a02 0180 4208 000000000000f03f 4a0101",
       "decoding failed: failed to decode Protobuf message: SerExpression.quad_neighborhoods: delimited length "
       "exceeded"},
      {"one row in two runs, ascending across them, its first bias 0.0", 0,
       "2801 32020101 3a03020305 4218 0000000000000000 000000000000f03f 0000000000000040 4a020201",
       "offset 0; linear; quadratic (1, 3):1 (1, 5):2; higher-order none"},
      {"one row in two runs, the second going back", 0,
       "2801 32020101 3a03030504 4218 000000000000f03f 0000000000000040 0000000000000840 4a020201",
       "offset 0; linear; quadratic (1, 3):1 (1, 4):3 (1, 5):2; higher-order none"},
      {"a variable with itself, then the next row", 0,
       "2801 32020203 3a020204 4210 000000000000f83f 0000000000000040 4a020101",
       "offset 0; linear; quadratic (2, 2):1.5 (3, 4):2; higher-order none"},
      {"a pair twice, its biases summing to zero, is not restored", 0,
       "2801 320100 3a020101 4210 000000000000f03f 000000000000f0bf 4a0102",
       "offset 0; linear; quadratic; higher-order none"},
      {"out of order, one pair summing to zero", 0,
       "2801 320100 3a03010201 4218 000000000000f03f 0000000000000040 000000000000f0bf 4a0103",
       "offset 0; linear; quadratic (0, 2):2; higher-order none"},
      {"7,3,3 and 3,7,3 land in one term", 0, "5002 5a10 000000000000f03f 0000000000000040 6206 070303030703 6a020303",
       "offset 0; linear; quadratic none; higher-order 3-3-7:3"},
      {"ho_size 0 with terms", 0, "5a08 000000000000f03f 6203 000102 6a0103",
       "offset 0; linear; quadratic none; higher-order none"},
      {"a term of bias 0.0 is not made, nor the store", 0, "5001 5a08 0000000000000000 6203 000102 6a0103",
       "offset 0; linear; quadratic none; higher-order none"},
      {"a term of bias -0.0 beside one of bias 1", 0,
       "5002 5a10 0000000000000080 000000000000f03f 6206 000102 010203 6a020303",
       "offset 0; linear; quadratic none; higher-order 1-2-3:1"},
      {"a term twice, its biases summing to zero, is not made", 0,
       "5002 5a10 000000000000f03f 000000000000f0bf 6206 000102 020100 6a020303",
       "offset 0; linear; quadratic none; higher-order none"},
      {"a row past the columns", 0, "2801 320100 3a0101 4208 000000000000f03f 4a0102",
       "fault: SerExpression: quadratic row 0 ends at position 2, past quad_neighborhoods or "
       "quad_neighborhoods_values"},
      {"a row past the values", 0, "2801 320100 3a020102 4208 000000000000f03f 4a0102",
       "fault: SerExpression: quadratic row 0 ends at position 2, past quad_neighborhoods or "
       "quad_neighborhoods_values"},
      {"a term past the ids", 0, "5001 5a08 000000000000f03f 6203 000102 6a0104",
       "fault: SerExpression: higher-order term 0 runs past the end of ho_indices"},
      {"a term of two ids", 0, "5001 5a10 000000000000f03f 000000000000f03f 6205 0001020304 6a020302",
       "decoding failed: SerExpression: higher-order term 1 has 2 ids, at least 3 are needed"},
      {"field 3 as a varint", 0, "1805",
       "decoding failed: failed to decode Protobuf message: SerExpression.offset: invalid wire type: Varint "
       "(expected SixtyFourBit)"},
      {"dense without is_new", 0, "1203010001 2218 0000000000001440 0000000000001840 0000000000001c40",
       "offset 0; linear 0:5 2:7; quadratic none; higher-order none"},
      {"flags and values in packed runs and single entries, appended in order", 0,
       "120101 1000 21 0000000000000040 1001 2208 000000000000f03f 120101 2210 0000000000000840 0000000000001040",
       "offset 0; linear 0:2 2:3 3:4; quadratic none; higher-order none"},
      {"flags as varints of several bytes: 128, a long zero, 5", 0,
       "1205 8001 8000 05 2218 000000000000f03f 0000000000000040 0000000000000840",
       "offset 0; linear 0:1 2:3; quadratic none; higher-order none"},
      {"eleven flags over zero and -0.0 biases, which are left out", 0,
       "120b 0101010101 0101010101 01 2258 0000000000000000 000000000000f03f 0000000000000080 0000000000000000 "
       "0000000000000000 0000000000000000 0000000000000000 0000000000000000 0000000000000080 0000000000000040 "
       "0000000000000840",
       "offset 0; linear 1:1 9:2 10:3; quadratic none; higher-order none"},
      {"sixteen flags, the first word all clear", 0,
       "1210 0000000000000000 0000000000000001 228001 0000000000000000 0000000000000000 0000000000000000 "
       "0000000000000000 0000000000000000 0000000000000000 0000000000000000 0000000000000000 0000000000000000 "
       "0000000000000000 0000000000000000 0000000000000000 0000000000000000 0000000000000000 0000000000000000 "
       "000000000000f0bf",
       "offset 0; linear 15:-1; quadratic none; higher-order none"},
      {"a run of values cut inside a value", 0, "2801 320100 3a0101 4207 00000000000000",
       "decoding failed: failed to decode Protobuf message: SerExpression.quad_neighborhoods_values: buffer underflow"},
      {"a run of flags cut inside a varint", 0, "1201 80 2208 000000000000f03f",
       "decoding failed: failed to decode Protobuf message: SerExpression.active: delimited length exceeded"},
      {"sparse: ids out of order and repeated", 1,
       "2220 000000000000f03f 0000000000000040 0000000000000840 0000000000001040 7204 05010500 980101",
       "offset 0; linear 0:4 1:2 5:4; quadratic none; higher-order none"},
      {"sparse: [2, 0] and [1.5, -1]", 1, "2210 000000000000f83f 000000000000f0bf 72020200 980101",
       "offset 0; linear 0:-1 2:1.5; quadratic none; higher-order none"},
      {"sparse: id 4 twice, a pair of bias 0.0", 1,
       "2218 000000000000f03f 0000000000000040 0000000000000000 7203040405 980101",
       "offset 0; linear 4:3; quadratic none; higher-order none"},
      {"sparse: id 4 twice, summing to zero", 1, "2210 000000000000f03f 000000000000f0bf 72020404 980101",
       "offset 0; linear; quadratic none; higher-order none"},
      {"sparse: three values, two ids", 1,
       "2218 000000000000f03f 0000000000000040 0000000000000840 72020001 980101",
       "offset 0; linear 0:1 1:2; quadratic none; higher-order none"},
      {"sparse: flags without ids", 1, "120101 2208 000000000000f03f 980101",
       "offset 0; linear; quadratic none; higher-order none"},
      {"sparse, with the stores of layout 0", 1, "2801 320104 3a0102 4208 000000000000f83f 4a0101 720100 980101",
       "offset 0; linear; quadratic (2, 4):1.5; higher-order none"},
  };
  for (const Case& c : cases) {
    const auto bytes = from_hex(c.payload);
    EXPECT_EQ(read_as(1, bytes), c.read) << c.what << " (layout 1)";
    if (c.layout == 0) {
      EXPECT_EQ(read_as(0, bytes), c.read) << c.what;
    }
  }
  // The same bytes give 0:-1 and 2:1.5 in layout 1. Layout 0 passes over fields 14 and 19 and sees
  // two values without flags; a value without its flag adds no term.
  EXPECT_EQ(read_as(0, from_hex("2210 000000000000f83f 000000000000f0bf 72020200 980101")),
            "offset 0; linear; quadratic none; higher-order none")
      << "layout 0 knows no sparse form";
}

// The two roads of reading quadratic rows, each taken by name, give the same store on random
// lists: rows written in the store's order (which the ordered road reads in its one pass, zero
// biases among them), and the same lists disturbed (an entry moved, a pair repeated, rows
// descending, a row ending before its start), which it hands to the general rules.
TEST(ExpressionMessage, QuadraticRowsReadAlikeOnBothRoads) {
  // The fixed seed repeats the same 300 rounds on each run, so the round number in a failure
  // message is enough to find the lists again.
  std::mt19937_64 rng(17);
  const auto text = [](const std::optional<term::Quadratic>& quadratic) {
    std::ostringstream out;
    // An absent store must not print like an empty one, or a road that failed to make the store
    // would go unnoticed.
    if (!quadratic) return std::string("none");
    for (const auto& row : quadratic->rows()) {
      out << row.idx << ":";
      for (const auto& column : row.neighborhood.terms()) out << ' ' << column.idx << '/' << column.bias;
      out << "; ";
    }
    return out.str();
  };
  std::size_t ordered_reads = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint32_t> rows;
    std::vector<std::uint32_t> columns;
    std::vector<double> values;
    std::vector<std::uint32_t> lens;
    for (std::uint32_t i = 0; i < 12; ++i) {
      if (rng() % 3 == 0) continue;
      // A size of 0 is drawn too, which gives a row that is listed but has no columns.
      const std::uint32_t size = static_cast<std::uint32_t>(rng() % 5);
      std::uint32_t j = i;
      rows.push_back(i);
      lens.push_back(size);
      for (std::uint32_t c = 0; c < size; ++c) {
        // Columns start above their row and grow by 1 to 3, so the pairs are strictly ascending
        // and none occurs twice. For row 2, steps of 1 and 3 give columns 3 and 6. This is the
        // order that the ordered road needs to finish its single pass.
        j += 1 + static_cast<std::uint32_t>(rng() % 3);
        columns.push_back(j);
        values.push_back(rng() % 6 == 0 ? (rng() % 2 ? 0.0 : -0.0) : static_cast<double>(rng() % 9) - 4.0);
      }
    }
    // Odd rounds are disturbed, unless no column was drawn: the picks below take a remainder by
    // the list sizes, which must not be zero.
    const bool disturbed = round % 2 == 1 && !columns.empty();
    if (disturbed) {
      switch (rng() % 4) {
        // Both picks can fall on the same column, and the list then stays in order. For this
        // reason no road is demanded of a disturbed round, only the same result.
        case 0: std::swap(columns[rng() % columns.size()], columns[rng() % columns.size()]); break;
        case 1:
          // The first row comes again at the end with the first column. If that row has columns of
          // its own, its first pair now stands twice and the biases have to be summed.
          columns.push_back(columns.front());
          values.push_back(1.5);
          rows.push_back(rows.front());
          lens.push_back(1);
          break;
        // Only the row ids are reversed. Lengths and columns stay in place, so the columns pass to
        // other rows and may be smaller than their new row id.
        case 2: std::reverse(rows.begin(), rows.end()); break;
        default: lens[rng() % lens.size()] = 0xffffffffu; break;  // the row wraps and adds nothing
      }
    }
    const tessaro_serializer::wire::PackedDoubles packed(values);
    // Each variable starts with the road that its check does not expect, so a call that never
    // reports the road taken fails the check instead of passing by chance.
    v0::QuadraticRead ordered_taken = v0::QuadraticRead::General;
    v0::QuadraticRead general_taken = v0::QuadraticRead::Ordered;
    std::string by_order;
    std::string by_rules;
    const std::string fault_by_order = outcome_of([&] {
      by_order = text(v0::read_quadratic(1, rows, columns, packed, lens, v0::QuadraticRead::Ordered, &ordered_taken));
    });
    const std::string fault_by_rules = outcome_of([&] {
      by_rules = text(v0::read_quadratic(1, rows, columns, packed, lens, v0::QuadraticRead::General, &general_taken));
    });
    // Faults are compared first, as text. A length of 4294967295 wraps only in a row that starts
    // after position 0: from 5 it ends at 4, and the next row starts there. In a row that starts
    // at 0 the end lies far past the columns, so a round can compare two messages, with both store
    // texts left empty.
    ASSERT_EQ(fault_by_order, fault_by_rules) << "round " << round;
    ASSERT_EQ(by_order, by_rules) << "round " << round;
    EXPECT_EQ(general_taken, v0::QuadraticRead::General);
    if (!disturbed) {
      // Equal results alone would not show that the ordered road was finished, since it may hand
      // over to the general rules. For lists in order it must report itself.
      EXPECT_EQ(ordered_taken, v0::QuadraticRead::Ordered) << "round " << round << ": lists in order, " << by_order;
    }
    ordered_reads += ordered_taken == v0::QuadraticRead::Ordered ? 1 : 0;
  }
  // The 150 even rounds are never disturbed, so each of them has to count here. A lower number
  // means that the comparison above mostly set the general rules against themselves.
  EXPECT_GE(ordered_reads, 150u);
}

TEST(ExpressionMessage, DeclaredSizesAllocateNothingLarge) {
  // ho_size and quad_size 2^32 - 1, one term each.
  const auto bytes = from_hex("50ffffffff0f 5a08 000000000000f03f 6203 000102 6a0103 "
                              "28ffffffff0f 320100 3a0101 4208 000000000000f03f 4a0101");
  std::string read;
  // The limit is on the largest single allocation, and describe runs inside the measured call.
  // Reserving room by either declared size would ask for billions of entries and exceed it at
  // once.
  EXPECT_LT(heap_use_of([&] { read = describe(v0::SerExpression::decode_from_bytes(bytes, ArcEnv())); }).largest,
            4096u);
  // The declared sizes matter only as zero or not zero; what is read follows from the lists. The
  // higher-order fields come before the quadratic ones here, which makes no difference to the
  // result.
  EXPECT_EQ(read, "offset 0; linear; quadratic (0, 1):1; higher-order 0-1-2:1");
}

TEST(ExpressionMessage, EntryPoints) {
  Kinds k;
  Expression e(k.env);
  e.add_linear(0, 2.0);
  const std::string payload = "0801 120101 2208 0000000000000040";
  // Two length prefixes wrap the payload: it has 15 bytes (0f), and with its own key and length 17
  // (11). With no compression asked for, the payload stands in the container as it is.
  EXPECT_EQ(to_hex(tessaro_serializer::encode_expression(e, std::nullopt, std::nullopt)),
            to_hex(from_hex("1211 120f " + payload)));

  // The version picks the layout: field 19 means something to layout 1 alone.
  const auto sparse = from_hex("2208 0000000000000040 720103 980101");
  // Data without a version is read as layout 0, so the sparse term on id 3 appears only when V1 is
  // named.
  for (auto [version, read] : {std::pair{std::optional<Version>(), "offset 0; linear; quadratic none; higher-order none"},
                               std::pair{std::optional(Version::V0), "offset 0; linear; quadratic none; higher-order none"},
                               std::pair{std::optional(Version::V1), "offset 0; linear 3:2; quadratic none; higher-order none"}}) {
    const Expression decoded = tessaro_serializer::decode_expression(Versioned{sparse, version}, k.env);
    EXPECT_EQ(describe(decoded), read);
    // Ids mean something only within an environment, so the result must belong to the one passed
    // in and not to a copy.
    EXPECT_TRUE(decoded.env().same(k.env));
  }

  // Compressed at level 3, and read back through the whole container.
  const auto container = tessaro_serializer::encode_expression(e, true, std::nullopt);
  // The order matters: the container is opened first, its data is decompressed next, and only then
  // does decode_expression get the plain payload, which has to equal the uncompressed one byte for
  // byte.
  const Versioned read = tessaro_serializer::decompress_versioned(tessaro_serializer::versioned_from_bytes(container));
  EXPECT_EQ(to_hex(read.data), to_hex(from_hex(payload)));
  EXPECT_EQ(describe(tessaro_serializer::decode_expression(read, k.env)), describe(e));
}

TEST(ExpressionMessage, DebugTextsAndClear) {
  v0::SerExpression zero;
  zero.offset = 1.5;
  zero.ho_lens = {3};
  zero.clear();
  // The text lists each field in declaration order, defaults included, so a single comparison
  // shows that clear() left nothing of the offset and the length set above.
  EXPECT_EQ(tessaro_serializer::wire::debug_text(zero),
            "SerExpression { num_variables: 0, active: [], offset: 0.0, linear: [], quad_size: 0, "
            "quad_neighborhood_indices: [], quad_neighborhoods: [], quad_neighborhoods_values: [], "
            "quad_neighborhoods_len: [], ho_size: 0, ho_values: [], ho_indices: [], ho_lens: [] }");
  v1::SerExpression one;
  one.is_new = true;
  one.linear = {1.5};
  EXPECT_EQ(tessaro_serializer::wire::debug_text(one),
            "SerExpression { is_new: true, num_variables: 0, active: [], offset: 0.0, linear_values: [1.5], "
            "linear_indices: [], quad_size: 0, quad_neighborhood_indices: [], quad_neighborhoods: [], "
            "quad_neighborhoods_values: [], quad_neighborhoods_len: [], ho_size: 0, ho_values: [], ho_indices: [], "
            "ho_lens: [] }");
  one.clear();
  // A flag that survived clear() would make a dense message read next into the same object count
  // as sparse, and its linear terms would be lost for want of ids.
  EXPECT_FALSE(one.is_new);
  EXPECT_TRUE(one.linear.empty());
}

}  // namespace
