#include "transform/control_flow/ifelse/pass.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>

#include "error/fault.hpp"
#include "types/unicode.hpp"

namespace tessaro_transform::control_flow::ifelse {
namespace {

using tessaro_transpiler::KeySet;
using tessaro_transpiler::PipelineStepMethods;

std::atomic<std::uint64_t> unnamed_count{0};

// Both sets merged: ascending byte order, each key once.
std::vector<std::string> union_of(KeySet first, KeySet second) {
  first.merge(second);
  return {std::make_move_iterator(first.begin()), std::make_move_iterator(first.end())};
}

// The lines of `text` split at every line feed: an empty text is one empty line, and a text
// ending in a line feed ends with an empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// `text` followed by spaces up to `width` terminal columns; a text as wide or wider stays as it is.
void append_padded(std::string& out, std::string_view text, std::size_t width) {
  out.append(text);
  const std::size_t columns = tessaro_types::display_width(text);
  if (columns < width) out.append(width - columns, ' ');
}

// The tree mark of cell `i`: none beside an empty cell, "└" beside the last one of its column,
// "├" before another.
std::string_view mark(const std::vector<std::string>& cells, std::size_t i) {
  if (cells[i].empty()) return "";
  return i + 1 == cells.size() || cells[i + 1].empty() ? "\u2514" : "\u251C";
}

}  // namespace

IfElsePass::IfElsePass(std::shared_ptr<const ConditionPredicate> condition, std::vector<PipelineStep> then,
                       std::vector<PipelineStep> otherwise, std::optional<std::string> name)
    : then_(std::move(then)), otherwise_(std::move(otherwise)), condition_(std::move(condition)) {
  TESSARO_CHECK(condition_ != nullptr, "an if-else pass made without a condition");
  const PipelineStepMethods on_then(then_);
  const PipelineStepMethods on_otherwise(otherwise_);
  required_ = union_of(on_then.collect_requires(), on_otherwise.collect_requires());
  invalidates_ = union_of(on_then.collect_invalidates(), on_otherwise.collect_invalidates());
  provides_ = union_of(on_then.collect_provides(), on_otherwise.collect_provides());
  // Numbered last, so that nothing above can fail after a number is taken.
  name_ = name ? std::move(*name) : "if-else-" + std::to_string(unnamed_count.fetch_add(1));
}

ControlFlowBranch IfElsePass::run(const Model& model, const PassContext& context) const {
  if (condition_->eval(model, context)) return {name_ + "-then", then_};
  return {name_ + "-else", otherwise_};
}

std::string IfElsePass::compose_display(std::span<const std::string> parts) const {
  if (then_.empty() && otherwise_.empty()) return "\u2754 " + name_ + " (empty)";
  const std::vector<std::string_view> then_lines = lines_of(parts[0]);
  const std::vector<std::string_view> else_lines = lines_of(parts[1]);

  // The width counts bytes, the padding columns; a width below zero is taken as zero.
  std::size_t width = 0;
  for (std::string_view line : then_lines) width = std::max(width, line.size());
  const std::size_t rows = std::max(then_lines.size(), else_lines.size());
  std::vector<std::string> then_cells(rows);
  std::vector<std::string> else_cells(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    // The empty lines that even out the two lists are padded too.
    append_padded(then_cells[i], i < then_lines.size() ? then_lines[i] : std::string_view(), width);
    if (i < else_lines.size()) else_cells[i] = else_lines[i];
  }

  std::string out = "\u2754 " + name_ + " ";
  const std::size_t rule = width + 6 > name_.size() ? width + 6 - name_.size() : 0;
  for (std::size_t i = 0; i < rule; ++i) out += "\u2500";
  out += "\u2510\n   \u2514 ";
  append_padded(out, "\u2714", width > 0 ? width - 1 : 0);
  out += "     ";
  append_padded(out, "\u274C", width);
  out += '\n';
  for (std::size_t i = 0; i < rows; ++i) {
    if (i > 0) out += '\n';
    out.append(8, ' ').append(mark(then_cells, i)).append(" ").append(then_cells[i]).append("  ");
    out.append(mark(else_cells, i)).append(" ").append(else_cells[i]);
  }
  return out;
}

}  // namespace tessaro_transform::control_flow::ifelse
