// The read road of expressions against an environment decoded from the first part of the input.
#include "on_environment.hpp"

namespace tessaro_fuzz {

void fuzz_expression_env(Input input) {
  const Parts parts = split(input);
  if (const auto env = environment_part(parts)) expression_road(parts.rest, *env);
}

}  // namespace tessaro_fuzz
