// Plug declarations: the record each module type gives per plug (name,
// direction, data type, default, value list, flags, help), and the shared plug
// enumerations. The registry caches them per type, the document builds its
// plugs from them and the engine builder one UPlug per declaration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mv {

// Plug direction.
enum PlugDirection : int {
  DR_IN = 0,
  DR_OUT = 1,
  DR_CONTAINER_IO = 2,
  DR_PARAMETER = 3,
};

// Plug data type.
enum PlugDataType : int {
  DT_ENUM = 0,    // 16-bit signed list index
  DT_TEXT = 1,    // counted string
  DT_MIDI = 2,    // MIDI stream (UMidiBuffer)
  DT_DOUBLE = 3,  // 64-bit float
  DT_BOOL = 4,    // one byte, 0 or 1
  DT_VOLTS = 5,   // volts: audio-rate sample blocks, 1.0 = 10 V
  DT_FLOAT = 6,   // 32-bit float
};

// State of an output's signal as seen by the inputs it feeds.
enum PlugState : int {
  ST_STOP = 0,
  ST_ONE_OFF = 1,
  ST_RUN = 2,
};

// Debug names of the enumerations ("unknowen" and "GetStatString ERROR" for
// values outside them).
const char* direction_name(int direction);
const char* state_name(int state);

// Declaration flag bits.
enum IoFlags : std::uint32_t {
  IO_POLY_DEFAULT = 0x001,       // added to volts inputs by the construction rule
  IO_IGNORE_PATCH_CHANGE = 0x002,// a panel control connected here ignores program changes
  IO_RENAME = 0x004,             // takes the name of the first plug connected to it
  IO_AUTODUPLICATE = 0x008,      // a first connection adds another plug of this declaration
  IO_FILENAME = 0x010,           // text plug holding a file name; value list = extension
  IO_LINKED_DATA = 0x020,        // output takes its value from the input at the other end
  IO_PLUG_GROUP = 0x040,         // first declaration of a resizable group of plugs
  IO_MULTI_INPUT = 0x080,        // each connection is its own input entry, not summed
  IO_HIDE = 0x100,               // not shown while unconnected
  IO_NOT_POLYPHONIC = 0x200,     // engine plug made without the polyphony-capable flag
  IO_UI_COMMUNICATION = 0x400,   // user-interface plug: never gets an engine plug
};

// A data pointer with the type of the data it points at.
struct sVariable {
  void* variable = nullptr;
  int data_type = DT_ENUM;
};

// One plug declaration.
struct InterfaceObject : sVariable {
  std::string name;
  int direction = DR_IN;
  std::string default_value;
  std::string value_list;  // enumeration list, "range a,b", "{AUTO}", file extension or voltage scale
  std::uint32_t flags = 0;
  std::string help;
  void* block_variable = nullptr;  // volts plugs: the unit's float* that receives the sample pointer

  InterfaceObject() = default;
  // Applies the construction rule: a volts input carrying neither 0x001 nor
  // 0x200 gets 0x001.
  InterfaceObject(void* parameter_variable, std::string name, int direction, int data_type,
                  std::string default_value = {}, std::string value_list = {}, std::uint32_t flags = 0,
                  std::string help = {}, void* block_variable = nullptr);
};

using InterfaceObjectArray = std::vector<InterfaceObject>;

}  // namespace mv
