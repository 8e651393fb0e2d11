// The solution messages: layout 1 written and read, layout 0 read (and its writer), and the
// solution row of the entry points.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/solution/solution.hpp"
#include "error_of.hpp"
#include "heap_use.hpp"
#include "hex_bytes.hpp"
#include "serializer/compress.hpp"
#include "serializer/encodables.hpp"
#include "serializer/versions/v0/solution.hpp"
#include "serializer/versions/v0/timing.hpp"
#include "serializer/versions/v1/solution.hpp"

namespace {

using namespace tessaro_core::solution;
using tessaro_serializer::Version;
using tessaro_serializer::Versioned;
using tessaro_types::Sense;
namespace v0 = tessaro_serializer::versions::v0;
namespace v1 = tessaro_serializer::versions::v1;
using Bytes = std::vector<std::uint8_t>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Seventeen significant digits are enough to tell any two different finite doubles apart, so equal
// texts mean equal values. Short values still print short, as 0.25 does.
std::string list_text(const std::vector<double>& values) {
  std::ostringstream out;
  out << std::setprecision(17);
  for (std::size_t i = 0; i < values.size(); ++i) out << (i == 0 ? "" : " ") << values[i];
  return out.str();
}

// One character per sample, the first sample leftmost. Hex bytes in these cases read the other way
// round, with the first flag in the lowest bit.
std::string flags_text(const std::vector<bool>& flags) {
  std::string out;
  for (bool f : flags) out.push_back(f ? '1' : '0');
  return out;
}

// Follows the iteration order of the map, so the text shows the order of the names as well as
// their flags.
std::string results_text(const Solution::Results& results) {
  std::string out;
  for (const auto& [name, flags] : results) out += (out.empty() ? "" : " ") + name + ":" + flags_text(flags.to_vector());
  return out;
}

// "Minimize | x binary [1 0 1] | counts [1 1 1] | obj - | raw - | feasible - | c - | b - | timing -",
// each list printed where it is present (results as name:flags).
std::string describe(const Solution& s) {
  // For the lists of energies and for feasibility, "-" means absent and "[]" present but empty, a
  // difference that the expected texts rely on. For the two maps of results "-" means that the map
  // is empty.
  std::string out(tessaro_types::to_string(s.sense()));
  for (const auto& [name, column] : s.columns()) {
    out += " | " + name + " " + kind_name(column.kind()) + " [" + list_text(column.values()) + "]";
  }
  // The counts become doubles to share list_text, so counts above 2^53 may print rounded.
  std::vector<double> counts(s.counts().begin(), s.counts().end());
  out += " | counts [" + list_text(counts) + "]";
  out += " | obj " + (s.obj_values() ? "[" + list_text(*s.obj_values()) + "]" : std::string("-"));
  out += " | raw " + (s.raw_energies() ? "[" + list_text(*s.raw_energies()) + "]" : std::string("-"));
  out += " | feasible " + (s.feasible() ? "[" + flags_text(*s.feasible()) + "]" : std::string("-"));
  out += " | c " + (s.constraint_results().empty() ? std::string("-") : results_text(s.constraint_results()));
  out += " | b " + (s.variable_bounds().empty() ? std::string("-") : results_text(s.variable_bounds()));
  out += " | timing " + std::string(s.timing() ? "yes" : "-");
  return out;
}

// The solution a read gives, described, or the outcome of the read.
template <class Read>
std::string read_outcome(Read&& read) {
  // outcome_of gives an empty text when nothing was thrown. The description is assigned after a
  // successful read, so a failure cannot leave half a description behind.
  std::string text;
  const std::string outcome = outcome_of([&] { text = describe(read()); });
  return outcome.empty() ? text : outcome;
}

// Goes through the encoded bytes, so a case meets the message as a reader would: a field left at
// its default is not in the bytes, and the reader has to cope with its absence.
std::string read_v1(const v1::SerSolution& m) {
  return read_outcome([&] { return v1::SerSolution::decode_from_bytes(m.encode_to_bytes()); });
}
std::string read_v0(const v0::SerSolution& m) {
  return read_outcome([&] { return v0::SerSolution::decode_from_bytes(m.encode_to_bytes()); });
}

// Each row counts once. The counts are set before any column is added, so the columns that follow
// must have this number of values.
Solution with_counts(Sense sense, std::size_t rows) {
  Solution s(sense);
  s.set_counts(std::vector<std::uint64_t>(rows, 1));
  return s;
}

std::string encoded(const Solution& s) { return to_hex(v1::encode_solution_message(s)); }

// The tag 1a is field 3 with a length-delimited value. The sense is written as its name, so these
// bytes occur in each layout 1 message of a minimizing solution.
const std::string kMinimize = text_field_hex("1a", "Minimize");

TEST(SolutionMessage, Writes) {
  Solution x = with_counts(Sense::Minimize, 3);
  x.add_binary("x", std::vector<double>{1, 0, 1});
  // In order: 3 samples (08 03), the name x (12 01 78), the sense, the type code 0 for binary (2a
  // 01 00), the bits of 1, 0, 1 as 05 with the first row lowest, one binary column (38 01) and the
  // three counts (62 03 01 01 01).
  EXPECT_EQ(encoded(x), "0803120178" + kMinimize + "2a010032010538016203010101");
  EXPECT_EQ(encoded(x), to_hex(from_hex("08 03 12 01 78 1a 08 4d 69 6e 69 6d 69 7a 65 2a 01 00 32 01 05 38 01 62 03 "
                                        "01 01 01")));
  // Zero numbers and empty lists take no bytes, so a solution without columns is its sense alone.
  EXPECT_EQ(encoded(Solution(Sense::Minimize)), kMinimize);

  // Spin column s stands between the two binary columns, which shows that each kind has a store of
  // its own and that the type codes give the order of the columns.
  Solution kinds = with_counts(Sense::Maximize, 3);
  kinds.add_binary("a", std::vector<double>{1, 0, 0});
  kinds.add_spin("s", std::vector<double>{-1, -1, 1});
  kinds.add_binary("b", std::vector<double>{0, 1, 1});
  kinds.add_integer("i", std::vector<double>{-2, 0, 300});
  kinds.add_real("r", std::vector<double>{0.5, -0.0, 2});
  const v1::SerSolution m = v1::SerSolution::create(kinds);
  EXPECT_EQ(to_hex(m.sample_types), "0001000203");
  // The bits run column after column without padding: a takes bits 0 to 2 as 1, 0, 0 and b bits 3
  // to 5 as 0, 1, 1, so bits 0, 4 and 5 are set, which is 0x31.
  EXPECT_EQ(to_hex(m.bins), "31");
  EXPECT_EQ(m.n_bins, 2u);
  // A set bit stands for -1. The values -1, -1, 1 set bits 0 and 1, which is 0x03.
  EXPECT_EQ(to_hex(m.spins), "03");
  EXPECT_EQ(m.n_spins, 1u);
  EXPECT_EQ(m.ints, (std::vector<std::int64_t>{-2, 0, 300}));
  // -2 as a plain ten-byte varint, then 0 and 300.
  EXPECT_NE(encoded(kinds).find("520d" "feffffffffffffffff01" "00" "ac02"), std::string::npos);

  // A timing at the epoch without QPU time: field 4 of length 0.
  Solution timed(Sense::Minimize);
  timed.set_timing(Timing{});
  EXPECT_EQ(encoded(timed), kMinimize + "2200");

  // Results sample after sample, in the maps' order; feasibility is not written.
  Solution results = with_counts(Sense::Minimize, 2);
  results.add_real("r", std::vector<double>{1, 2});
  results.set_constraint_result("c0", {true, false});
  results.set_constraint_result("c1", {true, true});
  results.set_feasible(std::vector<bool>{false, false});
  const v1::SerSolution r = v1::SerSolution::create(results);
  // Sample 0 has c0 and c1 true, sample 1 has c0 false and c1 true. In that order the bits are 1,
  // 1, 0, 1 from the lowest, which is 0x0b.
  EXPECT_EQ(to_hex(r.constraints), "0b");
  EXPECT_EQ(r.n_constraints, 2u);
  EXPECT_EQ(r.constraint_names, (std::vector<std::string>{"c0", "c1"}));
  // The solution was given false for both samples, but the read derives feasibility from the
  // results: sample 0 passes both constraints and sample 1 fails c0, hence 10.
  EXPECT_EQ(describe(v1::SerSolution::decode_from_bytes(r.encode_to_bytes())),
            "Minimize | r real [1 2] | counts [1 1] | obj - | raw - | feasible [10] | c c0:10 c1:11 | b - | timing -");

  EXPECT_EQ(tessaro_serializer::wire::debug_text(v1::SerSolution{}),
            "SerSolution { num_samples: 0, variable_names: [], sense: \"\", timing: None, sample_types: [], bins: [], "
            "n_bins: 0, spins: [], n_spins: 0, ints: [], reals: [], counts: [], obj_values: [], raw_energies: [], "
            "constraints: [], n_constraints: 0, constraint_names: [], variable_bounds: [], n_variable_bounds: 0, "
            "variable_bound_names: [] }");
}

// Values that are not of their kind (a column made from values as they are): binary values are
// 1 when they truncate to 1, spin values -1 when they truncate to -1; integers are truncated and
// saturate; NaN is 0.
TEST(SolutionMessage, WritesValuesByTruncation) {
  // Six rows per kind, so a bit position is a row. For the binary column rows 0 (1.9) and 4 (1.0)
  // truncate to 1, which sets bits 0 and 4, or 0x11; the spin column sets the same bits for -1.5
  // and -1.0.
  Solution s = with_counts(Sense::Minimize, 6);
  s.store("b", Column(ColumnKind::Binary, {1.9, 2.0, kNaN, 0.99, 1.0, 256.0}));
  s.store("s", Column(ColumnKind::Spin, {-1.5, -2.0, kNaN, -0.5, -1.0, -255.0}));
  s.store("i", Column(ColumnKind::Integer, {1e300, -1e300, kNaN, 2.7, -2.7, 9223372036854775808.0}));
  const v1::SerSolution m = v1::SerSolution::create(s);
  EXPECT_EQ(to_hex(m.bins), "11");
  EXPECT_EQ(to_hex(m.spins), "11");
  // The last input is 2^63, one more than the largest 64-bit integer, so it saturates just as
  // 1e300 does.
  EXPECT_EQ(m.ints, (std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::max(),
                                               std::numeric_limits<std::int64_t>::min(), 0, 2, -2,
                                               std::numeric_limits<std::int64_t>::max()}));
}

