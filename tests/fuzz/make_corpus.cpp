// Writes the seed corpora of the fuzz targets from real objects: the byte forms of small and
// medium models, their environments, objectives and constraint collections (with higher-order
// terms), solutions with every column type, the records of pipeline runs, timings, and LP texts
// and MPS texts with every section. Usage: make_fuzz_corpus <corpus dir>; each target's seeds land in
// <corpus dir>/<target>/, named by their content, a few KB each at most.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/ops/arithmetic.hpp"
#include "core/solution/solution.hpp"
#include "serializer/encodables.hpp"
#include "serializer/encode.hpp"
#include "serializer/versions/v0/timing.hpp"
#include "transform/register.hpp"
#include "transform/transformations.hpp"
#include "transpiler/manager.hpp"
#include "transpiler/pipeline.hpp"
#include "transpiler/envelope.hpp"
#include "transpiler/record_message.hpp"
#include "translate/lp/translator.hpp"
#include "translate/mps/translator.hpp"

namespace {

namespace fs = std::filesystem;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_serializer::Bytes;
using tessaro_types::Vtype;

// Set by main before the first call of keep, which builds its paths below it.
fs::path out_dir;

// Keeps `bytes` as a seed of `target`, named by a hash of the content.
void keep(const std::string& target, const Bytes& bytes) {
  // FNV-1a over 64 bits: the byte is xored in before the multiplication, which wraps around. Equal
  // content gives an equal name, so a seed kept twice for one target overwrites its own file.
  std::uint64_t hash = 14695981039346656037ull;
  for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  // Sixteen hex digits, padded with zeros, and the terminating null.
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  fs::create_directories(out_dir / target);
  // Binary mode keeps the stream from translating line feeds, which would change the seed on some
  // platforms.
  std::ofstream(out_dir / target / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void keep_text(const std::string& target, const std::string& text) { keep(target, Bytes(text.begin(), text.end())); }

// The payload of a container, as the wire target takes it: the index of its layout first.
void keep_wire(std::uint8_t layout, const Bytes& container) {
  // Takes off both the version envelope and the compression envelope, so whether the container was
  // compressed makes no difference to the seed.
  const auto payload = tessaro_serializer::decompress_versioned(tessaro_serializer::versioned_from_bytes(container));
  Bytes input{layout};
  input.insert(input.end(), payload.data.begin(), payload.data.end());
  keep("wire", input);
}

// Two parts as the *_env targets take them: a 16-bit length, the environment, the rest.
Bytes two_parts(const Bytes& env, const Bytes& rest) {
  // Low byte first, as split reads it: an environment of 300 bytes starts with 2c 01. It must stay
  // under 65536 bytes, because higher bits of the length are dropped and split would then cut in
  // the wrong place.
  Bytes input{static_cast<std::uint8_t>(env.size()), static_cast<std::uint8_t>(env.size() >> 8)};
  input.insert(input.end(), env.begin(), env.end());
  input.insert(input.end(), rest.begin(), rest.end());
  return input;
}

// The same payload under the other version, for the readers of layout 1.
Bytes as_version_1(const Bytes& container) {
  // Unpacks the container and wraps the same payload again, so the message bytes stay as they were
  // and only the envelopes are new.
  const auto payload = tessaro_serializer::decompress_versioned(tessaro_serializer::versioned_from_bytes(container));
  return tessaro_serializer::versioned_to_bytes(1, tessaro_serializer::compress_bytes(payload.data.copy(), false, {}));
}

// A model of `n` variables of every type, with linear, quadratic and higher-order terms; for `lp`
// (the LP and MPS writers), without spin variables and higher-order terms.
Model model_of(std::size_t n, bool lp = false) {
  Model model(std::string("m") + std::to_string(n), tessaro_types::Sense::Minimize);
  std::vector<tessaro_core::VarRef> vars;
  const Vtype types[] = {Vtype::Binary, Vtype::Spin, Vtype::Integer, Vtype::Real};
  for (std::size_t i = 0; i < n; ++i) {
    // Types repeat every four variables. With `lp` the spin slot turns binary, so the cycle is
    // binary, binary, integer, real.
    const Vtype type = lp && types[i % 4] == Vtype::Spin ? Vtype::Binary : types[i % 4];
    std::optional<tessaro_types::LazyBounds> bounds;
    if (type == Vtype::Integer) bounds = tessaro_types::LazyBounds{-2.0, 9.0};
    if (type == Vtype::Real) bounds = tessaro_types::LazyBounds{-1.5, 2.5};
    vars.push_back(model.add_var("v" + std::to_string(i), type, bounds));
  }
  // Built on the model's own environment, where the variables in `vars` were added.
  Expression objective(model.environment());
  for (std::size_t i = 0; i < n; ++i) {
    // The constants add up over the loop: for n = 3 they are -2.5, -1.5 and -0.5, together -4.5.
    // The last term adds zero.
    objective += static_cast<double>(i % 7) - 2.5 + 0.0 * i;
    objective += (1.0 + static_cast<double>(i)) * vars[i];
    // Neighbours are multiplied in a chain, and the test keeps i + 1 inside `vars`: n = 3 gives v0
    // * v1 and v1 * v2.
    if (i + 1 < n) objective += vars[i] * vars[i + 1];
    // A cubic term starts at every third variable that has two more after it: for n = 12 at 0, 3,
    // 6 and 9.
    if (!lp && i + 2 < n && i % 3 == 0) objective += vars[i] * vars[i + 1] * vars[i + 2];
  }
  // The term of degree four needs four variables, so the model of three has none.
  if (!lp && n >= 4) objective += (vars[0] * vars[1]) * (vars[2] * vars[3]);
  model.set_objective(objective);
  // Variables are taken in pairs, so an odd n leaves the last one out of the constraints: n = 5
  // gives rows for v0, v1 and for v2, v3, and none for v4.
  for (std::size_t i = 0; i + 1 < n; i += 2) {
    Expression lhs = 2.0 * vars[i] + vars[i + 1] * -3.0;
    // Every other row is quadratic. Those rows go without a name, while the linear ones between
    // them are named row2, row6 and so on.
    if (i % 4 == 0) lhs += vars[i] * vars[i + 1];
    // Rows cycle through the comparator values 0, 1 and 2: i = 0, 2, 4 give them in turn and i = 6
    // starts again at 0. The cast relies on the enumeration having these three values.
    const auto comparator = static_cast<tessaro_types::Comparator>(i / 2 % 3);
    model.constraints().add_constraint(tessaro_core::Constraint(lhs, static_cast<double>(i), comparator),
                                       i % 4 == 2 ? std::optional<std::string>("row" + std::to_string(i)) : std::nullopt);
  }
  return model;
}

// Fills one column per variable type from the row number, so all columns have `rows` entries.
// Without `with_results` the constraint, bound and feasibility results and the timing stay unset,
// which gives the encoder a solution lacking them.
tessaro_core::solution::Solution solution_of(std::size_t rows, bool with_results) {
  tessaro_core::solution::Solution solution(tessaro_types::Sense::Maximize);
  std::vector<std::uint64_t> counts;
  std::vector<double> bins, spins, ints, reals, energies;
  for (std::size_t r = 0; r < rows; ++r) {
    counts.push_back(1 + r % 3);
    bins.push_back(static_cast<double>(r % 2));
    spins.push_back(r % 3 == 0 ? -1.0 : 1.0);
    // Runs from negative to positive: rows 0 to 3 hold -20, -13, -6 and 1.
    ints.push_back(static_cast<double>(r) * 7.0 - 20.0);
    // Most thirds have no exact binary form, so these values use the full precision of a double.
    reals.push_back(static_cast<double>(r) / 3.0);
    // Row 0 holds negative zero, as the minus applies to a double; a round trip must keep its sign
    // bit to keep the bytes.
    energies.push_back(-static_cast<double>(r) * 1.25);
  }
  solution.set_counts(counts);
  solution.add_binary("b", bins);
  solution.add_spin("s", spins);
  solution.add_integer("i", ints);
  solution.add_real("r", reals);
  solution.set_raw_energies(energies);
  solution.set_obj_values(energies);
  if (with_results) {
    // One result holds on all rows and the other on even rows only, so both a uniform and an
    // alternating pattern are encoded.
    std::vector<bool> ok(rows, true), mixed;
    for (std::size_t r = 0; r < rows; ++r) mixed.push_back(r % 2 == 0);
    solution.set_constraint_result("c0", ok);
    solution.set_constraint_result("c1", mixed);
    solution.set_variable_bound_result("i", mixed);
    solution.set_feasible(mixed);
    solution.set_timing(tessaro_core::solution::Timing{{1700000000, 123456789}, {1700000005, 5}, 0.25});
  }
  return solution;
}

// Runs a small pipeline on the model and keeps only the record of that run. The pipeline works on
// a deep clone, since main goes on encoding the same model afterwards.
tessaro_transpiler::TransformationRecord record_of(const Model& model) {
  using namespace tessaro_transform::transformation;
  using tessaro_transform::into_step;
  using tessaro_transpiler::PipelineStep;
  std::vector<PipelineStep> inner;
  inner.push_back(into_step(binary_spin::BinarySpinPass(Vtype::Binary, "b_")));
  inner.push_back(into_step(reduce_inverted_bin::ReduceInvertedBinaryPass()));
  std::vector<PipelineStep> steps;
  // The two inner passes enter as a single step, so the run covers a pipeline nested in another as
  // well as plain passes.
  steps.push_back(PipelineStep::from(tessaro_transpiler::Pipeline("inner", std::move(inner))));
  steps.push_back(into_step(change_sense::ChangeSensePass(tessaro_types::Sense::Maximize)));
  steps.push_back(into_step(binary_spin::BinarySpinPass(Vtype::Spin, "s_")));
  return tessaro_transpiler::PassManager::from_steps(std::move(steps)).run(model.deep_clone()).record;
}

// LP by hand, in varied spellings: keywords in upper, lower and mixed case, several forms of the
// section names, rows with and without labels, comments, a two-sided row, and a last text that
// ends without a line feed. Adjacent literals join into one text, so the comma between entries is
// what separates two seeds.
const char* const kLpTexts[] = {
    "\\ Problem name: small\nMinimize\n obj: x + 2 y - 3.5 z\nSubject To\n c1: x + y >= 1\n c2: y - z <= 4\n"
    " x + z = 2\nBounds\n 0 <= z <= 10\n y free\n -inf <= x <= 5\nGenerals\n z\nBinaries\n y\nEnd\n",
    "Maximize\n obj: 3 a + [ a * b + 2 b ^ 2 ] / 2\nSt\n q: a + b + [ a * b ] <= 7\nBounds\n a >= -1\n b <= 1e3\n"
    "End\n",
    "MAX\n 2 x1 + 3 x2 - x3\nSUBJECT TO\n r1: x1 + x2 + x3 <= 10\n r2: - x1 + 2 x2 >= -4e0\nBOUNDS\n"
    "x1 <= 4\nx3 >= 1\nGENERAL\n x2\nBINARY\n x3\nEND\n",
    "minimize\nobj: - 4 x\n\\ a comment\nsubject to\n x <= 3\nsos\n s1: x:1\nend\n",
    "Minimize\n obj: x + y + 0 z\nSuch That\n -inf <= x + y <= 2\nBound\n x = 1\n z free\nBin\n y\nEnd",
};

// Free MPS by hand: every section and bound kind, both OBJSENSE forms, two pairs on a line, integer
// markers, comments, carriage returns, text after ENDATA, infinite and NaN numbers, a line the reader
// refuses and bounds the model builder refuses.
const char* const kMpsTexts[] = {
    "* every bound kind\nNAME          hand one\nOBJSENSE\n    MAXIMIZE\nROWS\n N  obj\n L  c1\n G  c2\n E  c3\n"
    "COLUMNS\n    x  obj  1.5  c1  2\n    x  c2  -1e0\n    MARKER  'MARKER'  'INTORG'\n    y  obj  3  c3  1\n"
    "    MARKER  'MARKER'  'INTEND'\n    z  c1  4  c2  .5\n    w  obj  -2\nRHS\n    RHS1  c1  10  c2  -4\n"
    "    RHS1  obj  7\n    RHS1  c3  2\nBOUNDS\n LO BND x -3\n UP BND x 8.25\n FX BND z 1.5\n FR BND w\n"
    " MI BND v\n PL BND v\n BV BND b\n LI BND y -2\n UI BND y 9\nENDATA\n",
    "NAME quad\r\nOBJSENSE MIN\r\nROWS\r\n n cost\r\n l q1\r\n g q2\r\nCOLUMNS\r\n a cost 1 q1 1\r\n b q2 1\r\n"
    "RHS\r\n R q1 4 q2 -1\r\nBOUND\r\n up B a 2\r\n lo B b -1\r\nQUADOBJ\r\n a a 2\r\n a b -1\r\n c c 4\r\n"
    "QCMATRIX q1\r\n a a 1\r\n a b 0.5\r\n b a 0.5\r\nQCMATRIX   q2\r\n b b 3\r\nQCMATRIX q1\r\n c a -1\r\n"
    "ENDATA\r\n",
    "NAME\nobjsense\n max\nrows\n N obj\n N second\n E e1\n LE e1\ncolumns\n x obj 1 second 5\n x e1 2 e1 3\n"
    " x e1 4 lone\nrhs\n r obj -1 second 2\nbounds\n bv b x\n up b x 3\nendata\n",
    "NAME after\nROWS\n N obj\nCOLUMNS\n x obj 1\nENDATA\nROWS\n E late\nCOLUMNS\n x late 1\nENDATA\n"
    " not read\nNAME ignored\n",
    "NAME refused\nROWS\n N obj\nCOLUMNS\n x obj 1\nRHS\n r obj 1\nRANGES\n r c1 2\nENDATA\n",
    "ROWS\n N obj\n G c\nCOLUMNS\n i obj inf c -INFINITY\n j obj nan\nBOUNDS\n LI b i 0\n UP b j -5\n"
    " FX b k 1e308\nQUADOBJ\n i j 1e-300\nENDATA",
};

}  // namespace

// Writes the seeds in stages: models and what is derived from them, envelopes, solutions, timings,
// compressed frames, then the texts written by hand. A wrong argument count ends with status 2
// before anything is written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  out_dir = argv[1];
  tessaro_transform::register_backward();

  // Three variables give a single constraint and no term of degree four; twelve give six
  // constraints, two for each comparator value.
  for (const std::size_t n : {3u, 12u, 40u}) {
    const Model model = model_of(n);
    // Both optionals hold a value, which the `*compress` tests below depend on.
    for (const std::optional<bool> compress : {std::optional<bool>(false), std::optional<bool>(true)}) {
      const Bytes env = tessaro_serializer::encode_environment(*model.environment().read(), compress, {});
      const Bytes objective = tessaro_serializer::encode_expression(model.objective(), compress, {});
      const Bytes constraints = tessaro_serializer::encode_constraint_collection(model.constraints(), compress, {});
      const Bytes whole = tessaro_serializer::encode_model(model, compress, {});
      keep("environment", env);
      keep("environment", as_version_1(env));
      // Both parts come from the same model, so the variables the expression refers to are found
      // in the environment stored before it.
      keep("expression_env", two_parts(env, objective));
      keep("collection_env", two_parts(env, constraints));
      keep("model", whole);
      keep("container", whole);
      if (n == 3) {
        // Over ids 0 to 4, which the fixed environment of those targets has.
        const Model five = model_of(5);
        keep("expression", tessaro_serializer::encode_expression(five.objective(), compress, {}));
        keep("collection", tessaro_serializer::encode_constraint_collection(five.constraints(), compress, {}));
        // This objective is from the model of three, whose ids 0 to 2 lie within the fixed
        // environment too.
        keep("expression", as_version_1(objective));
      }
      // keep_wire removes the compression, so the compressed pass would only produce the same
      // payloads again.
      if (!*compress) {
        keep_wire(2, env);
        // as_version_1 leaves the payload alone, so this seed differs from the one before it only
        // in its leading layout index.
        keep_wire(3, as_version_1(env));
        keep_wire(4, objective);
        keep_wire(5, as_version_1(objective));
        keep_wire(6, constraints);
        keep_wire(7, whole);
      }
      const Bytes record = tessaro_transpiler::encode_transformation_record(record_of(model), compress, {});
      // The limit is on the encoded size, so a large model's record may be kept compressed and
      // left out uncompressed.
      if (record.size() <= 8192) keep("record", record);
      if (!*compress && record.size() <= 8192) keep_wire(11, record);
    }
    // Built once per size, as text has no compression setting, and with `lp` set because these
    // writers take neither spin variables nor higher-order terms.
    const std::string lp = tessaro_translate::lp::LpTranslator::build_string(model_of(n, true));
    keep_text("lp_read", lp);
    keep_text("lp_translate", lp);
    const std::string mps = tessaro_translate::mps::MpsTranslator::build_string(model_of(n, true));
    keep_text("mps_read", mps);
    keep_text("mps_translate", mps);
  }
  // An empty envelope, a small one, and one whose name has characters of two and three bytes in
  // UTF-8, so its length in bytes differs from its length in characters. The parentheses in
  // Bytes(40, 7) make forty bytes of value 7; braces would make two bytes.
  for (const auto& envelope :
       {tessaro_transpiler::ArtifactEnvelope{}, tessaro_transpiler::ArtifactEnvelope{"m", "A", {'x', 'y'}, {"m", "P"}},
        tessaro_transpiler::ArtifactEnvelope{"pkg.mod", "Art\u00c4\u20ac", Bytes(40, 7), {"pkg.passes", "Pass"}}}) {
    keep("envelope", envelope.encode());
  }
  for (const auto& [rows, results] : {std::pair{1u, false}, std::pair{4u, true}, std::pair{30u, true}}) {
    for (const std::optional<bool> compress : {std::optional<bool>(false), std::optional<bool>(true)}) {
      const Bytes solution = tessaro_serializer::encode_solution(solution_of(rows, results), compress, {});
      keep("solution", solution);
      keep("container", solution);
      if (!*compress) keep_wire(9, solution);
    }
  }
  using tessaro_serializer::versions::v0::SerTiming;
  // The first timing has no third value and the second has 0.0, so absent and zero are both
  // covered. 4000000000 in the last one does not fit a signed 32-bit integer.
  for (const auto& timing : {tessaro_core::solution::Timing{{0, 0}, {0, 0}, std::nullopt},
                             tessaro_core::solution::Timing{{1700000000, 1}, {1700000001, 999999999}, 0.0},
                             tessaro_core::solution::Timing{{12, 500000000}, {4000000000, 0}, 1e-6}}) {
    const Bytes bytes = SerTiming::create(timing).encode_to_bytes();
    keep("timing", bytes);
    // A timing is encoded here without a container, so keep_wire cannot unpack it and the layout
    // index is put in front by hand.
    Bytes wire{10};
    wire.insert(wire.end(), bytes.begin(), bytes.end());
    keep("wire", wire);
  }
  // Frames of RLE blocks without a declared size: a few bytes per 128 KiB of content, past the
  // size the fuzz targets keep in place (the second beyond their content limit as well).
  for (const std::size_t blocks : {12u, 200u}) {
    // The Zstandard magic number, a descriptor that declares no content size, and a window of 128
    // KiB, which is just large enough for the blocks below.
    Bytes frame{0x28, 0xb5, 0x2f, 0xfd, 0x00, 0x38};
    for (std::size_t i = 0; i < blocks; ++i) {
      // A block header holds the size from bit 3 up, the type in bits 1 and 2 (RLE gives the 2)
      // and the last-block flag in bit 0. 131072 << 3 is 0x100000, so the bytes are 02 00 10, and
      // 03 00 10 for the last block. The single byte after them is the one repeated.
      const std::uint32_t header = (std::uint32_t{128 * 1024} << 3) | 2u | (i + 1 == blocks ? 1u : 0u);
      frame.insert(frame.end(), {static_cast<std::uint8_t>(header), static_cast<std::uint8_t>(header >> 8),
                                 static_cast<std::uint8_t>(header >> 16), 0x08});
    }
    // The frame is already compressed, so it is only marked as such and wrapped, without going
    // through the compressor.
    keep("container", tessaro_serializer::versioned_to_bytes(
                          0, tessaro_serializer::compressed_to_bytes({.compressed = true, .data = std::move(frame)})));
  }
  // The same text seeds both targets: one stops after the reader, the other goes on to build a
  // model.
  for (const char* text : kLpTexts) {
    keep_text("lp_read", text);
    keep_text("lp_translate", text);
  }
  for (const char* text : kMpsTexts) {
    keep_text("mps_read", text);
    keep_text("mps_translate", text);
  }
  return 0;
}
