#include "transpiler/pipeline.hpp"

namespace tessaro_transpiler {

std::string Pipeline::idisplay(std::size_t indent) const {
  // U+1F6E2 OIL DRUM, U+FE0F, a space.
  std::string out = indent_text(indent, "\xF0\x9F\x9B\xA2\xEF\xB8\x8F ");
  out.append(name_).append("  \n");
  out += DisplaySteps(steps_).idisplay(indent + 2);
  return out;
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
