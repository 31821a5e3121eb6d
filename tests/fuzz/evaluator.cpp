// Fuzz target: formulas typed by the user (and stored in patches) never
// crash or hang the evaluator, fail with a known code, and evaluate the same
// way from the same variables.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "expr/evaluator.h"

namespace {

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  mv::Evaluator e;
  e.SetValue("x", 1.25);
  // One formula a line; assignments carry over to the lines after them.
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string line(input.substr(start, end - start));
    start = end + 1;

    const mv::Evaluator before = e;
    double value = 0;
    bool assigned = false;
    const int code = e.Evaluate(line, value, assigned);
    if (code < 0 || code > 9) __builtin_trap();
    if (code != 0) {
      if (!*mv::Evaluator::ErrorText(code)) __builtin_trap();
      if (e.ErrorPosition() < 0 || e.ErrorPosition() > mv::Evaluator::kMaxTextLength) __builtin_trap();
      if (std::strlen(e.ErrorToken()) > static_cast<std::size_t>(mv::Evaluator::kMaxTokenLength)) __builtin_trap();
    }
    // The same variables give the same answer.
    mv::Evaluator copy = before;
    double again = 0;
    bool assigned_again = false;
    if (copy.Evaluate(line, again, assigned_again) != code || assigned_again != assigned || !same(again, value))
      __builtin_trap();
  }
  // Any name stored is read back as stored (names cut to 15 characters).
  const std::string name(input.substr(0, 40));
  if (!name.empty() && name[0] != '_' && name.find('\0') == std::string::npos) {
    mv::Evaluator f;
    double v = 0;
    if (!f.SetValue(name, 3.5) || !f.GetValue(name, v) || v != 3.5) __builtin_trap();
    if (!f.ClearValue(name) || (f.GetValue(name, v) && name != "pi" && name != "e")) __builtin_trap();
  }
  return 0;
}
