// Fuzz target: value-list and voltage-scale texts (they come from patch
// files as well as from declarations) never crash, hang or disagree with
// themselves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/value_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const mv::EnumList list(text);
  const long long n = list.count();
  int value = 0;
  std::string name;
  for (long long k : {0LL, 1LL, n / 2, n - 1, n, -1LL, 1LL << 40}) {
    const bool ok = list.at(k, value, name);
    if (ok != (k >= 0 && k < n)) __builtin_trap();
    if (ok && !list.has_value(value)) __builtin_trap();
    (void)list.text(value);
    (void)list.value_of(name, -7);
  }
  (void)mv::enum_list_bounds(text);
  (void)mv::enum_list_text(text, 3);
  (void)mv::enum_lists_equal(text, text);
  (void)mv::is_auto_list(text);
  (void)mv::file_extensions(text);
  (void)mv::file_extension_matches(text, "a.wav");
  bool parsed = false;
  (void)mv::parse_voltage_scale(text, &parsed);
  int i = 0;
  double d = 0;
  (void)mv::parse_int_strict(text, i);
  (void)mv::parse_real_strict(text, d);
  return 0;
}
