#include "translate/mps/reader.hpp"

#include <array>
#include <cstddef>
#include <deque>
#include <bit>
#include <limits>

#include "core/name_numbering.hpp"
#include "core/table_hash.hpp"
#include "error/error.hpp"
#include "types/excerpt.hpp"
#include "types/number_parse.hpp"
#include "types/text_case.hpp"
#include "types/unicode.hpp"
#include "types/white_space.hpp"

namespace tessaro_translate::mps {
namespace {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Bound;
using tessaro_types::Bounds;
using tessaro_types::parse_float;
using tessaro_types::Sense;

[[noreturn]] void fail(std::string message) { throw TessaroError(ErrorKind::Translation, std::move(message)); }

TessaroError error_quoting(std::string_view head, std::string_view piece) {
  std::string message(head);
  tessaro_types::append_excerpt(message, piece);
  return TessaroError(ErrorKind::Translation, std::move(message));
}

[[noreturn]] void fail(std::string_view head, std::string_view piece) { throw error_quoting(head, piece); }

// A line that its section does not take ("Invalid ROWS line: ", ...). A RANGES header is no header
// here, so it ends up here as a line of the section before it.
[[noreturn]] void fail_line(std::string_view head, std::string_view line) {
  TessaroError error = error_quoting(head, line);
  if (line.size() <= tessaro_types::longest_upper_case_source(6) && tessaro_types::upper_case(line) == "RANGES") {
    error.add_note("RANGES sections (ranged rows) are not supported; an empty RANGES section can be deleted");
  }
  throw error;
}

enum class Section : std::uint8_t { None, Name, ObjSense, Rows, Columns, Rhs, Bounds, QuadObj, QcMatrix, EndData };

struct Keyword {
  std::string_view text;
  Section section;
};

// The headers that are the whole line.
constexpr Keyword kExactHeaders[] = {
    {"RHS", Section::Rhs},         {"ROWS", Section::Rows},       {"BOUND", Section::Bounds},
    {"BOUNDS", Section::Bounds},   {"COLUMNS", Section::Columns}, {"QUADOBJ", Section::QuadObj},
    {"ENDATA", Section::EndData},
};
// A longer line is none of the headers above.
constexpr std::size_t kLongestExactHeaderLine = tessaro_types::longest_upper_case_source(7);
// The headers that are the first field of their line ("NAME", "OBJSENSE", "QCMATRIX"): a longer
// field (in code points) is none of them.
constexpr std::size_t kLongestFirstField = 8;

// Whether a line could upper-case to a header: an ASCII character that is not a letter stays
// itself, and no header holds one.
bool could_be_exact_header(std::string_view line) noexcept {
  if (line.size() > kLongestExactHeaderLine) return false;
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && !((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z')) return false;
  }
  return true;
}

// The first seven white-space separated fields of a line (fields after the seventh are never
// read; a seventh field is only counted).
struct Fields {
  std::array<std::string_view, 7> at;
  std::size_t count = 0;

  explicit Fields(std::string_view line) noexcept {
    for (std::string_view word; count < at.size() && !(word = tessaro_types::next_word(line)).empty();) {
      at[count++] = word;
    }
  }

  // How many fields hold data: a field at position `from` (counted from 0) or later that starts
  // with "$" starts a comment, which runs to the end of the line. Seven means seven or more.
  std::size_t data_count(std::size_t from) const noexcept {
    for (std::size_t k = from; k < count; ++k) {
      if (at[k].front() == '$') return k;
    }
    return count;
  }
};

enum class BoundKind : std::uint8_t { LO, UP, FX, FR, MI, PL, BV, LI, UI };

struct BoundKeyword {
  std::string_view text;
  BoundKind kind;
  bool needs_value;
};

constexpr BoundKeyword kBoundKinds[] = {
    {"LO", BoundKind::LO, true},  {"UP", BoundKind::UP, true},  {"FX", BoundKind::FX, true},
    {"FR", BoundKind::FR, false}, {"MI", BoundKind::MI, false}, {"PL", BoundKind::PL, false},
    {"BV", BoundKind::BV, false}, {"LI", BoundKind::LI, true},  {"UI", BoundKind::UI, true},
};

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// (column, row) pairs, each with whether a value given for it was not zero: open addressing over
// a power of two of slots, at most three quarters full, the slot chosen by the process's hash key.
class PairTable {
 public:
  // Notes a value for the pair; whether an earlier value for it was not zero.
  bool note(std::uint32_t column, std::uint32_t row, bool nonzero) {
    if (4 * (size_ + 1) > 3 * keys_.size()) grow();
    const std::uint64_t key = (std::uint64_t{column} << 32) | row;
    std::size_t at = slot_of(key);
    for (; keys_[at] != key; at = (at + 1) & (keys_.size() - 1)) {
      if (keys_[at] == kEmpty) {
        keys_[at] = key;
        ++size_;
        break;
      }
    }
    const bool earlier = nonzero_[at] != 0;
    nonzero_[at] = earlier || nonzero;
    return earlier;
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};  // column and row kNone: no pair

  std::size_t slot_of(std::uint64_t key) const noexcept {
    return static_cast<std::size_t>(((key ^ tessaro_core::process_hash_key().k0) * 0x9e3779b97f4a7c15u) >> shift_);
  }

  void grow() {
    std::vector<std::uint64_t> keys(keys_.empty() ? 64 : 2 * keys_.size(), kEmpty);
    std::vector<std::uint8_t> nonzero(keys.size(), 0);
    keys.swap(keys_);
    nonzero.swap(nonzero_);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(keys_.size()));
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] == kEmpty) continue;
      std::size_t at = slot_of(keys[k]);
      while (keys_[at] != kEmpty) at = (at + 1) & (keys_.size() - 1);
      keys_[at] = keys[k];
      nonzero_[at] = nonzero[k];
    }
  }

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint8_t> nonzero_;  // by slot: 1 or 0
  std::size_t size_ = 0;
  unsigned shift_ = 64;
};