TEST(SolutionMessage, WriterFaults) {
  // Without columns a solution has no rows, and results of two samples are more than it holds:
  // the writer refuses them, the message builder below it treats them as a fault.
  Solution s(Sense::Minimize);
  s.set_constraint_result("c", {true, false});
  Bytes written;
  // encode_solution checks the lengths first and reports an ordinary error. The vector stays empty
  // because the throw comes before the assignment.
  EXPECT_EQ(outcome_of([&] { written = tessaro_serializer::encode_solution(s, false, std::nullopt); }),
            "sample incorrect length: constraint result 'c' has 2 values, the solution has 0 rows");
  EXPECT_TRUE(written.empty());
  // The builder called directly skips that check, so the same solution ends as a fault here. Code
  // that calls create or encode_solution_message itself must bring lists of matching length.
  EXPECT_EQ(outcome_of([&] { v1::SerSolution::create(s); }),
            "fault: SerSolution: the results of 'c' are more than the first column's values");
  Solution bounds(Sense::Minimize);
  bounds.set_variable_bound_result("x", {true});
  EXPECT_EQ(outcome_of([&] { tessaro_serializer::encode_solution(bounds, false, std::nullopt); }),
            "sample incorrect length: variable bound result 'x' has 1 values, the solution has 0 rows");
  // A result list of length 0 agrees with 0 rows, so a name without flags is accepted.
  Solution empty_results(Sense::Minimize);
  empty_results.set_constraint_result("c", {});
  EXPECT_EQ(outcome_of([&] { tessaro_serializer::encode_solution(empty_results, false, std::nullopt); }), "");

  // One second before the epoch. The timing part of the message has no form for an earlier start,
  // so the builder stops instead of writing another time.
  Solution early(Sense::Minimize);
  early.set_timing(Timing{{-1, 0}, {}, std::nullopt});
  EXPECT_EQ(outcome_of([&] { v1::encode_solution_message(early); }), "fault: timing: the start lies before the epoch");
}

