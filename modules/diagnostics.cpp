// Module types of the editor's diagnostics, sound card and genetic patch
// programmer. The plug-in only has to load patches that hold them: each gets
// a plausible plug list, padded with hidden compatibility plugs so that a
// stored plug index up to 15 still finds a declaration. They have no unit, so
// the engine builder skips them.
#include <memory>

#include "engine/module_registry.h"
#include "modules/declarations.h"

namespace mv {

namespace {

constexpr std::size_t kDeclaredPlugs = 16;

void pad(InterfaceObjectArray& d, std::size_t first) {
  while (d.size() - first < kDeclaredPlugs)
    d.emplace_back(nullptr, "", DR_IN, DT_VOLTS, "0", "", 0x101, "Not used at present");
}

}  // namespace

void declare_monitor(InterfaceObjectArray& d) {
  const std::size_t first = d.size();
  d.emplace_back(nullptr, "Signal in", DR_IN, DT_VOLTS, "0", "", 0x200, "Input signal");
  pad(d, first);
}

void declare_freq_response_test(InterfaceObjectArray& d) {
  const std::size_t first = d.size();
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS, "", "", 0, "Test signal");
  d.emplace_back(nullptr, "Signal in", DR_IN, DT_VOLTS, "0", "", 0x200, "Response to the test signal");
  pad(d, first);
}

void declare_thrasher(InterfaceObjectArray& d) {
  const std::size_t first = d.size();
  d.emplace_back(nullptr, "Signal Out", DR_OUT, DT_VOLTS);
  pad(d, first);
}

void declare_genprog(InterfaceObjectArray& d) {
  const std::size_t first = d.size();
  d.emplace_back(nullptr, "Signal in", DR_IN, DT_VOLTS, "0", "", 0x200, "Output of the patch being varied");
  d.emplace_back(nullptr, "Target in", DR_IN, DT_VOLTS, "0", "", 0x200, "Sound to compare with");
  pad(d, first);
}

void declare_genprog_trigger(InterfaceObjectArray& d) {
  const std::size_t first = d.size();
  d.emplace_back(nullptr, "Trigger Out", DR_OUT, DT_VOLTS);
  pad(d, first);
}

void declare_sound_in(InterfaceObjectArray& d) {
  const std::size_t first = d.size();
  d.emplace_back(nullptr, "Left Out", DR_OUT, DT_VOLTS);
  d.emplace_back(nullptr, "Right Out", DR_OUT, DT_VOLTS);
  pad(d, first);
}

void declare_sound_out(InterfaceObjectArray& d) {
  const std::size_t first = d.size();
  d.emplace_back(nullptr, "Left (Mono)", DR_IN, DT_VOLTS, "", "", 0x200);
  d.emplace_back(nullptr, "Right", DR_IN, DT_VOLTS, "", "", 0x200);
  pad(d, first);
}

namespace {

std::unique_ptr<Module_Info> self_registered(const char* name, int index, DeclareFn declare) {
  auto info = std::make_unique<Module_Info>(name, index, MT_INSERTABLE, nullptr);
  info->declare = declare;
  return info;
}

const RegisterModule reg_sound_out{self_registered("Sound Out", 115, &declare_sound_out)};
const RegisterModule reg_sound_in{self_registered("Sound In", 116, &declare_sound_in)};

}  // namespace

}  // namespace mv
