// The two table layouts of a solution's plain text.
#include <algorithm>
#include <array>
#include <span>

#include "io/solution_text.hpp"
#include "types/unicode.hpp"

namespace tessaro_io {

using tessaro_core::solution::Column;
using tessaro_core::solution::ColumnKind;
using tessaro_core::solution::Solution;

namespace {

// Between the metadata and the variables: in a header, after a blank; in a line, with a blank on
// either side.
constexpr std::string_view kSeparator = "│";
constexpr std::string_view kRuleCharacter = "─";

void pad(std::string& out, std::size_t length, std::size_t width) {
  if (length < width) out.append(width - length, ' ');
}

void right_align(std::string& cell, std::size_t width) {
  if (cell.size() < width) cell.insert(0, width - cell.size(), ' ');
}

// The cells of one table column or line, kept end to end in one text; every cell is ASCII, so
// its length in bytes is its width in characters.
class Cells {
 public:
  // Appends the cell that `write` appends to the text it is given.
  template <class Write>
  void add(Write write) {
    const std::size_t start = text_.size();
    write(text_);
    ends_.push_back(text_.size());
    width_ = std::max(width_, text_.size() - start);
  }
  void add_text(std::string_view cell) {
    add([&](std::string& out) { out += cell; });
  }
  void reserve(std::size_t cells) { ends_.reserve(cells); }
  std::size_t size() const noexcept { return ends_.size(); }
  std::size_t width() const noexcept { return width_; }
  void widen(std::size_t width) noexcept { width_ = std::max(width_, width); }
  std::string_view operator[](std::size_t i) const noexcept {
    const std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(start, ends_[i] - start);
  }
  // Appends cell i right-aligned in `width`.
  void append_aligned(std::string& out, std::size_t i, std::size_t width) const {
    const std::string_view cell = (*this)[i];
    pad(out, cell.size(), width);
    out += cell;
  }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
  std::size_t width_ = 0;
};

// The cells of a table column right-aligned in its width, one after the other: a column of a long
// table takes no more room than its part of the text, and a line copies its cells in one piece.
class AlignedCells {
 public:
  AlignedCells() = default;
  explicit AlignedCells(const Cells& cells) : width_(cells.width()) {
    text_.reserve(cells.size() * width_);
    for (std::size_t i = 0; i < cells.size(); ++i) cells.append_aligned(text_, i, width_);
  }
  std::size_t width() const noexcept { return width_; }
  std::string_view operator[](std::size_t i) const noexcept {
    return std::string_view(text_).substr(i * width_, width_);
  }