// Fills in the fields that nearly all cases need and leaves the rest at their defaults. The types
// are passed as a braced list of small numbers that becomes a string of raw codes, so {0, 4} means
// the bytes 0 and 4, not digits.
v1::SerSolution message_v1(std::uint64_t samples, std::vector<std::string> names, std::string types) {
  v1::SerSolution m;
  m.num_samples = samples;
  m.variable_names = std::move(names);
  m.sample_types.assign(types.begin(), types.end());
  m.sense = "Minimize";
  return m;
}

TEST(SolutionMessage, ReadsLayout1) {
  const std::string kNotFound = "decoding failed: Matching variant not found";
  // A message with nothing but a sense. It is enough for a read to succeed, since no columns, no
  // samples and no counts agree with each other.
  const auto sensed = [](std::string sense) {
    v1::SerSolution m;
    m.sense = std::move(sense);
    return m;
  };
  // No bytes decode to a message whose sense is empty, and an empty sense matches neither
  // direction. Layout 1 thus has no default for it, in contrast to layout 0.
  EXPECT_EQ(read_outcome([] { return v1::SerSolution::decode_from_bytes(Bytes{}); }), kNotFound);
  EXPECT_EQ(read_v1(sensed("Min")),
            "Minimize | counts [] | obj - | raw - | feasible - | c - | b - | timing -");
  // Eight characters are the length of "Maximize", so the comparison is about the sense alone. The
  // short form is accepted, but case and trailing blanks matter.
  EXPECT_EQ(read_v1(sensed("Max")).substr(0, 8), "Maximize");
  EXPECT_EQ(read_v1(sensed("minimize")), kNotFound);
  EXPECT_EQ(read_v1(sensed("Maximize ")), kNotFound);

  struct Case {
    const char* what;
    v1::SerSolution message;
    std::string read;
  };
  std::vector<Case> cases;
  // Takes the message by value, so a block can go on changing its m for the next case without
  // touching the cases already listed.
  const auto add = [&](const char* what, v1::SerSolution m, std::string read) {
    cases.push_back({what, std::move(m), std::move(read)});
  };
  {
    // The type codes pair with the names by position. Code 4 takes no values from any store and
    // leaves no column, and the columns after it still find theirs.
    v1::SerSolution m = message_v1(2, {"x", "skipped", "s", "i", "r"}, {0, 4, 1, 2, 3});
    // Bit 0 is clear and bit 1 set, so x reads 0, 1.
    m.bins = {0x02};
    m.n_bins = 1;
    m.spins = {0xfd};  // bits beyond the column's are ignored
    m.n_spins = 1;
    // 2^53 + 1 has no double of its own and becomes 2^53, which is the value in the expected text.
    m.ints = {9007199254740993, std::numeric_limits<std::int64_t>::min()};
    m.reals = {0.25, -1.5, 7.0};  // one value more than the columns take
    m.counts = {3, 4};
    m.obj_values = {1.0, 2.0};
    // Present but without bytes, which reads as a timing at its default values. An unset field
    // reads as no timing.
    m.timing = Bytes{};
    add("every kind, code 4 skipped, empty timing", m,
        "Minimize | x binary [0 1] | s spin [-1 1] | i integer [9007199254740992 -9.2233720368547758e+18] | r real "
        "[0.25 -1.5] | counts [3 4] | obj [1 2] | raw - | feasible - | c - | b - | timing yes");
  }
  {
    v1::SerSolution m = message_v1(2, {"x", "y"}, {0, 0});
    m.counts = {1, 1};
    // Bits 0 to 3 are 1, 0, 0, 1. The first two belong to x and the next two to y, so x reads 1, 0
    // and y 0, 1.
    m.bins = {0x09};
    m.n_bins = 2;
    // Two constraints per sample: bits 0 and 1 are sample 0 (1, 1), bits 2 and 3 sample 1 (0, 1),
    // so c0 is 10 and c1 is 11. No names are in the message, which gives the constraints c0 and c1
    // by position and the bounds the names of the columns.
    m.constraints = {0x0b};
    m.n_constraints = 2;
    m.variable_bounds = {0x0f};
    m.n_variable_bounds = 2;
    add("default constraint names, bound names from the columns", m,
        "Minimize | x binary [1 0] | y binary [0 1] | counts [1 1] | obj - | raw - | feasible [10] | c c0:10 c1:11 | "
        "b x:11 y:11 | timing -");
  }
  {
    v1::SerSolution m = message_v1(1, {"a", "b"}, {0, 0});
    m.bins = {0x01};
    // One binary column is declared, so a uses up the values and b finds none.
    m.n_bins = 1;
    m.counts = {1};
    add("n_bins 1 with two binary columns", m, "fault: SerSolution: too few binary values for column 'b'");
    // With 0 samples a column needs no values, and the same disagreement between n_bins and the
    // type codes goes unnoticed.
    m.num_samples = 0;
    m.counts = {};
    add("the same without samples", m,
        "Minimize | a binary [] | b binary [] | counts [] | obj - | raw - | feasible - | c - | b - | timing -");
  }
  {
    // An unknown code ends the read as a fault, unlike code 4, which is passed over.
    v1::SerSolution m = message_v1(1, {"a", "b"}, {5, 0});
    add("code 5", m, "fault: internal error: entered unreachable code: invalid vtype number");
    // Doubles just below 2^63 are 1024 apart, so this value lies halfway and the tie goes to 2^63.
    // That is no longer a 64-bit integer, and the column is refused.
    m.ints = {9223372036854775296};  // 2^63 - 512 is the double 2^63
    // One type code for two names: the read gets as far as column a, and the second name plays no
    // part in either of the next two outcomes.
    m.sample_types = {2};
    m.counts = {1};
    add("an integer beyond the range of a double's integers", m, "sample contains incompatible variable assignments");
    m.ints = {};
    add("too few integers", m, "fault: SerSolution: too few integer values for column 'a'");
  }
  {
    // Declares 0 samples while the results hold a set bit. The bit is ignored, and no entry for c
    // is made.
    v1::SerSolution m = message_v1(0, {}, "");
    m.constraint_names = {"c"};
    m.n_constraints = 1;
    m.constraints = {0x01};
    add("results without samples", m, "Minimize | counts [] | obj - | raw - | feasible - | c - | b - | timing -");
    m.num_samples = 2;
    // Two samples of one constraint: bit 0 is clear and bit 1 set, so c reads 01. This decoder
    // lets results stand without columns; decode_solution does not, as the entry point case shows.
    m.constraints = {0x02};
    add("results of samples without columns", m,
        "Minimize | counts [] | obj - | raw - | feasible [01] | c c:01 | b - | timing -");
    // Both positions write to the same key, so c would collect four flags for two samples.
    m.constraint_names = {"c", "c"};
    m.n_constraints = 2;
    add("a name given twice", m, "fault: SerSolution: the results of 'c' outnumber the samples");
  }
  {
    v1::SerSolution m = message_v1(3, {"r"}, {3});
    m.reals = {1, 2, 3};
    // The real column sets the number of rows to 3, and the other lists are measured against it.
    // Once the counts agree, the raw energies are the next list to fail.
    m.counts = {1, 1};
    add("counts that disagree with the columns", m,
        "decoding failed: SerSolution: counts has 2 values, the solution has 3 rows");
    m.counts = {1, 1, 1};
    m.raw_energies = {1, 2, 3, 4};
    add("raw energies that disagree", m,
        "decoding failed: SerSolution: raw_energies has 4 values, the solution has 3 rows");
    m.raw_energies = {};
    // Three samples of three constraints need 9 bits, and one byte has 8. Two whole samples fit,
    // so each constraint ends up with 2 flags instead of a last row filled in part.
    m.constraints = {0x3f};
    m.n_constraints = 3;
    add("results that stop after two samples", m,
        "decoding failed: SerSolution: constraint result 'c0' has 2 values, the solution has 3 rows");
    // The second byte supplies bit 8, which is sample 2 of c2. It is clear, so c2 reads 110 and
    // the third row is infeasible.
    m.constraints = {0xff, 0x00};
    add("three whole rows", m,
        "Minimize | r real [1 2 3] | counts [1 1 1] | obj - | raw - | feasible [110] | c c0:111 c1:111 c2:110 | b - | "
        "timing -");
  }
  for (const Case& c : cases) EXPECT_EQ(read_v1(c.message), c.read) << c.what;

  // Malformed bytes name the field; the timing's own errors come through.
  EXPECT_EQ(read_outcome([] { return v1::SerSolution::decode_from_bytes(from_hex("0a0100")); }),
            "decoding failed: failed to decode Protobuf message: SerSolution.num_samples: invalid wire type: "
            "LengthDelimited (expected Varint)");
  // The outer field 22 is well formed with 2 bytes. The wrong wire type is inside the timing, and
  // the message names the timing's field, not that of the solution around it.
  EXPECT_EQ(read_outcome([] { return v1::SerSolution::decode_from_bytes(from_hex(kMinimize + "22021001")); }),
            "decoding failed: failed to decode Protobuf message: SerTiming.end: invalid wire type: Varint (expected "
            "SixtyFourBit)");
  // Reals and counts unpacked.
  EXPECT_EQ(read_outcome([] {
              // The tag 59 holds a single real and 60 a single count, each outside a packed list.
              // Protobuf readers accept both forms of a repeated number, so a writer that does not
              // pack is still understood.
              return v1::SerSolution::decode_from_bytes(
                  from_hex("0801 120172 " + kMinimize + "2a0103 59000000000000f03f 6007"));
            }),
            "Minimize | r real [1] | counts [7] | obj - | raw - | feasible - | c - | b - | timing -");
}

