// Writing a module type's plug declarations and binding a unit to them. Each
// plug is appended under its value of the type's plug-index enum, which must
// be its position, so the enum and the list cannot drift; the unit binds its
// members by the same values:
//
//   enum PlugIndex : int { PN_SIGNAL, PN_VOLUME, PN_OUT };
//   void declare(InterfaceObjectArray& d) {
//     PlugList p{d};
//     p.in(PN_SIGNAL, "Signal", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
//     p.in(PN_VOLUME, "Volume", DT_VOLTS, "8").help("10 V = original volume");
//     p.out(PN_OUT, "Output", DT_VOLTS);
//   }
//   void ug_vca::list_plugs(InterfaceObjectArray& d) {
//     PlugList p{d};
//     declare(d);
//     p.bind_volts(PN_SIGNAL, &in_signal_);
//     ...
//   }
//
// A misplaced index or a binding of the wrong kind throws std::logic_error
// when the type registers: a fault of the code, never of a patch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/interface_object.h"

namespace mv {

// One appended declaration. The setters chain.
class PlugDecl {
 public:
  PlugDecl(InterfaceObjectArray& d, std::size_t at) : d_(d), at_(at) {}
  // Enumeration list, "range a,b", "{AUTO}", file extension or voltage scale.
  PlugDecl& list(std::string value_list);
  // The whole flag set (IoFlags). A volts input still gets IO_POLY_DEFAULT
  // unless it carries IO_NOT_POLYPHONIC.
  PlugDecl& flags(std::uint32_t flags);
  PlugDecl& help(std::string help);

 private:
  InterfaceObjectArray& d_;
  std::size_t at_;
};

// The declarations a type appends to an array, counted from where the array
// stood when the list was made.
class PlugList {
 public:
  explicit PlugList(InterfaceObjectArray& d) : d_(d), first_(d.size()) {}

  // Appends plug `index`; default_value is the text form of its initial value.
  PlugDecl in(int index, std::string name, int data_type, std::string default_value = {});
  PlugDecl out(int index, std::string name, int data_type, std::string default_value = {});
  PlugDecl param(int index, std::string name, int data_type, std::string default_value = {});
  PlugDecl container_io(int index, std::string name, int data_type, std::string default_value = {});

  // Plugs appended so far: the index of the next one.
  int count() const { return static_cast<int>(d_.size() - first_); }

  // For list_plugs: a volts plug's sample pointer, or the variable of any
  // other plug.
  void bind_volts(int index, float** block);
  void bind_value(int index, void* variable);

 private:
  PlugDecl add(int index, std::string name, int direction, int data_type, std::string default_value);
  InterfaceObject& at(int index);

  InterfaceObjectArray& d_;
  std::size_t first_;
};

// Texts that several families declare.
extern const char kFreqScaleList[];  // "1 Volt/Octave, 1 Volt/kHz "
extern const char kFreqScaleHelp[];
extern const char kPitchHelp[];  // "1 Volt per Octave, 5V = Middle A"
extern const char kIgnoreProgramChangeHelp[];

}  // namespace mv