 private:
  std::string text_;
  std::size_t width_ = 0;
};

// The cell of a sample value, formatted for `width` (binary and spin cells are not padded; a
// sample the column does not reach shows "?").
void append_value_cell(std::string& out, const Column& column, std::size_t row, std::size_t width) {
  if (row >= column.size()) {
    out += '?';
    return;
  }
  switch (column.kind()) {
    case ColumnKind::Binary:
    case ColumnKind::Spin:
      CustomFormat<tessaro_core::solution::Assignment>::fmt(column.as_assignment(row), out, FormatOpt::standard());
      return;
    case ColumnKind::Integer:
      append_integer_cell(out, column.as_assignment(row).integer, width);
      return;
    case ColumnKind::Real:
      append_real_cell(out, width, column[row]);
      return;
  }
}

// The real cell of a per-sample list, "?" where the list has no entry.
void append_list_cell(std::string& out, const std::optional<std::vector<double>>& list, std::size_t row,
                      std::size_t width) {
  if (list && row < list->size()) {
    append_real_cell(out, width, (*list)[row]);
  } else {
    out += '?';
  }
}

void append_count_or_unknown(std::string& out, const std::vector<std::uint64_t>& counts, std::size_t row,
                             std::size_t width) {
  if (row < counts.size()) {
    append_count_cell(out, counts[row], width);
  } else {
    out += '?';
  }
}

// "t", "f", or "?" without flags (or without an entry).
char feasibility_mark(const Solution& solution, std::size_t row) {
  const auto& feasible = solution.feasible();
  if (!feasible || row >= feasible->size()) return '?';
  return (*feasible)[row] ? 't' : 'f';
}

// The metadata in the order it is shown: feasibility, raw energy, objective value, count.
constexpr std::array<std::string_view, 4> kColumnLabels = {"feas", "raw", "obj", "count"};
constexpr std::array<std::string_view, 4> kRowLabels = {"feasible", "raw energy", "objective value", "count"};
constexpr std::size_t kMetadataFields = kColumnLabels.size();

// A line's metadata and variables joined: " │ ".
void append_separator(std::string& out) {
  out += ' ';
  out += kSeparator;
  out += ' ';
}

}  // namespace

namespace {

using MetadataColumns = std::array<AlignedCells, kMetadataFields>;

// The metadata columns of the shown samples, in the order of their labels, each at least as wide
// as its label.
MetadataColumns metadata_columns(const Solution& solution, std::span<const std::size_t> order, std::size_t shown,
                                 std::size_t cell_width) {
  std::array<Cells, kMetadataFields> cells;
  for (std::size_t field = 0; field < kMetadataFields; ++field) {
    cells[field].widen(kColumnLabels[field].size());
    cells[field].reserve(shown);
  }
  for (std::size_t i = 0; i < shown; ++i) {
    const std::size_t row = order[i];
    cells[0].add([&](std::string& out) {
      out += "   ";
      out += feasibility_mark(solution, row);
    });
    cells[1].add([&](std::string& out) { append_list_cell(out, solution.raw_energies(), row, cell_width); });
    cells[2].add([&](std::string& out) { append_list_cell(out, solution.obj_values(), row, cell_width); });
    cells[3].add([&](std::string& out) { append_count_or_unknown(out, solution.counts(), row, cell_width); });
  }
  MetadataColumns meta;
  for (std::size_t field = 0; field < kMetadataFields; ++field) meta[field] = AlignedCells(cells[field]);
  return meta;
}

// A variable's column of the shown samples, or the ellipsis column where the variables are cut.
struct VariableColumn {
  std::string_view header;
  AlignedCells cells;
  bool ellipsis = false;
};

// The cells of `column` for the shown samples, at least `width` wide.
Cells value_cells(const Column& column, std::span<const std::size_t> order, std::size_t shown, std::size_t rows,
                  std::size_t width, std::size_t cell_width) {
  Cells cells;
  cells.widen(width);
  cells.reserve(shown);
  if (column.size() >= rows) {
    // The shown values gathered in the table's order first: a tight loop waits on memory far
    // less than one that formats a cell between two reads.
    std::vector<double> gathered(shown);
    for (std::size_t i = 0; i < shown; ++i) gathered[i] = column[order[i]];
    const Column in_order(column.kind(), std::move(gathered));
    for (std::size_t i = 0; i < shown; ++i) {
      cells.add([&](std::string& out) { append_value_cell(out, in_order, i, cell_width); });
    }
  } else {
    for (std::size_t i = 0; i < shown; ++i) {
      cells.add([&](std::string& out) { append_value_cell(out, column, order[i], cell_width); });
    }
  }
  return cells;
}

// The variable columns, as far as the line length allows, and the ellipsis column where they are
// cut; `running`, the width of a line so far, grows by theirs.
std::vector<VariableColumn> variable_columns(const Solution& solution, std::span<const std::size_t> order,
                                             std::size_t shown, const SolutionPrintSettings& settings,
                                             std::size_t& running) {
  const std::size_t col_len = settings.max_col_len;
  const std::size_t cell_width = std::min(col_len, kMaxCellWidth);
  std::vector<VariableColumn> columns;
  for (const auto& [name, column] : solution.columns()) {
    const std::string_view cut = tessaro_types::code_point_prefix(name, col_len);
    std::size_t width = tessaro_types::code_point_count(cut);
    switch (column.kind()) {
      case ColumnKind::Binary: break;
      case ColumnKind::Spin:
      case ColumnKind::Integer: width = std::max<std::size_t>(width, 2); break;
      case ColumnKind::Real: width = std::max<std::size_t>(width, 4); break;
    }
    const Cells cells = value_cells(column, order, shown, solution.num_rows(), width, cell_width);
    width = cells.width();
    if (running + width + 1 > settings.max_line_len) {
      if (running + 4 > settings.max_line_len && !columns.empty()) columns.pop_back();
      Cells ellipsis;
      for (std::size_t i = 0; i < shown; ++i) ellipsis.add_text("...");
      columns.push_back(VariableColumn{"", AlignedCells(ellipsis), true});
      break;
    }
    running += width + 1;
    columns.push_back(VariableColumn{cut, AlignedCells(cells), false});
  }
  return columns;
}

// The header line of the column layout: the labels right-aligned over their columns.
void append_columns_header(std::string& out, ShowMetadata show, const MetadataColumns& meta,
                           const std::vector<VariableColumn>& columns) {
  bool first = true;
  const auto join = [&] {
    if (!first) out += ' ';
    first = false;
  };
  const auto metadata_header = [&] {
    for (std::size_t field = 0; field < kMetadataFields; ++field) {
      join();
      pad(out, kColumnLabels[field].size(), meta[field].width());
      out += kColumnLabels[field];
    }
  };
  if (show == ShowMetadata::Before) {
    metadata_header();
    join();
    out += kSeparator;
  }
  for (const VariableColumn& column : columns) {
    join();
    if (column.ellipsis) {
      out += "   ";
    } else {
      pad(out, tessaro_types::code_point_count(column.header), column.cells.width());
      out += column.header;
    }
  }
  if (show == ShowMetadata::After) {
    join();
    out += kSeparator;
    metadata_header();
  }
}

// The line of shown sample i in the column layout, after a newline.
void append_sample_line(std::string& out, std::size_t i, ShowMetadata show, const MetadataColumns& meta,
                        const std::vector<VariableColumn>& columns) {
  const auto metadata_cells = [&] {
    for (std::size_t field = 0; field < kMetadataFields; ++field) {
      if (field > 0) out += ' ';
      out += meta[field][i];
    }
  };
  out += '\n';
  if (show == ShowMetadata::Before) {
    metadata_cells();
    append_separator(out);
  }
  for (std::size_t at = 0; at < columns.size(); ++at) {
    if (at > 0) out += ' ';
    out += columns[at].cells[i];
  }
  if (show == ShowMetadata::After) {
    append_separator(out);
    metadata_cells();
  }
}

}  // namespace

std::string render_solution_columns(const Solution& solution, const SolutionPrintSettings& settings) {
  const std::size_t rows = solution.num_rows();
  const std::vector<std::size_t> order = sorted_sample_order(solution);
  const std::size_t shown = std::min(rows, settings.max_lines);
  const std::size_t cell_width = std::min(settings.max_col_len, kMaxCellWidth);

  // The metadata columns with the blanks between them, then " │" (the blank after it counts with
  // the first variable); the variable columns after them as far as the line length allows.
  MetadataColumns meta;
  std::size_t running = 0;
  if (settings.show_metadata != ShowMetadata::Hide) {
    meta = metadata_columns(solution, order, shown, cell_width);
    for (const AlignedCells& field : meta) running += field.width();
    running += kMetadataFields - 1 + 2;
  }
  const std::vector<VariableColumn> columns = variable_columns(solution, order, shown, settings, running);

  // The header, then one line per shown sample: each as wide as the running width, plus its
  // newline and the two further bytes of the separator.
  std::string out;
  append_columns_header(out, settings.show_metadata, meta, columns);
  out.reserve(out.size() + shown * (running + 3));
  for (std::size_t i = 0; i < shown; ++i) append_sample_line(out, i, settings.show_metadata, meta, columns);

  // The ellipsis where samples are left out, then the summary.
  if (solution.num_columns() > 0 && shown < rows) out += "\n...";
  out += solution_summary(solution);
  return out;
}

namespace {

// The row layout: a line per variable and per metadata field, its label first, then a column per
// sample in the table's order; column 0 holds the labels, column k + 1 sample k.
class RowTable {
 public:
  RowTable(const Solution& solution, const SolutionPrintSettings& settings)
      : solution_(solution),
        settings_(settings),
        order_(sorted_sample_order(solution)),
        samples_(solution.num_rows()),
        col_len_(std::min(settings.max_col_len, kMaxCellWidth)),
        limit_(samples_ + 1) {}