// The sizes a message declares are not backed by its length, so the reader must compare them with
// the bits that are there before it reserves memory. Otherwise a few bytes could ask for more than
// any machine has.
TEST(SolutionMessage, DeclaredSamplesAllocateNothingLarge) {
  // num_samples 2^62 with one constraint result: a few dozen bytes.
  v1::SerSolution m = message_v1(std::uint64_t{1} << 62, {}, "");
  m.constraint_names = {"c"};
  m.n_constraints = 1;
  // One byte holds at most 8 flags of a single constraint, far from the 2^62 samples declared.
  m.constraints = {0x01};
  const Bytes bytes = m.encode_to_bytes();
  EXPECT_LT(bytes.size(), 40u);
  // Set inside the measured call and read after it, so one read answers both questions: how large
  // its largest allocation was and how it ended.
  std::string outcome;
  EXPECT_LT(heap_use_of([&] { outcome = read_outcome([&] { return v1::SerSolution::decode_from_bytes(bytes); }); })
                .largest,
            4096u);
  EXPECT_EQ(outcome, "decoding failed: SerSolution: num_samples 4611686018427387904 exceeds the samples the message "
                     "holds");
  // Declared column counts are bounded by the bits the fields hold.
  v1::SerSolution columns = message_v1(std::uint64_t{1} << 40, {"a"}, {0});
  // One sample count and one column count of 2^40 against 8 bits of values. The measured call
  // includes the encoding of this message as well, which also stays below the limit.
  columns.n_bins = std::uint64_t{1} << 40;
  columns.bins = {0xff};
  EXPECT_LT(heap_use_of([&] { outcome = read_v1(columns); }).largest, 4096u);
  EXPECT_EQ(outcome, "fault: SerSolution: too few binary values for column 'a'");
}

