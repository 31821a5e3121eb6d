// Engine plugs: one signal or value of one data type in one direction,
// owned by a unit generator; the connections between them; the input arrays
// of multi-input plugs; and the hidden parameter plugs that give unconnected
// inputs their default values.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/interface_object.h"
#include "engine/midi_buffer.h"
#include "engine/samp_block.h"

namespace mv {

class ug_base;
class UPlug;

// One connection, shared by both ends.
struct UConnection {
  UPlug* from = nullptr;  // output
  UPlug* to = nullptr;    // input
};

// Plug flags.
enum PlugFlags : std::uint32_t {
  PF_POLY_CAPABLE = 0x2,    // declared polyphonic-capable by the unit
  PF_POLY_FED = 0x4,        // fed from a polyphonic source
  PF_MULTI_INPUT = 0x10,    // each connection is an entry of an input array
  PF_VALUE_CHANGED = 0x20,  // changed from outside; still to be announced
  PF_OWNS_DATA = 0x40,      // create_data has run; the plug frees what it made
};

// Entries of a multi-input plug, one per connection.
class BaseInputArray {
 public:
  virtual ~BaseInputArray() = default;
  virtual void add(UPlug* source) = 0;
  virtual void remove(UPlug* source) = 0;
  virtual int size() const = 0;
};

struct adder_input_info {
  USampBlock* block = nullptr;  // the source's sample block
  int state = 0;
  UPlug* source = nullptr;
};

class InputArray_Float : public BaseInputArray {
 public:
  void add(UPlug* source) override;
  void remove(UPlug* source) override;
  int size() const override { return static_cast<int>(entries.size()); }
  adder_input_info* find(const UPlug* source);

  std::vector<adder_input_info> entries;
};

struct midi_input : midi_reader {
  UPlug* source = nullptr;
};

class InputArray_Midi2 : public BaseInputArray {
 public:
  void add(UPlug* source) override;
  void remove(UPlug* source) override;
  int size() const override { return static_cast<int>(entries.size()); }

  std::vector<midi_input> entries;
};

class UPlug {
 public:
  // From a declaration: variable is the unit's value storage for value
  // types, its float* for volts (declaration's block variable) and, for
  // MIDI, a UPlug* member that receives this plug.
  UPlug(ug_base* owner, const InterfaceObject& declaration, int declaration_index = -1);
  UPlug(ug_base* owner, int direction, int data_type, void* variable = nullptr);
  virtual ~UPlug();
  UPlug(const UPlug&) = delete;
  UPlug& operator=(const UPlug&) = delete;

  // Makes the plug's data by data type and direction (idempotent).
  void create_data();
  // Announces a new state of an output to every input it feeds.
  void set_state(std::uint32_t time, int state);
  // The plug's samples: an output's own block, an input's source block;
  // null for a multi-input plug or an unconnected input.
  float* get_samples() const;
  // The sample at the owning unit's position in the current sub-block.
  float get_value_at_clock() const;
  // Applies a default or patch-memory value given as text.
  void set_default(const std::string& text);
  // Writes a value given as text into the plug's value storage (volts:
  // the block, filled with volts x 0.1). An unreadable number is 0.
  void assign_text(const std::string& text);
  // A value set from another thread while the engine runs is staged here and
  // written by the audio thread (apply_staged_value, from the announcement
  // code 1), so the two threads never touch the value or the plug's flags at
  // once. apply answers false when the staging thread holds the value right
  // now (try again later).
  void stage_value(const std::string& text);
  bool apply_staged_value();
  // A staged value waits (audio thread).
  bool value_staged() const {
    const StagedValue* s = staged_.load(std::memory_order_acquire);
    return s && s->pending.load(std::memory_order_acquire);
  }
  int index() const;
  // Removes the connection from this end only (see mv::disconnect).
  void disconnect(UConnection* c);
  // MIDI output: new records were appended; wake the units that read them.
  void announce_midi();

  bool is_output() const { return direction == DR_OUT; }
  bool is_input() const { return direction == DR_IN || direction == DR_PARAMETER; }
  bool multi_input() const { return (flags & PF_MULTI_INPUT) != 0; }

  // Typed views of the data.
  USampBlock* sample_block() const;                 // volts
  UMidiBuffer* midi_buffer() const;                 // MIDI output
  midi_reader* reader() const;                      // MIDI input (not multi)
  InputArray_Float* float_inputs() const;           // volts multi-input
  InputArray_Midi2* midi_inputs() const;            // MIDI multi-input
  void* value() const { return data; }              // value storage of other types

  void* variable = nullptr;
  ug_base* owner = nullptr;
  // Volts output: its USampBlock. Volts input: the address of `owned`, which
  // holds the source's block. MIDI: the UMidiBuffer or the reader. Multi-
  // input: the input array. Other types: the value storage (the unit's
  // variable, or storage the plug made itself).
  void* data = nullptr;
  int direction = DR_IN;
  int data_type = DT_VOLTS;
  UPlug* link = nullptr;
  std::uint32_t flags = 0;
  UPlug* proxy = nullptr;
  std::vector<UConnection*> connections;
  void* owned = nullptr;
  int state = ST_STOP;
  // Clock of the last ST_ONE_OFF sent, when one_off_valid.
  std::uint32_t one_off_time = 0;
  bool one_off_valid = false;
  // Index of the declaration the plug was made from (-1: from direction and
  // data type only).
  int declaration_index = -1;

 private:
  struct StagedValue {
    std::mutex mutex;
    std::string text;
    std::atomic<bool> pending{false};
  };
  void free_data();
  std::atomic<StagedValue*> staged_{nullptr};
};

// The hidden source of an unconnected input's default value: an output of
// the container's "IO Mod" unit.
class UParameter : public UPlug {
 public:
  UParameter(ug_base* owner, int data_type);
  sVariable holder;        // the parameter's value storage and its type
  UPlug* target = nullptr; // the plug it feeds
};

// Connects output p to input q (following proxies); when q is already fed
// and not multi-input an adder is put in between. Returns the connection
// record that reaches q (or the adder's input).
UConnection* connect(UPlug* p, UPlug* q);
// Removes a connection at both ends and frees it.
void disconnect(UConnection* c);

// Copies the value of a non-volts, non-MIDI plug into another's storage.
void copy_plug_value(int data_type, const void* from, void* to);

}  // namespace mv