  std::string render() {
    add_variable_lines();
    if (settings_.show_metadata != ShowMetadata::Hide) add_metadata_lines();
    choose_shown_columns();
    return write();
  }

 private:
  // A line: its label (cut to max_var_name_len characters) and its sample cells.
  struct Line {
    std::string_view label;
    Cells cells;
  };

  std::size_t width_of(std::size_t column) const { return column < widths_.size() ? widths_[column] : 0; }

  Line label_line(std::string_view name) {
    Line line{tessaro_types::code_point_prefix(name, settings_.max_var_name_len), {}};
    widths_[0] = std::max(widths_[0], tessaro_types::code_point_count(line.label));
    return line;
  }

  // Adds cells for samples 0, 1, ... while they fit; `write(out, sample, width)` appends the
  // sample's cell formatted for `width`, `natural(sample)` is the width its column starts from
  // before it has one.
  template <class Natural, class Write>
  void fill(Line& line, Natural natural, Write write) {
    std::size_t running = 0;
    std::string cell;
    for (std::size_t sample = 0; sample < samples_; ++sample) {
      const std::size_t column = sample + 1;
      const std::size_t width =
          std::min(std::max(col_len_, column < widths_.size() ? widths_[column] : natural(sample)), kMaxCellWidth);
      cell.clear();
      write(cell, sample, width);
      if (sample > limit_ || running + cell.size() + 1 > settings_.max_line_len) {
        limit_ = std::min(limit_, sample);
        return;
      }
      running += cell.size() + 1;
      if (column == widths_.size()) widths_.push_back(0);
      widths_[column] = std::max(widths_[column], cell.size());
      line.cells.add_text(cell);
    }
  }