// An entry whose vector is present, even when it is empty. A bare OptBoolVec{} has no vector, and
// the reader treats the two differently.
v0::OptBoolVec flags(std::vector<bool> values) { return v0::OptBoolVec{v0::BoolVec{std::move(values)}}; }

TEST(SolutionMessage, ReadsLayout0) {
  // Other than in layout 1, a message without a sense reads as Minimize, and the empty message
  // gives empty lists of energies instead of absent ones.
  EXPECT_EQ(read_v0(v0::SerSolution{}), "Minimize | counts [] | obj [] | raw [] | feasible - | c - | b - | timing -");

  struct Case {
    const char* what;
    v0::SerSolution message;
    std::string read;
  };
  std::vector<Case> cases;
  const auto add = [&](const char* what, v0::SerSolution m, std::string read) {
    cases.push_back({what, std::move(m), std::move(read)});
  };
  // A new message for each block, so a change in one does not reach the others. The blocks below
  // state what differs from it.
  const auto two_samples = [] {
    v0::SerSolution m;
    m.num_samples = 2;
    m.variable_names = {"a", "b", "s"};
    m.sample_types = {0, 0, 1};
    // Values of one kind run sample after sample, and the distance between two values of a column
    // is the number of columns of that kind, 2 here: a takes positions 0 and 2, b positions 1 and
    // 3. Layout 1 stores column after column instead.
    m.bins = {1, 0, 0, 1};  // a0 b0 a1 b1
    m.spins = {-1, 1};
    m.counts = {1, 2};
    m.sense = "Minimize";
    return m;
  };
  add("the stride rule", two_samples(),
      "Minimize | a binary [1 0] | b binary [0 1] | s spin [-1 1] | counts [1 2] | obj - | raw - | feasible - | c - | "
      "b - | timing -");
  {
    v0::SerSolution m = two_samples();
    m.obj_values = {1, 2};
    m.raw_energies = {3, 4};
    // One false flag makes the whole list of raw energies absent. The objective values have no
    // flags in this message and are kept.
    m.has_raw_energy = {true, false};
    add("flags", m,
        "Minimize | a binary [1 0] | b binary [0 1] | s spin [-1 1] | counts [1 2] | obj [1 2] | raw - | feasible - | "
        "c - | b - | timing -");
  }
  {
    v0::SerSolution m = two_samples();
    // Each entry holds the flags of one sample, with the constraints told apart by position.
    // Sample 0 gives c0 true and c1 false, sample 1 gives both true; its third flag has no partner
    // in sample 0 and is left out.
    m.constraints = {flags({true, false}), flags({true, true, true})};
    add("constraints by position", m,
        "Minimize | a binary [1 0] | b binary [0 1] | s spin [-1 1] | counts [1 2] | obj - | raw - | feasible [01] | "
        "c c0:11 c1:01 | b - | timing -");
    // Five names, three of them columns: a key for each, a repeated name once.
    m.variable_bounds = {flags({true, true, true, true, true, true}), flags({false, true, true, true, true})};
    // Flags pair with names by position, and t stands at positions 3 and 5. Sample 0 has six flags
    // and gives t two, sample 1 has five and gives it one more: three flags for two samples.
    m.variable_names = {"a", "b", "s", "t", "u", "t"};
    add("a repeated name collects the results of both positions", m,
        "fault: SerSolution: the results of 't' outnumber the samples");
    // With five flags in sample 0 position 5 is no longer reached, so t has one flag per sample.
    // The names t and u have results although there are just three type codes and thus no columns
    // for them. Sample 0 fails c1 and sample 1 fails the bound of a, so neither is feasible.
    m.variable_bounds[0] = flags({true, true, true, true, true});
    add("a bound key for every name", m,
        "Minimize | a binary [1 0] | b binary [0 1] | s spin [-1 1] | counts [1 2] | obj - | raw - | feasible [00] | "
        "c c0:11 c1:01 | b a:10 b:11 s:11 t:11 u:11 | timing -");
    // An entry without a vector discards all constraint results, so the error of the next case is
    // about the bounds alone.
    m.constraints.push_back(v0::OptBoolVec{});
    // Sample 0 has a flag for a, sample 1 has flags for a and b. That leaves b with one flag for
    // two rows, which the length check reports.
    m.variable_bounds = {flags({true}), flags({false, true})};
    m.variable_names = {"a", "b", "s"};
    add("an entry without vector, and bounds of other lengths than the samples", m,
        "decoding failed: SerSolution: variable bound result 'b' has 1 values, the solution has 2 rows");
    // The bounds now have an entry without a vector too. They are dropped like the constraints,
    // uneven lengths included, and with no results left feasibility is absent.
    m.variable_bounds.push_back(v0::OptBoolVec{});
    add("no results at all", m,
        "Minimize | a binary [1 0] | b binary [0 1] | s spin [-1 1] | counts [1 2] | obj - | raw - | feasible - | c - | "
        "b - | timing -");
  }
  {
    v0::SerSolution m = two_samples();
    // Three entries are the results of three samples, and two are declared. Both lists are too
    // long, and the constraints are reported because they are read first.
    m.variable_bounds = {flags({true, true, true}), flags({true, true, true})};
    m.constraints = {flags({true}), flags({false}), flags({true})};
    add("results of more samples than the columns", m, "fault: SerSolution: the results of 'c0' outnumber the samples");
    // Layout 0 does not pass over results when there are no samples, as layout 1 does: the first
    // flag already outnumbers them.
    m.num_samples = 0;
    add("no samples: no columns, and results of samples fault", m,
        "fault: SerSolution: the results of 'c0' outnumber the samples");
  }
  {
    v0::SerSolution m = two_samples();
    // The fifth value continues at the distance 2 and falls to a, which then has positions 0, 2
    // and 4.
    m.bins = {1, 0, 0, 1, 1};
    add("a ragged column", m, "decoding failed: SerSolution: column 'a' has 3 values, num_samples is 2");
    m.bins = {1};
    add("a kind with fewer values than samples", m, "fault: SerSolution: too few binary values for column 'a'");
    // Binary and spin values are numbers in this layout, not bits, so values outside 0 and 1, or
    // outside -1 and 1, can occur and are refused.
    m.bins = {1, 0, 2, 1};
    add("a binary value of 2", m, "sample contains incompatible variable assignments");
    m.bins = {1, 0, 0, 1};
    m.spins = {0, 1};
    add("a spin value of 0", m, "sample contains incompatible variable assignments");
    m.spins = {-1, 1};
    m.sample_types = {0, 0, 7};
    add("code 7", m, "fault: internal error: entered unreachable code: invalid vtype number");
    // Two binary columns share the name x. The second replaces the first, so x reads positions 1
    // and 3 of the values, 0 and 1. The spin values left over from the common message belong to no
    // column and are ignored.
    m.sample_types = {0, 4, 0};
    m.variable_names = {"x", "skipped", "x"};
    add("a name twice with code 0", m,
        "Minimize | x binary [0 1] | counts [1 2] | obj - | raw - | feasible - | c - | b - | timing -");
  }
  {
    v0::SerSolution m;
    m.num_samples = 1;
    m.variable_names = {"i"};
    m.sample_types = {2};
    m.ints = {9007199254740993};
    m.counts = {5};
    add("2^53 + 1", m, "Minimize | i integer [9007199254740992] | counts [5] | obj - | raw - | feasible - | c - | b - | "
                       "timing -");
    // The column fixes the number of rows at 1, so an empty list of counts is too short and is not
    // replaced by a default.
    m.counts = {};
    add("no counts beside a column", m, "decoding failed: SerSolution: counts has 0 values, the solution has 1 rows");
  }
  for (const Case& c : cases) EXPECT_EQ(read_v0(c.message), c.read) << c.what;
}

