// The change-sense pass: forward on the model, backward on solutions, and the byte form of its
// artifact, checked against the zstd command-line tool.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "error_of.hpp"
#include "hex_bytes.hpp"
#include "serializer/compress.hpp"
#include "serializer/encode.hpp"
#include "transform/analysis/specs.hpp"
#include "transform/transformation/change_sense/pass.hpp"
#include "transform/transformation/change_sense/ser_artifact.hpp"
#include "transpiler/manager.hpp"
#include "zstd_tool.hpp"

namespace {

using namespace tessaro_transform::transformation::change_sense;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::VarRef;
using tessaro_core::solution::Solution;
using tessaro_serializer::SerCompressed;
using tessaro_serializer::SerVersioned;
using tessaro_transform::into_step;
using tessaro_transform::PassContext;
using tessaro_types::Vtype;

// An empty set of analysis results, for the tests that call forward directly instead of through a
// PassManager.
const tessaro_transpiler::AnalysisManager kNoResults;

// Sense Maximize, objective 3x - 2y + 5.
struct Maximizing {
  Model model{"m", Sense::Maximize};
  VarRef x = model.add_var("x", Vtype::Integer, std::nullopt);
  VarRef y = model.add_var("y", Vtype::Integer, std::nullopt);
  // The two coefficients and the constant differ in size and sign, so a term left out of the
  // negation shows up. Negated, the objective is -3x + 2y - 5.
  Maximizing() { model.set_objective(3.0 * x - 2.0 * y + 5.0); }
};

// The bits of every coefficient and of the offset, in the term walk's order.
std::vector<std::uint64_t> bits_of(const Expression& e) {
  // Bit patterns are compared because == on doubles treats 0.0 and -0.0 as equal.
  std::vector<std::uint64_t> bits;
  e.for_each_item([&bits](const tessaro_core::TermView& term) {
    bits.push_back(std::bit_cast<std::uint64_t>(term.bias));
    return true;
  });
  return bits;
}

// Runs the pass twice on one model. The first call goes from Maximize to Minimize and reports
// true; the second finds the target sense already set and must report false.
TEST(ChangeSense, ForwardNegatesTheObjectiveOnce) {
  Maximizing m;
  const ChangeSensePass pass(Sense::Minimize);
  EXPECT_EQ(pass.forward(m.model, PassContext(kNoResults)), ChangeSensePassArtifact{true});
  EXPECT_EQ(m.model.sense(), Sense::Minimize);
  const Expression& objective = m.model.objective();
  EXPECT_EQ(objective.linear(m.x.id()), -3.0);
  EXPECT_EQ(objective.linear(m.y.id()), 2.0);
  EXPECT_EQ(objective.offset(), -5.0);

  // At the target now: nothing is touched, not even a zero offset's sign.
  m.model.objective().set_offset(0.0);
  const std::vector<std::uint64_t> before = bits_of(m.model.objective());
  EXPECT_EQ(pass.forward(m.model, PassContext(kNoResults)), ChangeSensePassArtifact{false});
  EXPECT_EQ(bits_of(m.model.objective()), before);
  // A needless negation would turn the 0.0 offset into -0.0, which an equality check would accept,
  // so the sign bit is read directly.
  EXPECT_FALSE(std::signbit(m.model.objective().offset()));
  EXPECT_EQ(m.model.sense(), Sense::Minimize);
}

// The specs step runs first so that there is a result to drop. The model already has the target
// sense, so the second step reports no change, yet the cached specs must still be gone at the end.
TEST(ChangeSense, AStepInvalidatesSpecsEvenWhenNothingChanged) {
  Model model("m", Sense::Minimize);
  const tessaro_transpiler::TransformationOutput out = tessaro_transpiler::PassManager()
                                                           .add_step(into_step(tessaro_transform::analysis::SpecsAnalysis()))
                                                           .add_step(into_step(ChangeSensePass(Sense::Minimize)))
                                                           .run(std::move(model));
  EXPECT_FALSE(out.cache.contains("tessaro::specs"));
  // Entry 1 is the second step added. Both at and std::get throw if the entry is absent or is not
  // a transform, which fails the test.
  const auto& entry = std::get<tessaro_transpiler::PassEntry::Transform>(out.record.entries.at(1).value);
  EXPECT_EQ(ChangeSensePassArtifact::deserialize(entry.artifact.data), ChangeSensePassArtifact{false});
}

TEST(ChangeSense, Backward) {
  Solution given(Sense::Minimize);
  // One positive, one negative and one zero value, so that negation is seen in both directions and
  // on the sign of zero.
  given.set_obj_values(std::vector<double>{1.5, -2.0, 0.0});
  given.set_raw_energies(std::vector<double>{7.0, 8.0, 9.0});

  const Solution same = ChangeSensePass::backward({false}, given);
  EXPECT_EQ(same, given);
  EXPECT_EQ(same.sense(), Sense::Minimize);

  const Solution back = ChangeSensePass::backward({true}, given);
  EXPECT_EQ(back.sense(), Sense::Maximize);
  const std::vector<double>& values = *back.obj_values();
  EXPECT_EQ(values[0], -1.5);
  EXPECT_EQ(values[1], 2.0);
  // Negating 0.0 gives -0.0, which still equals 0.0; the sign bit is what shows that the value was
  // negated.
  EXPECT_TRUE(values[2] == 0.0 && std::signbit(values[2]));
  // Raw energies stay 7, 8, 9: only the objective values follow the sense.
  EXPECT_EQ(back.raw_energies(), given.raw_energies());

  Solution nan(Sense::Minimize);
  nan.set_obj_values(std::vector<double>{std::numeric_limits<double>::quiet_NaN()});
  // NaN is unequal even to itself, so EXPECT_EQ could not be used here.
  EXPECT_TRUE(std::isnan(ChangeSensePass::backward({true}, nan).obj_values()->at(0)));

  // Without objective values only the sense flips, whatever it was.
  Solution plain(Sense::Maximize);
  EXPECT_EQ(ChangeSensePass::backward({true}, plain).sense(), Sense::Minimize);
  EXPECT_FALSE(ChangeSensePass::backward({true}, plain).obj_values().has_value());
}

TEST(ChangeSenseArtifact, Message) {
  // Byte 08 is the tag of field 1 as a varint and 01 is true. False is the Protobuf default and is
  // left out, so its message is empty.
  EXPECT_EQ(to_hex(SerChangeSenseArtifact::create({true}).encode_to_bytes()), "0801");
  EXPECT_TRUE(SerChangeSenseArtifact::create({false}).encode_to_bytes().empty());
  EXPECT_EQ(debug_text(SerChangeSenseArtifact{true}), "SerChangeSenseArtifact { did_change: true }");

  // In the rows below, ff01 is a two-byte varint, 127 + 128 = 255. In 08010800 the field comes
  // twice, true and then false, so false holds. 1005 is field 2 as a varint and 1a00 is an empty
  // field 3; both are passed over.
  struct Case {
    const char* hex;
    bool did_change;
  };
  // Any non-zero varint is true, the last value holds, other fields are skipped.
  for (const Case& c : {Case{"", false}, Case{"0801", true}, Case{"0802", true}, Case{"08ff01", true},
                        Case{"08010800", false}, Case{"0800 0801", true}, Case{"1005 0801 1a00", true}}) {
    EXPECT_EQ(SerChangeSenseArtifact::decode_from_bytes(from_hex(c.hex)).did_change, c.did_change) << c.hex;
  }
  // 0a is field 1 again but length-delimited. Unknown fields are skipped, while a known field with
  // the wrong wire type is an error.
  EXPECT_EQ(error_of([] { SerChangeSenseArtifact::decode_from_bytes(from_hex("0a00")); }),
            "decoding failed: failed to decode Protobuf message: SerChangeSenseArtifact.did_change: invalid wire "
            "type: LengthDelimited (expected Varint)");
}

class ChangeSenseArtifactBytes : public ZstdTool {
 protected:
  // The zstd frame inside artifact bytes, checking the envelopes on the way.
  static std::vector<std::uint8_t> frame_of(const std::vector<std::uint8_t>& bytes) {
    // The checks are EXPECT rather than ASSERT because ASSERT returns without a value, which a
    // function returning a vector can't do.
    EXPECT_EQ(bytes.at(0), 0x12);  // field 2 of the version envelope: no version field
    const SerVersioned outer = tessaro_serializer::wire::decode<SerVersioned>(bytes);
    EXPECT_EQ(to_hex(outer.data).substr(0, 4), "0801");  // compressed
    const SerCompressed middle = tessaro_serializer::compressed_from_bytes(outer.data);
    EXPECT_TRUE(middle.compressed);
    return middle.data;
  }

