// Descriptors that disagree with themselves do not compile. Each case is compiled on its own
// (tests/CMakeLists.txt) and must fail with the message named there; without a case the file
// compiles, which shows the failures come from the case and not from the setting.
#include <string_view>

#include "python/args/elementary.hpp"
#include "python/frame/frame.hpp"

namespace frame = tessaro_python::frame;
namespace args = tessaro_python::args;

struct Thing {
  long long value = 0;
};

struct PyThing : frame::ClassDef<PyThing, "PyThing"> {
  using Content = Thing;
#if defined(CONSTRUCTOR_NAME)
  using Constructor = frame::Def<"PyOther(value=0)">;
#else
  using Constructor = frame::Def<"PyThing(value=0)">;
#endif
};

Thing make(std::optional<double> value) { return Thing{static_cast<long long>(value.value_or(0))}; }
long long get(const Thing& thing) { return thing.value; }
double scaled(const Thing& thing, double factor) { return static_cast<double>(thing.value) * factor; }

#if defined(REQUIRED_AFTER_OPTIONAL)
const frame::Block<PyThing, frame::Method<"scaled($self, offset=0, factor)", &scaled, args::F64, args::F64>> block;
#elif defined(CONVERTER_COUNT)
const frame::Block<PyThing, frame::Method<"scaled($self, factor)", &scaled>> block;
#elif defined(PARAMETER_COUNT)
const frame::Block<PyThing, frame::Method<"scaled($self)", &scaled>> block;
#elif defined(STATIC_WITH_RECEIVER)
const frame::Block<PyThing, frame::Method<"scaled(factor)", &scaled, args::F64>> block;
#elif defined(NOT_A_SIGNATURE)
const frame::Block<PyThing, frame::Method<"scaled", &get>> block;
#else
const frame::Block<PyThing, frame::Constructor<&make, args::F64>, frame::Getter<"value", &get>,
                   frame::Method<"scaled($self, factor)", &scaled, args::F64>>
    block;
#endif

int main() { return &PyThing::state() == nullptr; }