// Without a sense the direction is inferred from the sample marked as best: if a feasible sample
// has a smaller objective value, the best one cannot be a minimum, so the sense is Maximize. In
// all other readable cases it is Minimize.
TEST(SolutionMessage, Layout0InfersTheSense) {
  struct Case {
    const char* what;
    std::vector<double> obj;
    std::vector<bool> feasible;  // empty: no results
    std::optional<std::uint64_t> best;
    std::optional<std::string> sense;
    const char* read;
  };
  // With values 5 and 3 and index 0 as best, 3 is smaller, so the answer depends on the second
  // sample being feasible. A NaN ranks above 3. Ties, missing feasibility and a missing index
  // leave Minimize.
  const Case cases[] = {
      {"best above a feasible sample", {5, 3}, {true, true}, 0, std::nullopt, "Maximize"},
      {"best below", {3, 5}, {true, true}, 0, std::nullopt, "Minimize"},
      {"the smaller one infeasible", {5, 3}, {true, false}, 0, std::nullopt, "Minimize"},
      {"a NaN best", {kNaN, 3}, {true, true}, 0, std::nullopt, "Maximize"},
      {"ties", {3, 3}, {true, true}, 1, std::nullopt, "Minimize"},
      {"no feasibility", {5, 3}, {}, 0, std::nullopt, "Minimize"},
      {"no best index", {5, 3}, {true, true}, std::nullopt, std::nullopt, "Minimize"},
      {"a best index beyond", {5, 3}, {true, true}, 2, std::nullopt,
       "fault: SerSolution: best_sample_idx 2 is beyond the objective values"},
      {"a sense given, the index not read", {5, 3}, {true, true}, 99, "Max", "Maximize"},
      {"a sense in lower case", {5, 3}, {true, true}, 0, "maximize", "decoding failed: Matching variant not found"},
  };
  for (const Case& c : cases) {
    v0::SerSolution m;
    m.num_samples = 2;
    m.variable_names = {"r"};
    m.sample_types = {3};
    m.reals = {0, 0};
    m.counts = {1, 1};
    m.obj_values = c.obj;
    m.best_sample_idx = c.best;
    m.sense = c.sense;
    // One bound result per sample for the column r, so the feasibility of a sample is exactly the
    // flag in the table.
    if (!c.feasible.empty()) m.variable_bounds = {flags({c.feasible[0]}), flags({c.feasible[1]})};
    const std::string read = read_v0(m);
    // Compares as many characters as the table gives, so a row can state the sense alone or a
    // whole error text.
    EXPECT_EQ(read.substr(0, std::string_view(c.read).size()), c.read) << c.what;
  }
}

TEST(SolutionMessage, Layout0Writes) {
  // Optional fields are written once they are set, even to a value that equals the default: index
  // 0, an empty timing and an empty sense each appear in the bytes.
  v0::SerSolution m;
  m.spins = {-1};
  m.best_sample_idx = 0;
  m.timing = Bytes{};
  m.constraints = {v0::OptBoolVec{}, flags({}), flags({true})};
  m.sense = "";
  // The tag 2a holds -1 as a ten-byte varint, 68 the index, 72 the timing and 92 01 the sense. The
  // three entries under 82 01 have lengths 0, 2 and 5: no vector, an empty vector and a vector
  // holding one true.
  EXPECT_EQ(to_hex(m.encode_to_bytes()), "2a0affffffffffffffffff01" "6800" "7200" "820100" "8201020a00" "820105" "0a03"
                                         "0a0101" "920100");
  EXPECT_EQ(tessaro_serializer::wire::debug_text(flags({true})), "OptBoolVec { vector: Some(BoolVec { values: [true] }) }");
  const std::string debug = tessaro_serializer::wire::debug_text(v0::SerSolution{});
  EXPECT_EQ(debug.substr(0, 60), "SerSolution { num_samples: 0, sample_len: 0, sample_types: [");
  const std::string end = "variable_names: [], constraints: [], variable_bounds: [], sense: None }";
  EXPECT_EQ(debug.substr(debug.size() - end.size()), end);

  // A failure inside an entry names the levels innermost first.
  EXPECT_EQ(read_outcome([] { return v0::SerSolution::decode_from_bytes(from_hex("82010b0a09090000000000000000")); }),
            "decoding failed: failed to decode Protobuf message: BoolVec.values: OptBoolVec.vector: "
            "SerSolution.constraints: invalid wire type: SixtyFourBit (expected Varint)");
  // The entry under 8a 01 has a varint where its vector should be, so the failure is one level
  // higher than above and the text names two fields instead of three.
  EXPECT_EQ(read_outcome([] { return v0::SerSolution::decode_from_bytes(from_hex("8a01020801")); }),
            "decoding failed: failed to decode Protobuf message: OptBoolVec.vector: SerSolution.variable_bounds: "
            "invalid wire type: Varint (expected LengthDelimited)");
}

