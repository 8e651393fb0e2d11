// The rule of written names as data: a word added to a table of reserved words is refused by the
// writers wherever a reader misreads it, with no other change; the filters follow the tables.
#include <gtest/gtest.h>

#include <string>

#include "core/ops/arithmetic.hpp"
#include "error_of.hpp"
#include "translate/lp/translator.hpp"
#include "translate/mps/translator.hpp"
#include "translate/written_names.hpp"

namespace {

using tessaro_core::Constraint;
using tessaro_core::Model;
using tessaro_core::VarRef;
using tessaro_translate::ReservedWords;
using tessaro_translate::lp::LpTranslator;
using tessaro_translate::mps::MpsTranslator;
using tessaro_types::Bound;
using tessaro_types::Comparator;
using tessaro_types::LazyBounds;
using tessaro_types::Sense;
using tessaro_types::Vtype;

// A word in a table for the length of a test.
class AddedWord {
 public:
  AddedWord(ReservedWords& table, std::string word) : table_(table), word_(std::move(word)) { table_.add(word_); }
  ~AddedWord() { table_.remove(word_); }
  AddedWord(const AddedWord&) = delete;
  AddedWord& operator=(const AddedWord&) = delete;

 private:
  ReservedWords& table_;
  std::string word_;
};

// Where a variable's name stands in an LP file: in the objective, in a row only, in the Bounds
// section only (unused, or of terms of coefficient 0 only), in a type section only (a binary or
// integer variable of terms of coefficient 0).
enum class Place { Objective, Row, UnusedReal, ZeroTermsInteger, ZeroTermsBinary };

Model model_with(const std::string& name, Place place, const std::string& key = "cap") {
  Model m("m", Sense::Minimize);
  const VarRef x = m.add_var("x", Vtype::Real, LazyBounds{0.0, 4.0});
  const Vtype vtype = place == Place::ZeroTermsInteger ? Vtype::Integer
                      : place == Place::ZeroTermsBinary ? Vtype::Binary
                                                        : Vtype::Real;
  const VarRef v = m.add_var(name, vtype, vtype == Vtype::Binary ? std::nullopt
                                                                 : std::optional(LazyBounds{-1.0, Bound::unbounded()}));
  switch (place) {
    case Place::Objective: m.set_objective(2.0 * x + 3.0 * v); break;
    case Place::Row: m.set_objective(2.0 * x); break;
    case Place::UnusedReal: m.set_objective(2.0 * x); break;
    case Place::ZeroTermsInteger:
    case Place::ZeroTermsBinary: m.set_objective(2.0 * x + 2.0 * v - 2.0 * v); break;
  }
  const bool in_row = place == Place::Row;
  m.constraints().add_constraint(Constraint(in_row ? 1.0 * x + 1.0 * v : 1.0 * x + 0.0, 3.0, Comparator::Le), key);
  return m;
}

constexpr Place kPlaces[] = {Place::Objective, Place::Row, Place::UnusedReal, Place::ZeroTermsInteger,
                             Place::ZeroTermsBinary};

TEST(WrittenNames, AWordAddedToTheLpKeywordsIsRefusedAsAVariableInEverySection) {
  for (const Place place : kPlaces) {
    const Model m = model_with("Zork", place);
    const std::string before = LpTranslator::build_string(m);
    {
      AddedWord added(tessaro_translate::lp_keywords(), "ZORK");
      EXPECT_EQ(error_of([&] { LpTranslator::build_string(m); }),
                "translation error: cannot write the variable name 'Zork' to an LP file: readers take it for a section header wherever "
                "it stands")
          << static_cast<int>(place);
      // A row of that name is read right by every reader: written as it was.
      const Model keyed = model_with("y", place, "zork");
      EXPECT_NO_THROW(LpTranslator::build_string(keyed));
      // MPS files carry it.
      EXPECT_NO_THROW(MpsTranslator::build_string(m));
    }
    EXPECT_EQ(LpTranslator::build_string(m), before);
  }
}

TEST(WrittenNames, AHeaderOfTwoWordsAddedIsRefusedAsARowNameAndKeptApartInTypeSections) {
  const Model keyed = model_with("y", Place::Objective, "Frob  Nitz");
  AddedWord added(tessaro_translate::lp_header_pairs(), "FROB NITZ");
  EXPECT_EQ(error_of([&] { LpTranslator::build_string(keyed); }),
            "translation error: cannot write the constraint name 'Frob  Nitz' to an LP file: it is a section header to SCIP, which reads "
            "another row, and to HiGHS");
  // Two binaries of the two words: never side by side in the Binaries section.
  Model m("m", Sense::Minimize);
  const VarRef frob = m.add_var("frob", Vtype::Binary, std::nullopt);
  const VarRef nitz = m.add_var("nitz", Vtype::Binary, std::nullopt);
  m.set_objective(1.0 * frob + 1.0 * nitz);
  const std::string text = LpTranslator::build_string(m);
  EXPECT_NE(text.find("Binaries\n nitz frob\n"), std::string::npos) << text;
}

TEST(WrittenNames, AWordAddedToTheMpsKeywordsIsRefusedAsAColumn) {
  const Model m = model_with("Zork", Place::Objective);
  AddedWord added(tessaro_translate::mps_column_keywords(), "ZORK");
  EXPECT_EQ(error_of([&] { MpsTranslator::build_string(m); }), "translation error: cannot write the variable name 'Zork' to an MPS file");
  EXPECT_NO_THROW(LpTranslator::build_string(m));
}

std::string lower(std::string word) {
  for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
  return word;
}

// Every word of the tables, in lower case, where it stands: refused there, written in the other
// format. (A word such as "s.t." that add_var refuses reaches the writers from a decoded
// environment only, which test_files_read_as_written covers.)
TEST(WrittenNames, EveryWordOfTheTablesIsRefusedWhereItStands) {
  for (const std::string& word : tessaro_translate::lp_keywords().words()) {
    if (word.find_first_of(".-") != std::string::npos) continue;
    for (const Place place : kPlaces) {
      const Model m = model_with(lower(word), place);
      EXPECT_NE(error_of([&] { LpTranslator::build_string(m); }), "") << word;
      if (place != Place::UnusedReal) {
        EXPECT_NO_THROW(MpsTranslator::build_string(m)) << word;
      }
    }
  }
  for (const std::string& pair : tessaro_translate::lp_header_pairs().words()) {
    const Model m = model_with("y", Place::Objective, lower(pair));
    EXPECT_NE(error_of([&] { LpTranslator::build_string(m); }).find("it is a section header to SCIP"), std::string::npos)
        << pair;
  }
  for (const std::string& word : tessaro_translate::mps_column_keywords().words()) {
    const Model m = model_with(lower(word), Place::Row);
    EXPECT_NE(error_of([&] { MpsTranslator::build_string(m); }), "") << word;
    EXPECT_NO_THROW(LpTranslator::build_string(m)) << word;
  }
}

TEST(WrittenNames, TheFilterFollowsTheTable) {
  ReservedWords words{"END"};
  EXPECT_TRUE(words.contains("eNd"));
  EXPECT_FALSE(words.contains("end "));
  EXPECT_FALSE(words.contains("qux"));
  words.add("QUX");
  EXPECT_TRUE(words.contains("Qux"));
  words.add("SOME HEADER");
  EXPECT_TRUE(words.contains("some \tHeader"));
  EXPECT_TRUE(words.begins_pair("Some"));
  EXPECT_TRUE(words.is_pair("some", "HEADER"));
  words.remove("QUX");
  EXPECT_FALSE(words.contains("Qux"));
  // Every table's words are in upper case and each is found in any letter case.
  for (const ReservedWords* table : {&tessaro_translate::lp_keywords(), &tessaro_translate::lp_header_pairs(),
                                     &tessaro_translate::mps_column_keywords()}) {
    for (const std::string& word : table->words()) {
      EXPECT_TRUE(table->contains(lower(word))) << word;
      EXPECT_TRUE(table->contains(word)) << word;
    }
  }
}

}  // namespace