  std::vector<std::uint8_t> unzstd(const std::vector<std::uint8_t>& frame) {
    write_file(path("frame.zst"), frame);
    // The -f flag lets the tool overwrite its output: one test calls this twice with the same file
    // names.
    run("zstd -q -d -f " + path("frame.zst") + " -o " + path("frame"));
    return read_file(path("frame"));
  }
};

TEST_F(ChangeSenseArtifactBytes, AreTheMessageInACompressedContainer) {
  for (const bool flag : {true, false}) {
    const std::vector<std::uint8_t> bytes = ChangeSensePassArtifact{flag}.serialize();
    // For false the frame holds an empty message, so the container is written even when there is
    // nothing to store.
    EXPECT_EQ(to_hex(unzstd(frame_of(bytes))), flag ? "0801" : "");
    EXPECT_EQ(ChangeSensePassArtifact::deserialize(bytes).did_change, flag);
  }
}

// The reverse direction: the command-line tool makes the frame and deserialize has to read it.
TEST_F(ChangeSenseArtifactBytes, ReadsFramesOfTheZstdTool) {
  write_file(path("message"), from_hex("0801"));
  run("zstd -q -19 -f " + path("message") + " -o " + path("message.zst"));
  // The flag is set by hand because the data is already a zstd frame and only needs wrapping.
  const SerCompressed middle{true, read_file(path("message.zst"))};
  const std::vector<std::uint8_t> bytes =
      tessaro_serializer::versioned_to_bytes(1, tessaro_serializer::compressed_to_bytes(middle));
  EXPECT_TRUE(ChangeSensePassArtifact::deserialize(bytes).did_change);
}

TEST(ChangeSenseArtifact, ReadingFailures) {
  // Uncompressed, and a version of 1: the one layout is read whatever the version.
  const auto plain = [](const char* hex, std::uint32_t version) {
    return tessaro_serializer::versioned_to_bytes(version,
                                                  tessaro_serializer::compress_bytes(from_hex(hex), false, std::nullopt));
  };
  EXPECT_TRUE(ChangeSensePassArtifact::deserialize(plain("0801", 1)).did_change);
  // decode takes the bare message with its version, without the envelopes that deserialize unwraps
  // first.
  EXPECT_EQ(ChangeSensePassArtifact::decode({from_hex("0801"), tessaro_serializer::Version::V1}),
            ChangeSensePassArtifact{true});
  EXPECT_EQ(error_of([&] { ChangeSensePassArtifact::deserialize(plain("0a00", 0)); }),
            "decoding failed: failed to decode Protobuf message: SerChangeSenseArtifact.did_change: invalid wire "
            "type: LengthDelimited (expected Varint)");

  const SerVersioned outer = tessaro_serializer::wire::decode<SerVersioned>(ChangeSensePassArtifact{true}.serialize());
  SerCompressed middle = tessaro_serializer::compressed_from_bytes(outer.data);
  // Only the frame loses its last byte. Both envelopes are then rebuilt around it, so they parse
  // and the error comes from decompression, not from Protobuf decoding.
  middle.data.pop_back();
  const std::vector<std::uint8_t> truncated =
      tessaro_serializer::versioned_to_bytes(0, tessaro_serializer::compressed_to_bytes(middle));
  EXPECT_EQ(error_of([&] { ChangeSensePassArtifact::deserialize(truncated); }), "compression failed: incomplete frame");
}

}  // namespace