TEST(SolutionMessage, EntryPoints) {
  Solution s = with_counts(Sense::Maximize, 1);
  s.add_spin("s", std::vector<double>{-1});
  const Bytes bytes = tessaro_serializer::encode_solution(s, false, std::nullopt);
  // The container begins with its own field 1, the version, as a varint of value 1.
  EXPECT_EQ(to_hex(bytes).substr(0, 4), "0801");
  // Compression must not change what is read: the version and the solution come back the same
  // either way.
  for (auto compress : {false, true}) {
    const Bytes container = tessaro_serializer::encode_solution(s, compress, std::nullopt);
    const Versioned read = tessaro_serializer::decompress_versioned(tessaro_serializer::versioned_from_bytes(container));
    EXPECT_EQ(read.version, Version::V1);
    EXPECT_EQ(tessaro_serializer::decode_solution(read), s);
  }

  // Field 2 a varint: no SerVersioned, so the whole input is a layout-1 payload, whose field 2 is
  // a text (layout 0 would take it as `sample_len`).
  const Bytes no_container = from_hex("1001" + text_field_hex("1a", "Max"));
  const Versioned unversioned =
      tessaro_serializer::decompress_versioned(tessaro_serializer::versioned_from_bytes(no_container));
  EXPECT_FALSE(unversioned.version.has_value());
  const std::string kLayout1 =
      "decoding failed: failed to decode Protobuf message: SerSolution.variable_names: invalid wire type: Varint "
      "(expected LengthDelimited)";
  // Without a version the payload is read as layout 1, so it fails with the same text as when that
  // version is stated. Layout 0 is used when the version says so and is not tried as a second
  // choice.
  EXPECT_EQ(read_outcome([&] { return tessaro_serializer::decode_solution(unversioned); }), kLayout1);
  EXPECT_EQ(read_outcome([&] { return tessaro_serializer::decode_solution(Versioned{no_container, Version::V1}); }),
            kLayout1);
  // Layout 0 keeps its sense in field 18, so the text in field 3 is not taken for one and the
  // result is Minimize, not Maximize.
  EXPECT_EQ(read_outcome([&] { return tessaro_serializer::decode_solution(Versioned{no_container, Version::V0}); }),
            "Minimize | counts [] | obj [] | raw [] | feasible - | c - | b - | timing -");

  // Two samples, no columns and one constraint result for each: what the writer refuses (results
  // without columns) is refused when read.
  const Bytes results_only = from_hex("0802" + kMinimize + "8a010103 900101");
  EXPECT_EQ(read_outcome([&] { return tessaro_serializer::decode_solution(Versioned{results_only, Version::V1}); }),
            "decoding failed: SerSolution: constraint result 'c0' has 2 values, the solution has 0 rows");
}

// Columns of over a million values, whose storage asks for huge pages, hold the values given: made
// from a matrix, read back from their bytes, and unpacked from their bits.
TEST(SolutionMessage, LargeColumnsHoldTheirValues) {
  // Three more than 2^20, so the number of rows is not a multiple of 8 and the last byte of the
  // packed column is filled in part.
  constexpr std::size_t kRows = (std::size_t{1} << 20) + 3;
  const std::vector<ColumnKind> kinds = {ColumnKind::Binary, ColumnKind::Integer, ColumnKind::Real};
  std::mt19937_64 rng(5);
  std::vector<double> matrix(kRows * kinds.size());  // one row after the other
  std::vector<std::vector<double>> given(kinds.size(), std::vector<double>(kRows));
  for (std::size_t i = 0; i < kRows; ++i) {
    given[0][i] = static_cast<double>(rng() & 1);
    // The shift keeps the sign and leaves a magnitude of at most 2^51, which a double holds
    // exactly. The integers therefore survive the conversion in both directions.
    given[1][i] = static_cast<double>(static_cast<std::int64_t>(rng()) >> 12);
    given[2][i] = std::ldexp(static_cast<double>(static_cast<std::int64_t>(rng())), -40);
    // Row i starts at i times the number of columns, which is the order the strides below
    // describe.
    for (std::size_t k = 0; k < kinds.size(); ++k) matrix[i * kinds.size() + k] = given[k][i];
  }
  // Strides are in bytes: 24 from row to row and 8 from column to column. The 3 must equal the
  // number of kinds above, or the columns would be read askew.
  constexpr std::ptrdiff_t kRowStride = 3 * sizeof(double);
  // A view of the matrix and not a copy, so the matrix must stay alive until the columns have been
  // made from it.
  const StridedMatrix strided{reinterpret_cast<const char*>(matrix.data()), kRows, kinds.size(), kRowStride,
                              sizeof(double)};
  MatrixColumns made = Column::tolerant(strided, kinds, std::nullopt);
  Solution s = with_counts(Sense::Minimize, kRows);
  // Each column is moved out once and must not be used through made afterwards.
  for (std::size_t k = 0; k < kinds.size(); ++k) s.store("v" + std::to_string(k), std::move(made.columns[k]));
  const Bytes container = tessaro_serializer::encode_solution(s, true, 1);
  const Solution read = tessaro_serializer::decode_solution(
      tessaro_serializer::decompress_versioned(tessaro_serializer::versioned_from_bytes(container)));
  // The solution made from the matrix and the one read back are held against the same given
  // values, so a failure shows whether the columns were wrong before the message was written.
  for (const Solution* solution : {static_cast<const Solution*>(&s), &read}) {
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      const Column& column = solution->columns().at("v" + std::to_string(k));
      // The binary column is the one held as bits; integers and reals are held as plain values.
      EXPECT_EQ(column.packed(), k == 0);
      EXPECT_TRUE(column.values() == given[k]) << k;
    }
  }
}

