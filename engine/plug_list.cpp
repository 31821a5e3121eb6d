/*
 * Builds a type's plug declarations and binds a unit's members to them. add appends only when the
 * index equals count(). It returns a PlugDecl that keeps the array and a position rather than a
 * reference, so a later append that grows the array cannot leave it dangling. Binding finds the
 * plug from the list's first position and checks that its kind fits the call.
 */
#include "engine/plug_list.h"

#include <stdexcept>

namespace mv {

const char kFreqScaleList[] = "1 Volt/Octave, 1 Volt/kHz ";
const char kFreqScaleHelp[] = "Switches between 1 Volt per Octave or 1 Volt per kHz response.";
const char kPitchHelp[] = "1 Volt per Octave, 5V = Middle A";
const char kIgnoreProgramChangeHelp[] = "Prevents this control responding to patch changes from 'Patch Select' module";

PlugDecl& PlugDecl::list(std::string value_list) {
  d_[at_].value_list = std::move(value_list);
  return *this;
}

PlugDecl& PlugDecl::flags(std::uint32_t flags) {
  InterfaceObject& o = d_[at_];
  o.flags = flags;
  // The construction rule, as the constructor applies it.
  if (o.direction == DR_IN && o.data_type == DT_VOLTS && (flags & (IO_POLY_DEFAULT | IO_NOT_POLYPHONIC)) == 0)
    o.flags |= IO_POLY_DEFAULT;
  return *this;
}

PlugDecl& PlugDecl::help(std::string help) {
  d_[at_].help = std::move(help);
  return *this;
}

PlugDecl PlugList::in(int index, std::string name, int data_type, std::string default_value) {
  return add(index, std::move(name), DR_IN, data_type, std::move(default_value));
}

PlugDecl PlugList::out(int index, std::string name, int data_type, std::string default_value) {
  return add(index, std::move(name), DR_OUT, data_type, std::move(default_value));
}

PlugDecl PlugList::param(int index, std::string name, int data_type, std::string default_value) {
  return add(index, std::move(name), DR_PARAMETER, data_type, std::move(default_value));
}

PlugDecl PlugList::container_io(int index, std::string name, int data_type, std::string default_value) {
  return add(index, std::move(name), DR_CONTAINER_IO, data_type, std::move(default_value));
}

PlugDecl PlugList::add(int index, std::string name, int direction, int data_type, std::string default_value) {
  // With two plugs appended, count() is 2, so only index 2 is accepted; declaring index 1 again
  // throws.
  if (index != count())
    throw std::logic_error("plug \"" + name + "\" declared under index " + std::to_string(index) + " at position " +
                           std::to_string(count()));
  d_.emplace_back(nullptr, std::move(name), direction, data_type, std::move(default_value));
  return PlugDecl(d_, d_.size() - 1);
}

InterfaceObject& PlugList::at(int index) {
  if (index < 0 || index >= count())
    throw std::logic_error("binding plug " + std::to_string(index) + " of " + std::to_string(count()));
  // Indexes count from first_: if the array held 3 plugs when the list was made, index 1 is d_[4].
  return d_[first_ + static_cast<std::size_t>(index)];
}

void PlugList::bind_volts(int index, float** block) {
  InterfaceObject& o = at(index);
  // A volts plug takes a sample-block pointer and every other kind a value variable; a mismatch
  // throws.
  if (o.data_type != DT_VOLTS) throw std::logic_error("plug \"" + o.name + "\" bound as volts");
  o.block_variable = block;
}

void PlugList::bind_value(int index, void* variable) {
  InterfaceObject& o = at(index);
  if (o.data_type == DT_VOLTS) throw std::logic_error("volts plug \"" + o.name + "\" bound as a value");
  o.variable = variable;
}

}  // namespace mv