  void add_variable_lines() {
    const std::size_t variables = std::min(solution_.num_columns(), settings_.max_lines);
    lines_.reserve(variables);
    auto column = solution_.columns().begin();
    for (std::size_t line = 0; line < variables; ++line, ++column) {
      lines_.push_back(label_line(column->first));
      const Column& values = column->second;
      std::size_t natural = 2;
      switch (values.kind()) {
        case ColumnKind::Binary: natural = 1; break;
        case ColumnKind::Spin:
        case ColumnKind::Integer: break;
        case ColumnKind::Real: natural = 4; break;
      }
      // Values held as bits are written unpadded (append_value_cell).
      const bool padded = tessaro_core::solution::holds_bits(values.kind());
      fill(lines_.back(), [&](std::size_t) { return natural; }, [&](std::string& out, std::size_t sample, std::size_t width) {
        append_value_cell(out, values, order_[sample], width);
        if (padded) right_align(out, width);
      });
    }
  }

  void add_metadata_lines() {
    for (std::string_view label : kRowLabels) meta_.push_back(label_line(label));
    if (samples_ > 0) {
      for (std::size_t sample = 0; sample <= std::min(limit_, samples_ - 1); ++sample) {
        meta_[0].cells.add_text(std::string(1, feasibility_mark(solution_, order_[sample])));
      }
    }
    const auto fixed = [&](std::size_t) { return col_len_; };
    fill(meta_[1], fixed, [&](std::string& out, std::size_t sample, std::size_t) {
      append_list_cell(out, solution_.raw_energies(), order_[sample], col_len_);
    });
    fill(meta_[2], fixed, [&](std::string& out, std::size_t sample, std::size_t) {
      append_list_cell(out, solution_.obj_values(), order_[sample], col_len_);
    });
    fill(meta_[3], fixed, [&](std::string& out, std::size_t sample, std::size_t) {
      append_count_or_unknown(out, solution_.counts(), order_[sample], col_len_);
    });
  }

  // The shown columns: as many as the limit allows, fewer while they leave no four characters
  // free for " ...". `span_` is the width of the first `shown_` columns with the blanks between
  // them.
  void choose_shown_columns() {
    shown_ = std::max<std::size_t>(limit_, 1);
    span_ = shown_ - 1;
    for (std::size_t c = 0; c < shown_; ++c) span_ += width_of(c);
    while (shown_ > 1 && span_ + 4 > settings_.max_line_len) {
      --shown_;
      span_ -= width_of(shown_) + 1;
    }
  }

  void write_line(std::string& out, const Line& line) const {
    pad(out, tessaro_types::code_point_count(line.label), widths_[0]);
    out += line.label;
    const std::size_t cells = std::min(shown_ - 1, line.cells.size());
    for (std::size_t at = 0; at < cells; ++at) {
      out += ' ';
      line.cells.append_aligned(out, at, width_of(at + 1));
    }
    if (line.cells.size() + 1 > shown_) out += " ...";
  }

  // The metadata lines and the rule before or after the variable lines, then the summary.
  std::string write() const {
    std::string rule;
    const std::size_t rule_length = span_ + (shown_ == samples_ + 1 ? 0 : 4);
    rule.reserve(rule_length * kRuleCharacter.size());
    for (std::size_t i = 0; i < rule_length; ++i) rule += kRuleCharacter;

    std::string out;
    const auto write_lines = [&](const std::vector<Line>& block) {
      for (std::size_t i = 0; i < block.size(); ++i) {
        if (i > 0) out += '\n';
        write_line(out, block[i]);
      }
    };
    if (settings_.show_metadata == ShowMetadata::Before) {
      for (const Line& line : meta_) {
        write_line(out, line);
        out += '\n';
      }
      out += rule;
      out += '\n';
    }
    write_lines(lines_);
    if (solution_.num_columns() > settings_.max_lines) out += "\n...";
    if (settings_.show_metadata == ShowMetadata::After) {
      out += '\n';
      out += rule;
      out += '\n';
      write_lines(meta_);
    }
    out += solution_summary(solution_);
    return out;
  }

  const Solution& solution_;
  const SolutionPrintSettings& settings_;
  const std::vector<std::size_t> order_;
  const std::size_t samples_;
  const std::size_t col_len_;
  std::vector<std::size_t> widths_{0};
  std::size_t limit_;  // no line shows a sample beyond it
  std::vector<Line> lines_;
  std::vector<Line> meta_;
  std::size_t shown_ = 0;
  std::size_t span_ = 0;
};

}  // namespace

std::string render_solution_rows(const Solution& solution, const SolutionPrintSettings& settings) {
  return RowTable(solution, settings).render();
}

}  // namespace tessaro_io