// Random solutions of the four kinds come back whole, with feasibility derived from the results.
TEST(SolutionMessage, RoundTrip) {
  // A fixed seed gives the same solutions in each run, so a failing round can be repeated.
  std::mt19937_64 rng(22);
  // Draws from 0 to n - 1; n must not be 0.
  const auto draw = [&](std::uint64_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int round = 0; round < 300; ++round) {
    // A quarter of the rounds have no rows, the others have 1 to 20.
    const std::size_t rows = draw(4) == 0 ? 0 : 1 + draw(20);
    Solution s = with_counts(draw(2) == 0 ? Sense::Minimize : Sense::Maximize, rows);
    std::vector<std::uint64_t> counts(rows);
    // Shifting by 0 to 63 spreads the counts over all magnitudes, from a single bit to the full
    // 64, and so over all lengths of a varint. A shift by 64 would be undefined.
    for (auto& c : counts) c = rng() >> draw(64);
    s.set_counts(counts);
    const std::size_t columns = draw(8);
    for (std::size_t c = 0; c < columns; ++c) {
      // Up to seven columns share ten names, so a name can come up more than once in a round.
      const std::string name = "v" + std::to_string(draw(10));
      std::vector<double> values(rows);
      switch (draw(4)) {
        case 0:
          for (auto& v : values) v = static_cast<double>(rng() & 1);
          s.add_binary(name, values);
          break;
        case 1:
          for (auto& v : values) v = (rng() & 1) != 0 ? -1.0 : 1.0;
          s.add_spin(name, values);
          break;
        case 2:
          for (auto& v : values) v = static_cast<double>(static_cast<std::int64_t>(rng()) >> draw(64));
          s.add_integer(name, values);
          break;
        default:
          for (auto& v : values) v = std::ldexp(static_cast<double>(static_cast<std::int64_t>(rng())), -int(draw(80)));
          s.add_real(name, values);
      }
    }
    // Asked of the solution, because without columns it has no rows however many counts were set.
    // The lists drawn below then are empty.
    const std::size_t n = s.num_rows();
    const auto values = [&] {
      std::vector<double> out(n);
      // At most 53 bits remain after the shift and the divisor is a power of two, so each value is
      // an exact double.
      for (auto& v : out) v = static_cast<double>(static_cast<std::int64_t>(rng() >> 11)) / 1024.0;
      return out;
    };
    if (draw(2) == 0) s.set_obj_values(values());
    if (draw(2) == 0) s.set_raw_energies(values());
    const auto flags_of = [&] {
      std::vector<bool> out(n);
      for (std::size_t i = 0; i < n; ++i) out[i] = draw(4) != 0;
      return out;
    };
    // Results need rows to belong to: the writer refuses flags for a solution without columns.
    if (n > 0 && s.num_columns() > 0) {
      for (std::size_t k = draw(4); k > 0; --k) s.set_constraint_result("k" + std::to_string(draw(20)), flags_of());
      for (const auto& entry : s.columns()) {
        if (draw(2) == 0) s.set_variable_bound_result(entry.first, flags_of());
      }
    }
    if (draw(2) == 0) {
      const auto time = [&] {
        // The seconds are never negative, since the writer does not accept a start before the
        // epoch, and the second part stays below 10^9. Nothing orders the two times, so an end
        // before the start must come back unchanged as well.
        return WallTime{static_cast<std::int64_t>(draw(1 << 20)), static_cast<std::uint32_t>(draw(1000000000))};
      };
      s.set_timing(Timing{time(), time(), draw(2) == 0 ? std::nullopt : std::optional<double>(-0.5 * draw(9))});
    }

    // What comes back: feasibility from the results, and empty lists of energies absent.
    Solution expected = s;
    std::optional<std::vector<bool>> feasible;
    if (!s.constraint_results().empty() || !s.variable_bounds().empty()) {
      // Starts with each sample feasible, and a single false flag in any constraint or bound
      // result then clears it. Without results feasibility stays absent, which is not the same as
      // all true.
      feasible.emplace(n, true);
      for (const auto* results : {&s.constraint_results(), &s.variable_bounds()}) {
        for (const auto& entry : *results) {
          for (std::size_t i = 0; i < n; ++i) (*feasible)[i] = (*feasible)[i] && entry.second[i];
        }
      }
    }
    expected.set_feasible(feasible);
    // An empty list leaves no bytes in the message, so the reader cannot tell it from an absent
    // one.
    if (s.obj_values() && s.obj_values()->empty()) expected.set_obj_values(std::nullopt);
    if (s.raw_energies() && s.raw_energies()->empty()) expected.set_raw_energies(std::nullopt);

    for (auto compress : {false, true}) {
      const Bytes bytes = tessaro_serializer::encode_solution(s, compress, 3);
      const Solution read = tessaro_serializer::decode_solution(
          tessaro_serializer::decompress_versioned(tessaro_serializer::versioned_from_bytes(bytes)));
      ASSERT_EQ(read, expected) << describe(s) << "\nread back: " << describe(read);
      // Compares the names as lists, which pins their order too.
      EXPECT_EQ(read.variable_names(), s.variable_names());
      EXPECT_EQ(results_text(read.constraint_results()), results_text(s.constraint_results()));
      // Equal solutions, equal bytes.
      EXPECT_EQ(tessaro_serializer::encode_solution(read, compress, 3), bytes);
    }
  }
}

}  // namespace
