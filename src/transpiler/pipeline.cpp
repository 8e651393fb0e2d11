/*
 * Renders a pipeline as a head line followed by its steps, and gives both format hooks that same
 * text. fmt reaches idisplay through display, at indent 0, and dbg forwards to fmt.
 */
#include "transpiler/pipeline.hpp"

namespace tessaro_transpiler {

std::string Pipeline::idisplay(std::size_t indent) const {
  std::string out;
  append_head(indent, out);
  // Steps sit two columns deeper than the head: with indent 2, the head starts after two spaces
  // and the steps are given 4.
  DisplaySteps(steps_).iappend(indent + 2, out);
  return out;
}

void Pipeline::append_head(std::size_t indent, std::string& out) const {
  // U+1F6E2 OIL DRUM, U+FE0F, a space.
  out.append(indent, ' ').append("\xF0\x9F\x9B\xA2\xEF\xB8\x8F ").append(name_).append("  \n");
}

}  // namespace tessaro_transpiler

void tessaro_io::CustomFormat<tessaro_transpiler::Pipeline>::fmt(const tessaro_transpiler::Pipeline& pipeline,
                                                                 std::string& out, const FormatOpt&) {
  out += pipeline.display();
}

void tessaro_io::CustomFormat<tessaro_transpiler::Pipeline>::dbg(const tessaro_transpiler::Pipeline& pipeline,
                                                                 std::string& out, const FormatOpt& opt) {
  fmt(pipeline, out, opt);
}