struct RowSlot {
  bool declared = false;
  MpsRowType type = MpsRowType::N;
  bool has_rhs = false;
  // The column of the last coefficient line for the row, and whether one of that column's values
  // for it was not zero: a pair given again within its column's run of lines meets it here.
  bool last_nonzero = false;
  std::uint32_t last_column = kNone;
  double rhs = 0.0;
};
static_assert(sizeof(RowSlot) == 16);

struct ColumnSlot {
  bool marker = false;     // met inside an integer block
  bool has_lines = false;  // has coefficient lines
};

// One coefficient line's value, by the numbers of its row and column.
struct Entry {
  std::uint32_t row;
  std::uint32_t column;
  double value;
};

class Reader {
 public:
  // Reads the lines of `text`; `finish` then gathers the data, without looking at the text again.
  void read_lines(std::string_view text) {
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      std::string_view raw = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      const std::string_view line = tessaro_types::trim_white_space(raw);
      // A comment has its "*" in the first column; an indented line is data ('    *RHS*  r1  3').
      if (line.empty() || raw[0] == '*') continue;
      if (!handle(line, line.data() == raw.data())) break;
    }
  }

  MpsData finish() {
    complete();
    return std::move(data_);
  }

 private:
  // One line that is neither empty nor a comment; false once a data line after ENDATA ends the
  // reading.
  bool handle(std::string_view line, bool first_column) {
    if (const auto header = header_of(line, first_column)) {
      open(*header, line);
      return true;
    }
    switch (section_) {
      case Section::None: fail("Unexpected content before first section: ", line);
      case Section::Name: return true;
      case Section::ObjSense: sense_line(line); return true;
      case Section::Rows: rows_line(line); return true;
      case Section::Columns: columns_line(line); return true;
      case Section::Rhs: rhs_line(line); return true;
      case Section::Bounds: bounds_line(line); return true;
      case Section::QuadObj: {
        MpsQuadEntry entry = parse_quadratic_line(line, true);
        add_quadratic_names(entry);
        data_.quadratic_objective.push_back(std::move(entry));
        return true;
      }
      case Section::QcMatrix: {
        if (!qc_row_) fail("QCMATRIX data without constraint name");
        MpsQuadEntry entry = parse_quadratic_line(line, false);
        add_quadratic_names(entry);
        data_.quadratic_constraints[*qc_row_].push_back(std::move(entry));
        return true;
      }
      case Section::EndData: return false;
    }
    return true;
  }

  // Writers put headers in the first column and indent data lines, so only a line that starts
  // there is tested for the headers that are the first field of a line: an indented column named
  // "name" stays a column, and so does "name1" in the first column.
  std::optional<Section> header_of(std::string_view line, bool first_column) {
    if (first_column) {
      std::string_view rest = line;
      const std::string_view first = tessaro_types::next_word(rest);
      if (tessaro_types::code_point_count(first) <= kLongestFirstField) {
        upper_ = tessaro_types::upper_case(first);
        if (upper_ == "NAME") return Section::Name;
        if (upper_ == "OBJSENSE") return Section::ObjSense;
        if (upper_ == "QCMATRIX") return Section::QcMatrix;
      }
    }
    if (!could_be_exact_header(line)) return std::nullopt;
    upper_ = tessaro_types::upper_case(line);
    for (const Keyword& keyword : kExactHeaders) {
      if (keyword.text == upper_) return keyword.section;
    }
    return std::nullopt;
  }

  void open(Section section, std::string_view line) {
    const Fields fields(line);
    switch (section) {
      case Section::Name:
        // Before the sections of the model (PuLP writes OBJSENSE first): among them it would end
        // a section and drop the data lines after it.
        if (model_sections_begun_) fail("Unexpected NAME header after the data sections began: ", line);
        // The rest of the line, blanks and all ('NAME  my model'); empty when nothing follows.
        data_.name = std::string(tessaro_types::trim_white_space(line.substr(fields.at[0].size())));
        break;
      case Section::ObjSense:
        // In any letter case, as on the section's data lines ('OBJSENSE max').
        if (fields.count >= 2) set_sense(sense_of(fields.at[1]));
        break;
      case Section::QcMatrix:
        if (fields.count < 2) fail("QCMATRIX section requires constraint name");
        qc_row_ = std::string(fields.at[1]);
        break;
      default: break;
    }
    model_sections_begun_ |= section != Section::Name && section != Section::ObjSense;
    section_ = section;
  }

  // The sense a word names, in any letter case.
  std::optional<Sense> named_sense(std::string_view word) {
    if (word.size() > tessaro_types::longest_upper_case_source(8)) return std::nullopt;  // longer than "MAXIMIZE"
    upper_ = tessaro_types::upper_case(word);
    if (upper_ == "MAX" || upper_ == "MAXIMIZE") return Sense::Maximize;
    if (upper_ == "MIN" || upper_ == "MINIMIZE") return Sense::Minimize;
    return std::nullopt;
  }
  // The same, refused when the word names none.
  Sense sense_of(std::string_view word) {
    if (const auto sense = named_sense(word)) return *sense;
    fail("Unexpected sense: ", word);
  }

  void set_sense(Sense sense) {
    data_.sense = sense;
    sense_given_ = true;
  }

  // Once the sense is given, later lines are ignored, unless they name the other sense: other
  // readers take the last one, so which was meant is not clear.
  void sense_line(std::string_view line) {
    if (!sense_given_) {
      set_sense(sense_of(line));
      return;
    }
    const auto sense = named_sense(line);
    if (sense && *sense != data_.sense) fail("Unexpected sense: ", line);
  }

  void rows_line(std::string_view line) {
    const Fields fields(line);
    if (fields.count < 2) fail_line("Invalid ROWS line: ", line);
    MpsRowType type;
    switch (fields.at[0][0]) {
      case 'E':
      case 'e': type = MpsRowType::E; break;
      case 'G':
      case 'g': type = MpsRowType::G; break;
      case 'L':
      case 'l': type = MpsRowType::L; break;
      case 'N':
      case 'n': type = MpsRowType::N; break;
      default: {
        std::size_t length;
        tessaro_types::first_code_point(fields.at[0], length);
        fail("Invalid row type '" + std::string(fields.at[0].substr(0, length)) + "'");
      }
    }
    // A third field would be passed over: a name that holds a blank in fixed-column MPS ('L  LIM 1').
    if (fields.data_count(2) > 2) fail_line("Invalid ROWS line: ", line);
    const std::uint32_t row = row_number(fields.at[1]);
    RowSlot& slot = row_slot(row);
    // Other readers keep either declaration or refuse the file.
    if (slot.declared) fail("Row '" + tessaro_types::excerpt(fields.at[1]) + "' declared again in ROWS: ", line);
    slot.declared = true;
    declared_.push_back(row);
    slot.type = type;
  }

  void columns_line(std::string_view line) {
    const Fields fields(line);
    const std::size_t count = pair_line_count(fields);
    // A third (row, value) pair is more than the format holds; other readers take it or drop it.
    if (fields.count < 3 || count > 6) fail_line("Invalid COLUMNS line: ", line);
    // A row may be named "cMARKER": a line with a number where the marker kind stands gives a
    // coefficient.
    if (fields.at[1].find("MARKER") != std::string_view::npos && !parse_float(fields.at[2])) {
      if (fields.at[2].find("INTORG") != std::string_view::npos) {
        in_block_ = true;
      } else if (fields.at[2].find("INTEND") != std::string_view::npos) {
        in_block_ = false;
      }
      return;
    }
    const std::uint32_t column = column_number(fields.at[0]);
    if (in_block_) column_slots_[column].marker = true;
    add_coefficient(column, fields.at[1], fields.at[2], line);
    if (count >= 5) add_coefficient(column, fields.at[3], fields.at[4], line);
    if (count != 3 && count != 5) fail_line("Invalid COLUMNS line: ", line);
  }

  // The fields of a COLUMNS or RHS line that hold data: a name and one or two (row, value) pairs,
  // so a lone fourth field or a sixth would be passed over. A comment may start after the first
  // pair, also where the second pair's row stands, unless ROWS declared a row of that name.
  std::size_t pair_line_count(const Fields& fields) const {
    if (fields.count > 3 && fields.at[3].front() == '$' && !declared(fields.at[3])) return 3;
    return fields.data_count(4);
  }

  bool declared(std::string_view row) const noexcept {
    const auto number = rows_.find(row);
    return number && row_slots_[*number].declared;
  }

  // A (column, row) pair given again reads its one value that is not zero (a NaN is not zero), as
  // other readers do where at most one is: a writer may give the linear coefficient of a quadratic
  // row and then a zero for the pair. Two values that are not zero are refused: other readers keep
  // the first, the last, their sum, or refuse.
  void add_coefficient(std::uint32_t column, std::string_view row_name, std::string_view text, std::string_view line) {
    const auto value = parse_float(text);
    if (!value) fail("Invalid coefficient: ", text);
    const std::uint32_t row = row_number(row_name);
    const bool nonzero = *value != 0.0;
    bool earlier_nonzero;
    if (pairs_) {
      earlier_nonzero = pairs_->note(column, row, nonzero);
    } else {
      RowSlot& slot = row_slots_[row];
      earlier_nonzero = slot.last_column == column && slot.last_nonzero;
      if (slot.last_column != column) {
        slot.last_column = column;
        slot.last_nonzero = false;
      }
      slot.last_nonzero = slot.last_nonzero || nonzero;
    }
    if (earlier_nonzero && nonzero) {
      fail("Two non-zero values for column '" + tessaro_types::excerpt(columns_.name(column)) + "' in row '" +
               tessaro_types::excerpt(row_name) + "': ",
           line);
    }
    entries_.push_back({row, column, *value});
  }

  // A column whose lines come again after another column's: from here on every pair is kept in
  // a table, where the rows' last columns no longer see every repeat.
  void note_pairs_apart() {
    if (pairs_) return;
    pairs_.emplace();
    for (const Entry& entry : entries_) pairs_->note(entry.column, entry.row, entry.value != 0.0);
  }

  void rhs_line(std::string_view line) {
    const Fields fields(line);
    const std::size_t count = pair_line_count(fields);
    if (fields.count < 3 || count > 6) fail_line("Invalid RHS line: ", line);
    // Without its set name the line's first field is a row: only then may the set name be what
    // moved a row where the first value stands.
    set_rhs(fields.at[1], fields.at[2], declared(fields.at[0]), line);
    if (count >= 5) set_rhs(fields.at[3], fields.at[4], false, line);
    if (count != 3 && count != 5) fail_line("Invalid RHS line: ", line);
  }

  // `may_lack_set_name`: the line may be one whose set name is missing. A row given again reads
  // as a repeated coefficient does.
  void set_rhs(std::string_view row, std::string_view text, bool may_lack_set_name, std::string_view line) {
    const auto value = parse_float(text);
    if (!value) {
      TessaroError error = error_quoting("Invalid RHS value: ", text);
      // A fixed-column line whose set-name field is blank: every field moves one to the left.
      if (may_lack_set_name && declared(text)) {
        error.add_note("'" + tessaro_types::excerpt(text) +
                       "' is a row of the ROWS section: the line may lack its set name, the field before "
                       "the first row name");
      }
      throw error;
    }
    RowSlot& slot = row_slot(row_number(row));
    if (slot.has_rhs) {
      if (*value == 0.0) return;
      if (slot.rhs != 0.0) fail("Two non-zero right-hand sides for row '" + tessaro_types::excerpt(row) + "': ", line);
    }
    slot.has_rhs = true;
    slot.rhs = *value;
  }

  void bounds_line(std::string_view line) {
    const Fields fields(line);
    if (fields.count < 3) fail_line("Invalid BOUNDS line: ", line);
    const BoundKeyword* keyword = nullptr;
    if (fields.at[0].size() <= tessaro_types::longest_upper_case_source(2)) {  // every kind has two letters
      upper_ = tessaro_types::upper_case(fields.at[0]);
      for (const BoundKeyword& candidate : kBoundKinds) {
        if (candidate.text == upper_) keyword = &candidate;
      }
    }
    if (!keyword) fail("Invalid bound type: ", fields.at[0]);
    const std::string_view column = fields.at[2];
    auto it = data_.bounds.find(column);
    if (it == data_.bounds.end()) it = data_.bounds.emplace(std::string(column), Bounds{0.0, Bound::unbounded()}).first;
    Bounds& entry = it->second;
    double value = 0.0;
    if (keyword->needs_value) {
      if (fields.count == 3) fail("Missing value for " + std::string(keyword->text) + " bound: ", line);
      const auto parsed = parse_float(fields.at[3]);
      if (!parsed) fail("Invalid bound value: ", fields.at[3]);
      value = *parsed;
    }
    // A fifth field would be passed over, and so would be a fourth where the kind takes no value,
    // but a value there is accepted as other writers put one (a comment may start there too).
    if (fields.data_count(keyword->needs_value ? 4 : 3) > 4) fail_line("Invalid BOUNDS line: ", line);
    switch (keyword->kind) {
      case BoundKind::LO: entry.lower = value; break;
      case BoundKind::UP: entry.upper = value; break;
      case BoundKind::FX: entry = {value, value}; break;
      case BoundKind::FR: entry = {Bound::unbounded(), Bound::unbounded()}; break;
      case BoundKind::MI: entry.lower = Bound::unbounded(); break;
      case BoundKind::PL: entry.upper = Bound::unbounded(); break;
      case BoundKind::BV:
        add_name(data_.binary_columns, column);
        entry = {0.0, 1.0};
        break;
      case BoundKind::LI:
        add_name(data_.integer_columns, column);
        entry.lower = value;
        break;
      case BoundKind::UI:
        add_name(data_.integer_columns, column);
        entry.upper = value;
        break;
    }
  }

  // A column with only quadratic coefficients has no COLUMNS line in the texts other writers
  // make: its name makes it a column all the same.
  void add_quadratic_names(const MpsQuadEntry& entry) {
    for (const std::string* name : {&entry.first, &entry.second}) {
      if (columns_.number(*name).second) column_slots_.emplace_back();
    }
  }

  static void add_name(MpsNameSet& set, std::string_view name) {
    if (set.find(name) == set.end()) set.emplace(name);
  }

  std::uint32_t row_number(std::string_view name) {
    const auto [row, fresh] = rows_.number(name);
    if (fresh) row_slots_.emplace_back();
    return row;
  }
  RowSlot& row_slot(std::uint32_t row) { return row_slots_[row]; }

  // The lines of one column follow each other: the last column is tried before the table.
  std::uint32_t column_number(std::string_view name) {
    if (last_column_ != kNone && columns_.name(last_column_) == name) return last_column_;
    const auto [column, fresh] = columns_.number(name);
    if (fresh) column_slots_.emplace_back();
    if (column_slots_[column].has_lines) note_pairs_apart();
    column_slots_[column].has_lines = true;
    last_column_ = column;
    return column;
  }

  // The values of a row's entries (those of `by_row` from `first` to `last`) into `out`, each
  // column once, in the place of its first entry and with its value that is not zero, if any.
  void gather(std::uint32_t row, const std::vector<Entry>& by_row, std::size_t first, std::size_t last,
              MpsCoefficients& out) {
    out.reserve(last - first);
    for (std::size_t k = first; k < last; ++k) {
      const Entry& entry = by_row[k];
      if (seen_in_[entry.column] == row) {
        if (entry.value != 0.0) out[position_[entry.column]].second = entry.value;
        continue;
      }
      seen_in_[entry.column] = row;
      position_[entry.column] = static_cast<std::uint32_t>(out.size());
      out.emplace_back(entry.column, entry.value);
    }
  }

  // The end of the text, or the first data line after ENDATA.
  void complete() {
    for (std::uint32_t column = 0; column < column_slots_.size(); ++column) {
      if (column_slots_[column].marker) add_name(data_.integer_columns, columns_.name(column));
    }
    for (const std::string& name : data_.integer_columns) data_.bounds.try_emplace(name, Bounds{0.0, 1.0});

    std::uint32_t objective = kNone;
    for (std::uint32_t row : declared_) {
      if (row_slot(row).type == MpsRowType::N) {
        objective = row;
        break;
      }
    }
    if (objective == kNone) fail("No objective row found in MPS file");
    data_.objective_row = rows_.name(objective);

    // The entries of each row in text order, gathered in one counting pass.
    std::vector<std::size_t> start(rows_.size() + 1, 0);
    for (const Entry& entry : entries_) ++start[entry.row + 1];
    for (std::size_t row = 0; row < rows_.size(); ++row) start[row + 1] += start[row];
    std::vector<Entry> by_row(entries_.size());
    {
      std::vector<std::size_t> next(start.begin(), start.end() - 1);
      for (const Entry& entry : entries_) by_row[next[entry.row]++] = entry;
    }
    std::deque<Entry>().swap(entries_);

    // Where a column's value stands in the row being gathered, so a repeated value replaces it.
    seen_in_.assign(columns_.size(), kNone);
    position_.assign(columns_.size(), 0);
    for (std::uint32_t row : declared_) {
      const std::string& name = rows_.name(row);
      const RowSlot& slot = row_slots_[row];
      data_.rows.emplace(name, slot.type);
      const double rhs = slot.has_rhs ? slot.rhs : 0.0;
      if (slot.type == MpsRowType::N) {
        // Only the first objective row counts; the others are dropped.
        if (row != objective) continue;
        data_.objective_offset = rhs;
        gather(row, by_row, start[row], start[row + 1], data_.objective_coefficients);
        continue;
      }
      MpsConstraintRow constraint{name, {}, rhs, slot.type};
      gather(row, by_row, start[row], start[row + 1], constraint.coefficients);
      data_.constraints.push_back(std::move(constraint));
    }
    data_.columns = std::move(columns_).release();
  }

  MpsData data_;
  Section section_ = Section::None;
  bool sense_given_ = false;
  bool model_sections_begun_ = false;  // whether a header other than NAME and OBJSENSE was met
  bool in_block_ = false;
  std::optional<std::string> qc_row_;
  // Every row name met (declared or only given values), numbered in the order first met.
  tessaro_core::NameNumbering rows_;
  std::vector<RowSlot> row_slots_;       // by row number
  std::vector<std::uint32_t> declared_;  // the declared rows in the order first declared
  // The columns of coefficient lines and the names of quadratic entries, numbered in the order
  // first met.
  tessaro_core::NameNumbering columns_;
  std::vector<ColumnSlot> column_slots_;  // by column number
  std::uint32_t last_column_ = kNone;
  // Every (column, row) pair given, made once a column's lines come apart.
  std::optional<PairTable> pairs_;
  std::vector<std::uint32_t> seen_in_;   // by column: the last row gathered that holds it
  std::vector<std::uint32_t> position_;  // by column: its place among that row's values
  // In blocks: a list that doubles would hold its old and new arrays at once when the text is
  // still in memory too, a third more than the text and its entries.
  std::deque<Entry> entries_;
  std::string upper_;
};

}  // namespace

MpsData read_mps(std::string_view text) {
  Reader reader;
  reader.read_lines(text);
  return reader.finish();
}

MpsData read_mps_consuming(std::string text) {
  Reader reader;
  reader.read_lines(text);
  std::string().swap(text);
  return reader.finish();
}

MpsQuadEntry parse_quadratic_line(std::string_view line, bool halve_diagonal) {
  const Fields fields(line);
  constexpr std::string_view kInvalid = "Invalid quadratic line (expected 3 parts): ";
  if (fields.count < 3) fail_line(kInvalid, tessaro_types::trim_white_space(line));
  const auto value = parse_float(fields.at[2]);
  if (!value) fail("Invalid quadratic coefficient: ", fields.at[2]);
  if (fields.data_count(3) > 3) fail_line(kInvalid, tessaro_types::trim_white_space(line));
  double coefficient = *value;
  if (halve_diagonal && fields.at[0] == fields.at[1]) coefficient *= 0.5;
  return {std::string(fields.at[0]), std::string(fields.at[1]), coefficient};
}

}  // namespace tessaro_translate::mps
