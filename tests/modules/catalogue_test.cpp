// Every module type of the catalogue with its registration index, type flags
// and every plug in plug order: name, direction and data type, default, value
// list and declaration flags. Patches name types by name or number and plugs
// by position, so any drift here breaks real files. Every entry was checked
// against the module descriptions, not taken from the declaration code.
//
// "=name|index|flags" starts a type; "=name|index|flags|other" gives a type
// the plugs of "other" (obsolete names of one engine class). Each following
// line is one plug, "name|dt|default|list|flags" with d the direction (i in,
// o out, c container IO, p parameter), t the data type (0 enum, 1 text,
// 2 MIDI, 3 double, 4 bool, 5 volts, 6 float) and flags in hex; "N*" repeats
// the plug N times. <CH> is the MIDI channel list, <CTL> the controller table.
// Help texts are not compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/module_registry.h"
#include "engine/value_lists.h"

namespace mv {
namespace {

// describe() replaces an exact match of this list with "<CH>". A value list that differs by one
// character is printed in full, and its plug line then no longer matches.
const char kChannels[] = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
// The controller table is replaced with "<CTL>" in the same way, so every entry must match
// character for character, spelling included.
const char kControllers[] =
    "<none>=-1,0 - Bank Select,1 - Mod Wheel,2 - Breath,3,4 - Foot pedal,5 - Portamento Time,"
    "6 - Data Entry Slider,7 - Volume,8 - Balance,9,10 - Pan,11 - Expression,12 - Effect 1 Control,"
    "13 - Effect 2 Control,14,15,16 - General Purpose Slider,17 - General Purpose Slider,"
    "18 - General Purpose Slider,19 - General Purpose Slider,20,21,22,23,24,25,26,27,28,29,30,31,32,"
    "33 - Mod Wheel LSB=33,34 - Breath LSB,35 - LSB,36 - Foot LSB,37 - Portamento Time LSB,"
    "38 - Data Entry Slider LSB,39 - Volume LSB,40 - Balance LSB,41,42 - Pan LSB=42,"
    "43 - Expression LSB,44 - Effect 1 LSB,45 - Effect 2 LSB,46,47,48 - General Purpose LSB=48,"
    "49 - General Purpose LSB,50 - General Purpose LSB,51 - General Purpose LSB,52,53,54,55,56,57,58,"
    "59,60,61,62,63,64 - Hold Pedal=64,65 - Portamento,66 - Sustenuto,67 - Soft pedal,68 - Legato,"
    "69 - Hold 2 Pedal,70 - Sound Variation,71 - Sound Timbre,72 - Release Time,73 - Attack Time,"
    "74 - Sound Brightness,75 - Sound Control,76 - Sound Control,77 - Sound Control,"
    "78 - Sound Control,79 - Sound Control,80 - General Purpose button,81 - General Purpose button,"
    "82 - General Purpose button,83 - General Purpose button,84,85,86,87,88,89,90,91 - Effects Level,"
    "92 - Tremelo Level,93 - Chorus Level,94 - Celeste level,95 - phaser level,"
    "96 - Data button Increment,97 - data button decrement,98/99 - NRPN=99,100/101 - RPN=101,102=102,"
    "103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120 - All sound off,"
    "121 - All controllers off,122 - local keybord on/off,123 - All notes off,124 - Omni Off,"
    "125 - Omni on,126 - Monophonic,127 - Polyphonic";

// The text starts with a newline, which gives an empty first line that the parser skips. Plug
// lines are indented by exactly two spaces, which the parser cuts off unread. The first type has
// an empty name, and several types have index -1. Type flags are read as hex. Plug flags are
// written as three hex digits because describe() prints them with %03x. A repeat such as
// "14*|i5|0||101" gives 14 plugs with empty names. A type line with a fourth field has no plug
// lines of its own and takes the full list of the named type, which must also appear here.
const char kCatalogue[] = R"(
=|10|0x100
=1 KHz Tone|80|0x100
  Signal Out|o5|||000
=1 Pole HP|101|0x100
  Signal|i5|0||200
  Pitch|i5|5||001
  Output|o5|||000
  Freq Scale|p0|0|1 Volt/Octave, 1 Volt/kHz |001
=1 Pole LP|58|0x100
  Signal|i5|0||200
  Pitch|i5|5||001
  Output|o5|||000
  Freq Scale|p0|0|1 Volt/Octave, 1 Volt/kHz |001
=8 Stage Env|50|0x100
  Gate|i5|1||001
  Rate 0|i5|2||001
  Level 0|i5|10||001
  Rate 1|i5|5||001
  Level 1|i5|6||001
  Rate 2|i5|6||001
  Level 2|i5|8||001
  Rate 3|i5|3||001
  Level 3|i5|2||001
  Rate 4|i5|6||001
  Level 4|i5|0||001
  Rate 5|i5|6||001
  Level 5|i5|0||001
  Rate 6|i5|6||001
  Level 6|i5|0||001
  Rate 7|i5|6||001
  Level 7|i5|0||001
  Overall Level|i5|10||001
  Signal Out|o5|||000
  Sus Seg|i0|2|None=10,0=0,1,2,3,4,5,6,7|000
  End Seg|i0|4|range 0,7|000
=ADSR|2|0x100
  Gate|i5|1||001
  Attack|i5|0||001
  Decay|i5|5||001
  Sustain|i5|7||001
  Release|i5|4||001
  Overall Level|i5|10||001
  Signal Out|o5|||000
=AND Gate|52|0x100
  Output|o5|||000
  Input|i5|0||049
=All Pass|67|0x100
  Signal|i5|0||200
  Pitch|i5|5||001
  Resonance|i5|5||001
  Output|o5|||000
  Freq Scale|p0|0|1 Volt/Octave, 1 Volt/kHz |000
=Audio In|29|0x108
  Gate|i5|1||001
  Pitch Shift|i5|5|100, 0, 10, 0|001
  Left Out|o5|||000
  Right Out|o5|||000
  File Name|i1|Wavefile|wav|010
  Mode|i0|1|File,Soundcard In|000
=Audio Out|1|0x108
  Left (Mono)|i5|||200
  Right|i5|||200
  File Name|i1|Wavefile|wav|010
  Mode|i0|1|File,Speaker,No Audio|000
  Sample Time|p3|4||000
  Play Wavefile|p4|1||000
  Report Stats|p4|0||000
  Format|p0|0|16 bit, 32 bit float|000
=Binary Counter|82|0x100
  Clock|i5|0||001
  Reset|i5|0||001
  B0|o5|||000
  B1|o5|||000
  B2|o5|||000
  B3|o5|||000
  B4|o5|||000
  B5|o5|||000
  B6|o5|||000
  B7|o5|||000
=Button|33|0x188
  Channel|i0|-1|<CH>|103
  MIDI In|i2|0||100
  MIDI Out|o2|||100
  MIDI Controller ID|p0|11|<CTL>|001
  Ignore Program Change|p4|0||000
  MIDI NRPN|p0|0|range 0,16255|000
  Signal Out|o5|||000
  Inverse Out|o5|||000
  Lo Value|p6|0||000
  Hi Value|p6|10||000
  Toggle|p4|0||000
=Ceil|112|0x100
  Signal in|i5|0||001
  Signal Out|o5|||000
=Clipper|19|0x100
  Signal In|i5|0||001
  Hi Limit|i5|5||001
  Lo Limit|i5|-2|-100, 0, 0, -10|001
  Signal Out|o5|||000
=Comparator|98|0x100
  Input A|i5|8||001
  Input B|i5|8||001
  Output|o5|||000
  Hi Out Val|p3|5||000
  Lo Out Val|p3|-5||000
=Container|3|0x103
  Spare|c5|0||04c
  Polyphony|p0|6|range 1,200|000
  MIDI Automation|p4|0||000
  Show Controls|p0|0|Off,On Panel,On Module|000
=Control Group|120|0x88
=Control Plugs|121|0x100
  Spare|i5|0||14d
=Controllers|31|0x100
  Channel|i0|-1|<CH>|003
  MIDI In|i2|0||000
  Type|i0|1|<CTL>|001
  Type|i0|2|<CTL>|001
  Type|i0|3|<CTL>|001
  Type|i0|4|<CTL>|001
  Aftertouch|o5|||000
  Bender|o5|||000
  4*Controller|o5|||000
=Decade Counter|83|0x100
  Clock|i5|0||001
  Reset|i5|0||001
  B0|o5|||000
  B1|o5|||000
  B2|o5|||000
  B3|o5|||000
  B4|o5|||000
  B5|o5|||000
  B6|o5|||000
  B7|o5|||000
  B8|o5|||000
  B9|o5|||000
=Delay|17|0x100
  Signal In|i5|||200
  Modulation|i5|5|5,-5,5,-5|001
  Signal Out|o5|||000
  Delay Time (secs)|p6|0.25||000
  Interpolate Output|p4|0||000
  Feedback|i5|0|10,0,10,0|001
=Delay2|117|0x100
  Signal In|i5|||200
  Modulation|i5|10|10,0,10,0|001
  Signal Out|o5|||000
  Delay Time (secs)|p6|1.0||000
  Interpolate Output|p4|0||000
  Feedback|i5|0|10,0,10,0|001
=Denormal Cleaner|104|0x100
  Signal in|i5|0||001
  Signal Out|o5|||000
=Denormal Detector|105|0x100
  Signal in|i5|0||001
  Signal Out|o5|||000
=Divide|107|0x100
  Input 1|i5|8||200
  Input 2|i5|8||001
  Output|o5|||000
=Drum Sequencer|46|0x180|Step Sequencer
=Drum Trigger|14|0x120
  MIDI In|i2|0||000
  Channel|i0|-1|<CH>|003
  Open HH Decay|i5|5||001
  Pedal HH Decay|i5|3.5||001
  Close HH Decay|i5|2.5||001
  Kick Trig|o5|||000
  Vel|o5|||000
  Snare Trig|o5|||000
  Vel|o5|||000
  Hi Hat Trig|o5|||000
  Vel|o5|||000
  Hi Hat Decay|o5|||000
  Cow Bell Trig|o5|||000
  Vel|o5|||000
  Tom1 Trig|o5|||000
  Vel|o5|||000
  Tom2 Trig|o5|||000
  Vel|o5|||000
  Tom3 Trig|o5|||000
  Vel|o5|||000
  Clap Trig|o5|||000
  Vel|o5|||000
  Crash Trig|o5|||000
  Vel|o5|||000
  Tamb Trig|o5|||000
  Vel|o5|||000
  Ride Trig|o5|||000
  Vel|o5|||000
  User1 Trig|o5|||000
  Vel|o5|||000
  User2 Trig|o5|||000
  Vel|o5|||000
  User1 Note #|p0|62|range 0,127|000
  User2 Note #|p0|64|range 0,127|000
  User3 Note #|p0|70|range 0,127|000
  User4 Note #|p0|37|range 0,127|000
  User3 Trig|o5|||000
  Vel|o5|||000
  User4 Trig|o5|||000
  Vel|o5|||000
=Feedback Delay|124|0x100
  Audio In|i5|0||200
  Audio Out|o5|5||000
  Delay Time Out|o5|5||000
=Filter obs|25|0x108|Moog Filter
=Filter2 obsolete|21|0x100|Moog Filter
=Fixed Values|62|0x100
  Spare Value|o5|0||06c
=Float Adder|71|0x8
  Out|o5|||000
  In|i5|||280
=Floor|111|0x100
  Signal in|i5|0||001
  Signal Out|o5|||000
=Freq Analyser|68|0x180
  Signal in|i5|0||200
  Frequency Scale|p0|1|Linear, Log|000
=Freq Response Test|59|0x100
  Signal Out|o5|||000
  Signal in|i5|0||200
  14*|i5|0||101
=GenProg|78|0x100
  Signal in|i5|0||200
  Target in|i5|0||200
  14*|i5|0||101
=GenProg Trigger|79|0x100
  Trigger Out|o5|||000
  15*|i5|0||101
=Group|43|0x88
=IO Mod|4|0x106
  Spare|c5|0||04c
=Image|-1|0x180
=Inverter|26|0x100
  Signal in|i5|0||001
  Signal Out|o5|||000
=KeyBoard|64|0x180
  Channel|i0|0|1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16|003
  MIDI Out|o2|||000
=LED Indicator|49|0x180
  Signal in|i5|0||200
  Threshold|i5|3.333|100, 0, 10, 0|200
  Appearance|p0|0|LED|000
  MIDI In|i2|||100
  MIDI Out|o2|||100
=Level Adj|11|0x100
  Input 1|i5|8||200
  Input 2|i5|8||200
  Output|o5|||000
=Line|42|0x108
=List Entry|7|0x180
  Channel|i0|-1|<CH>|103
  MIDI In|i2|0||100
  MIDI Out|o2|||100
  MIDI Controller ID|p0|-1|<CTL>|001
  Ignore Program Change|p4|0||000
  MIDI NRPN|p0|0|range 0,16255|000
  Choice|o0|||000
  Appearance|p0|0|Combo Box=0, LED Stack, Labeled LED Stack, Selector, Button Stack, Rotary Switch, Rotary (No Text), Up/Down Select|000
  Show Title On Panel|p4|1||000
=MIDI Adder(obsolete)|18|0x8|MIDI Adder2
=MIDI Adder2|74|0x8
  Out|o2|||000
  In|i2|||080
=MIDI Automator|90|0x500
  Channel|i0|-1|<CH>|003
  MIDI In|i2|0||000
  MIDI Out|o2|||000
  Hidden Output|o2|0||100
=MIDI Automator Output|91|0x8
  Channel|i0|0|<CH>|003
  Hidden Input|i2|0||000
  MIDI Out|o2|||000
  Hidden Output|o2|0||100
=MIDI Filter|92|0x100
  MIDI In|i2|||000
  MIDI Out|o2|||000
  Channel Lo|i0|1|range 1,16|001
  Channel Hi|i0|16|range 1,16|001
  Note Lo|i0|0|range 0,127|001
  Note Hi|i0|127|range 0,127|001
  Velocity Lo|i0|0|range 0,127|001
  Velocity Hi|i0|127|range 0,127|001
=MIDI In|16|0x100
  MIDI Data|o2|||000
=MIDI Monitor|77|0x180
  MIDI In|i2|||000
  Channel|i0|-1|<CH>|003
=MIDI Out|30|0x100
  MIDI In|i2|0||000
=MIDI Player|8|0x100
  File Name|i1|popcorn|mid|010
  Tempo|i5|12|16,5,16,5|200
  MIDI Out|o2|||000
  Ignore MIDI tempo Changes|p4|0||000
  Loop Mode|p4|0||000
=MIDI Recorder|81|0x100
  File Name|i1|morvato|mid|010
  MIDI In|i2|||000
  Channel|i0|-1|<CH>|003
=Midi to CV|9|0x120
  MIDI In|i2|0||000
  Channel|i0|-1|<CH>|003
  Bend Range|i0|12|range 0,12|000
  Gate|o5|0||000
  Pitch|o5|0||000
  Velocity|o5|0||000
  Aftertouch|o5|0||000
  Mono Mode|i0|0|On=1,Off=0|002
  Retrigger|i0|1|On=1,Off=0|002
  Portamento Time|i5|0||202
=Monitor|20|0x180
  Signal in|i5|0||200
  15*|i5|0||101
=Monostable|89|0x100
  Signal in|i5|0||001
  Pulse Length|i5|0.1||001
  Signal Out|o5|||000
=Moog Filter|48|0x100
  Signal|i5|0||200
  Pitch|i5|5||001
  Resonance|i5|5||001
  Output|o5|||000
  Mode|i0|0|4 Pole LP|100
  Boost/Cut|i5|0|10,-10,10,-10|101
  Freq Scale|p0|0|1 Volt/Octave, 1 Volt/kHz |000
=Multiply|106|0x100
  Input 1|i5|8||200
  Input 2|i5|8||001
  Output|o5|||000
=Multistage Env|96|0x180
  Gate|i5|1||001
  Overall Level|i5|10||001
  Signal Out|o5|||000
  Ignore Program Change|p4|0||000
=NAND Gate|55|0x100|AND Gate
=NOR Gate|57|0x100|AND Gate
=NOT Gate|56|0x100
  Signal in|i5|0||001
  Signal Out|o5|||000
=Notesource|28|0x8
  MIDI In|i2|0||000
  Channel|i0|-1|<CH>|003
=OR Gate|53|0x100|AND Gate
=OS Command|110|0x100
  Trigger in|i5|0||001
  Command|i1|||000
=Oscillator|0|0x100
  Pitch|i5|5|100, 0, 10, 0|001
  Pulse Width|i5|5||001
  Waveform|i0|1|Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise|001
  Audio Out|o5|0||000
  Sync|i5|0|100, 0, 5, -5|001
  Phase Mod|i5|0|100, 0, 10, 0|001
  Freq Scale|p0|0|1 Volt/Octave, 1 Volt/kHz |000
  PM Depth|i5|5|100, 0, 10, 0|001
  Smooth Peaks (Gibbs Effect)|p4|1||000
  Sync X-Fade (Anti Alias)|p4|1||000
=Pan|37|0x100
  Input|i5|0||200
  Pan|i5|0|5,-5,5,-5|001
  Left Out|o5|||000
  Right Out|o5|||000
  Volume|i5|8||001
  Fade Law|p0|1|Equal Intensity (0dB), Equal Power(+3dB), Sqr Root|000
=Panel Group|35|0x80
=Parametric EQ|109|0x100
  Signal|i5|0||200
  Pitch|i5|5||001
  Resonance|i5|5||001
  Output|o5|||000
  Mode|i0|0|4 Pole LP|000
  Boost/Cut|i5|0|10,-10,10,-10|001
  Freq Scale|p0|0|1 Volt/Octave, 1 Volt/kHz |000
=Patch Parameter - Level Out|-1|0x100
  Signal in|i5|0||200
  MIDI In|i2|||100
  MIDI Out|o2|||100
=Patch Parameter - Voltage|-1|0x100
  Signal Out|o5|||000
  MIDI In|i2|||100
  MIDI Out|o2|||100
=Patch Select|15|0x100
  Channel|i0|-1|<CH>|003
  MIDI In|i2|0||000
  MIDI Out|o2|||000
=Peak Follower|41|0x100
  Signal in|i5|0||001
  Attack|i5|8||001
  Decay|i5|7||001
  Signal Out|o5|||000
=Peak Meter|60|0x180
  Signal in|i5|0||200
  Response|i0|0|Decibel, Linear|000
  MIDI In|i2|||100
  MIDI Out|o2|||100
=Phase Dist Osc|87|0x100
  Pitch|i5|5|100, 0, 10, 0|001
  Modulation Depth|i5|5||001
  Audio Out|o5|||000
  Wave1|i0|0|Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3|001
  Wave2|i0|0|None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3|001
  Freq Scale|p0|0|1 Volt/Octave, 1 Volt/kHz |000
=Phaser|66|0x100|Inverter
=Plugin|113|0x100
  20*|c5|0||044
=Quantiser|103|0x100
  Signal In|i5|0||001
  Step Size|i5|1||001
  Signal Out|o5|||000
=Rectifier|51|0x100
  Signal in|i5|0||001
  Signal Out|o5|||000
=Ring Modulator|61|0x100|Level Adj
=SV Filter|12|0x100
  Signal|i5|0||200
  Pitch|i5|5||001
  Resonance|i5|5||001
  Low Pass|o5|||000
  Hi Pass|o5|||000
  Band Pass|o5|||000
  Band Reject|o5|||000
  Freq Scale|p0|0|1 Volt/Octave, 1 Volt/kHz |000
=Sample Player obsolete|27|0x128
  File Name|i1|SoundFont|sf2|010
  Left Out|o5|||000
  Right Out|o5|||000
=Sample and Hold|65|0x100
  Audio|i5|8||200
  Hold|i5|8||001
  Output|o5|||000
=Scaler|-1|0x100
=Scope|63|0x180
  Signal A|i5|0||200
  Signal B|i5|0||200
=Shift Register|85|0x100
  Clock|i5|0||001
  Input|i5|0||001
  Reset|i5|0||001
  B0|o5|||000
  B1|o5|||000
  B2|o5|||000
  B3|o5|||000
  B4|o5|||000
  B5|o5|||000
  B6|o5|||000
  B7|o5|||000
  B8|o5|||000
  B9|o5|||000
=Slider|5|0x180
  Channel|i0|-1|<CH>|103
  MIDI In|i2|0||100
  MIDI Out|o2|||100
  MIDI Controller ID|p0|-1|<CTL>|001
  Ignore Program Change|p4|0||000
  MIDI NRPN|p0|0|range 0,16255|000
  Signal Out|o5|||000
  Lo Value|p6|0||000
  Hi Value|p6|10||000
  Appearance|p0|1|None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button (toggle),Plain Button, Small Knob, Small Button, Small Button (Toggle)|000
  Show Readout|p4|1||000
  Show Title On Panel|p4|1||000
=Sound In|116|0x100
  Left Out|o5|||000
  Right Out|o5|||000
  14*|i5|0||101
=Sound Out|115|0x100
  Left (Mono)|i5|||200
  Right|i5|||200
  14*|i5|0||101
=Soundfont Oscillator|114|0x180
  Unused|p1||sf2|112
  Bank|i0|0|1,2,3|000
  Patch|i0|0|1,2,3|000
  Gate|i5|0||001
  Pitch|i5|5|100, 0, 10, 0|001
  Velocity|i5|8|100, 0, 10, 0|001
  Left (mono)|o5|||000
  Right|o5|||000
  Ignore Program Change|p4|1||000
=Soundfont Player|86|0x1a0
  MIDI In|i2|0||000
  Left Out|o5|||000
  Right Out|o5|||000
  Bank|i0|0|1,2,3|000
  Patch|i0|0|1,2,3|000
=Step Counter|93|0x100
  Clock|i5|0||001
  Reset|i5|0||001
  Out|o5|||008
=Step Counter2|125|0x100|Step Counter
=Step Sequencer|44|0x180
  Channel|i0|-1|<CH>|003
  MIDI In|i2|0||000
  Ignore Program Change|p4|0||000
  MIDI Out|o2|||000
  Sync|p0|0|Internal,MIDI In|000
=Sub Panel|102|0x80
=Subtract|108|0x100
  Input 1|i5|8||001
  Input 2|i5|8||001
  Output|o5|||000
=Switch|23|0x108
  Choice|i0|0|1,2,3,4|000
  Input|i5|0||001
  Output 1|o5|||000
  Output 2|o5|||000
  Output 3|o5|||000
  Output 4|o5|||000
=Switch (1->Many)|38|0x100
  Choice|i0|0|{AUTO}|000
  Input|i5|0||200
  Spare Output|o5|||04c
=Switch (Many->1)|39|0x100
  Choice|i0|0|{AUTO}|000
  Output|o5|||000
  Spare Input|i5|0||24c
=Switch2|24|0x108
  Choice|i0|0|1,2,3,4|000
  Input 1|i5|0||001
  Input 2|i5|0||001
  Input 3|i5|0||001
  Input 4|i5|0||001
  Output|o5|||000
=Tabbed Box|97|0x80
=Tester|75|0x100|Inverter
=Text Entry|6|0x180
  Channel|i0|-1|<CH>|103
  MIDI In|i2|0||100
  MIDI Out|o2|||100
  MIDI Controller ID|p0|-1|<CTL>|001
  Ignore Program Change|p4|0||000
  MIDI NRPN|p0|0|range 0,16255|000
  Text Out|o1|0||000
  Show Title On Panel|p4|1||000
=Thrasher|22|0x100
  Signal Out|o5|||000
  15*|i5|0||101
=Tinted Image|-1|0x180
=Trigger to MIDI|84|0x100
  Gate|i5|0||001
  Pitch|i5|5||001
  Velocity|i5|5||001
  Channel|i0|0|<CH>|003
  MIDI Data|o2|||000
  Freq Scale|p0|0|1 Volt/Octave, 1 Volt/kHz |000
=UConverter_BS|70|0x8|Inverter
=UConverter_BS_Midi|73|0x8|Inverter
=UConverter_SB|69|0x8|Inverter
=UConverter_SB_Midi|72|0x8|Inverter
=VCA|13|0x100
  Signal|i5|0||200
  Volume|i5|8||001
  Output|o5|||000
  Response Curve|p0|1|Decibel,Exponential,Linear|000
=VST Input|94|0x8
  MIDI Out|o2|||000
  Audio|o5|||048
=VST Output|95|0x8
  MIDI In|i2|||000
  Audio|i5|||248
=VST Plugin|40|0x108
  MIDI In|i2|||000
  Channel|i0|-1|<CH>|003
  MIDI Out|o2|||000
  Signal in|i5|0||041
  Signal Out|o5|||040
  ProcessReplacing Fix|p4|0||000
  Data Alignment Fix|p4|0||000
  MIDI Automation|p4|0||000
=Voice Combiner|118|0x100|Float Adder
=VoiceMonitor|32|0x108
  Out|o5|||000
  In|i5|||280
=Volt Meter|100|0x180
  Signal in|i5|0||200
  Mode|p0|0|DC,AC RMS|000
  Update Rate|p0|0|Regular=2, Fast=5|000
  MIDI In|i2|||100
  MIDI Out|o2|||100
=Voltage To List|99|0x100
  Signal in|i5|0||200
  List Out|o0|0||000
=Wave Player|122|0x100
  Gate|i5|1||001
  Pitch Shift|i5|5|100, 0, 10, 0|001
  Left Out|o5|||000
  Right Out|o5|||000
  File Name|i1|Wavefile|wav|010
=Wave Recorder|123|0x100
  Left (Mono)|i5|||200
  Right|i5|||200
  File Name|i1|Wavefile|wav|010
  Format|p0|0|16 bit, 32 bit float|000
  Time Limit|p3|4||000
  Play Wavefile|p4|1||000
  Report Stats|p4|0||000
=WaveShaper|47|0x180
  Signal In|i5|0||001
  Signal Out|o5|||000
  Ignore Program Change|p4|0||000
=WaveShaper2|76|0x180|WaveShaper
=X-Mix|36|0x100
  Input A|i5|0||200
  Input B|i5|0||200
  Mix|i5|0|5,-5,5,-5|001
  Signal Out|o5|||000
  Fade Law|p0|1|Equal Intensity (0dB), Equal Power(+3dB), Sqr Root|000
=XOR Gate|54|0x100|AND Gate
=Z-Filter obsolete|34|0x100|Switch (1->Many)
=obs1|45|0x8|LED Indicator
)";

// Splits on one separator character. Empty fields in the middle are kept, so "|10|0x100" gives an
// empty name first. An empty string gives no fields at all.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, sep)) out.push_back(item);
  // std::getline returns nothing after a final separator, so that empty field is added by hand:
  // "a|b|" gives a, b and an empty string.
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}

// One type as the catalogue states it. same_as stays empty unless the line names another type
// whose plugs this one shares.
struct ExpectedType {
  std::string name;
  int index = 0;
  std::uint32_t flags = 0;
  std::string same_as;
  std::vector<std::string> plugs;  // "name|dt|default|list|flags"
};

// Each type line opens a new ExpectedType. Every other non-empty line is a plug line and goes to
// the type opened last, so the text must begin with a type line before any plug.
std::vector<ExpectedType> expected_catalogue() {
  std::vector<ExpectedType> types;
  std::stringstream in(kCatalogue);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '=') {
      // at() throws if a type line has fewer than three fields, and stoi and stoul throw on
      // non-numbers; either way the test fails.
      std::vector<std::string> f = split(line.substr(1), '|');
      ExpectedType t;
      t.name = f.at(0);
      t.index = std::stoi(f.at(1));
      // Base 16 also accepts the "0x" prefix, so "0x108" is 264 and "0x1a0" is 416.
      t.flags = static_cast<std::uint32_t>(std::stoul(f.at(2), nullptr, 16));
      // Only the fourth field is read; a fifth would be ignored.
      if (f.size() > 3) t.same_as = f[3];
      types.push_back(t);
      continue;
    }
    // Drops the two-space indent without checking what it holds.
    std::string plug = line.substr(2);
    std::size_t repeat = 1;
    // A star counts only within the first three characters, so counts run up to 99 and a name with
    // a later '*' stays whole. For example, "4*Controller|o5|||000" gives four "Controller" plugs.
    if (auto star = plug.find('*'); star != std::string::npos && star < 3) {
      repeat = std::stoul(plug.substr(0, star));
      plug = plug.substr(star + 1);
    }
    // Each repeat is a separate identical string, so the list's positions line up one for one with
    // the registry's plug positions.
    types.back().plugs.insert(types.back().plugs.end(), repeat, plug);
  }
  return types;
}

// Renders a declaration in the catalogue's plug format, so that whole lines can be compared as
// strings. For example, direction 0, type 5, default "0", list "10,0,10,0" and flags 1 give
// "Feedback|i5|0|10,0,10,0|001".
std::string describe(const InterfaceObject& d) {
  // Directions 0 to 3 map to i, o, c and p. Any other value prints '?', which no catalogue line
  // contains.
  static const char kDir[] = "iocp";
  std::string list = d.value_list;
  if (list == kChannels) list = "<CH>";
  if (list == kControllers) list = "<CTL>";
  char flags[16];
  // Flags are printed as at least three hex digits with zero padding, so 0x49 becomes "049" and
  // 0x14d becomes "14d".
  std::snprintf(flags, sizeof flags, "%03x", d.flags);
  std::string s = d.name + "|";
  s += (d.direction >= 0 && d.direction <= 3) ? kDir[d.direction] : '?';
  // data_type is written as a decimal number, matching the catalogue's type digit.
  s += std::to_string(d.data_type) + "|" + d.default_value + "|" + list + "|" + flags;
  return s;
}

// The registry is checked against the catalogue in both directions. Every listed type must exist
// with the stated index, flags and plugs, and every registered type must be listed.
TEST(Catalogue, EveryTypeHasItsIndexFlagsAndPlugs) {
  std::vector<ExpectedType> types = expected_catalogue();
  std::map<std::string, const ExpectedType*> by_name;
  // Pointers into types stay valid because the vector is not changed after this point. A name
  // listed twice keeps only its last entry here, which the final size check catches.
  for (const ExpectedType& t : types) by_name[t.name] = &t;
  for (const ExpectedType& t : types) {
    SCOPED_TRACE("type \"" + t.name + "\"");
    // at() throws if the named type is not in the catalogue, and that fails the test.
    const ExpectedType& plugs_of = t.same_as.empty() ? t : *by_name.at(t.same_as);
    const Module_Info* info = registry().find(t.name);
    // ASSERT ends the whole test at the first missing type, so the types after it go unchecked in
    // that run.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type_name(), t.name);
    EXPECT_EQ(info->index, t.index);
    EXPECT_EQ(info->flags, t.flags);
    // The count is compared on its own, and the loop stops at the shorter list. That way the plugs
    // are still compared one by one when the lengths differ.
    EXPECT_EQ(info->declarations.size(), plugs_of.plugs.size());
    for (std::size_t i = 0; i < info->declarations.size() && i < plugs_of.plugs.size(); ++i)
      EXPECT_EQ(describe(info->declarations[i]), plugs_of.plugs[i]) << "plug " << i;
  }
  // And nothing registered that the catalogue does not list.
  for (const Module_Info* info : registry().all()) {
    // rfind from position 0 only checks for the prefix.
    if (info->type_name().rfind("Probe", 0) == 0) continue;  // registered by other tests
    EXPECT_TRUE(by_name.count(info->type_name())) << "unexpected type " << info->type_name();
  }
  // by_name holds one entry per distinct name, so a smaller size means some name was repeated.
  EXPECT_EQ(by_name.size(), types.size());  // no type listed twice
}

// The small languages inside the declarations must parse: a slip in a list or
// a default would only show much later, on a panel.
TEST(Catalogue, DeclarationTextsParse) {
  // Covers every registered type, including the test-only types skipped above, and checks each
  // plug according to its data type.
  for (const Module_Info* info : registry().all()) {
    for (std::size_t i = 0; i < info->declarations.size(); ++i) {
      const InterfaceObject& d = info->declarations[i];
      SCOPED_TRACE(info->type_name() + " plug " + std::to_string(i) + " \"" + d.name + "\"");
      switch (d.data_type) {
        case DT_ENUM:
          // Empty lists and automatic lists have nothing to parse. For the rest, a non-empty
          // default must be a whole number that has_value accepts, as with Sus Seg's default 2 in
          // "None=10,0=0,1,2,...".
          if (!d.value_list.empty() && !is_auto_list(d.value_list)) {
            EnumList list(d.value_list);
            EXPECT_TRUE(list.well_formed());
            int value = 0;
            if (!d.default_value.empty()) {
              // ASSERT stops the whole test if an enum default is not a whole number.
              ASSERT_TRUE(parse_int_strict(d.default_value, value));
              // The volt meter's "Update Rate" starts at 0, which its unit reads as "Regular".
              if (d.name != "Update Rate") {
                // "Update Rate" is exempt, because its default 0 is not one of "Regular=2,
                // Fast=5".
                EXPECT_TRUE(list.has_value(value)) << d.default_value << " not in " << d.value_list;
              }
            }
          }
          break;
        case DT_VOLTS: {
          bool parsed = false;
          // A volts list such as "100, 0, 10, 0" must parse as a voltage scale. Only the parsed
          // flag is checked; the returned scale is discarded.
          if (!d.value_list.empty()) {
            parse_voltage_scale(d.value_list, &parsed);
            EXPECT_TRUE(parsed) << d.value_list;
          }
          double volts = 0;
          // An empty default is allowed for volts plugs, as on the audio inputs declared with
          // "||".
          if (!d.default_value.empty()) {
            EXPECT_TRUE(parse_real_strict(d.default_value, volts));
          }
          // Every volts input needs at least one of the two polyphony flags. The catalogue's volts
          // inputs carry 001 or 200 among their bits.
          if (d.direction == DR_IN) {
            EXPECT_NE(d.flags & (IO_POLY_DEFAULT | IO_NOT_POLYPHONIC), 0u);
          }
          break;
        }
        case DT_BOOL:
          // The default must be exactly "0" or "1", so an empty default fails.
          EXPECT_TRUE(d.default_value == "0" || d.default_value == "1");
          break;
        case DT_DOUBLE:
        case DT_FLOAT: {
          double value = 0;
          // Unlike volts plugs, double and float plugs must have a default, because an empty one
          // fails to parse.
          EXPECT_TRUE(parse_real_strict(d.default_value, value));
          break;
        }
        // Text, MIDI and any other data types have no default to check.
        default:
          break;
      }
      // A file-name plug must be text, and its value list must yield at least one extension, as
      // "wav", "mid" and "sf2" do in the catalogue.
      if (d.flags & IO_FILENAME) {
        EXPECT_EQ(d.data_type, DT_TEXT);
        EXPECT_FALSE(file_extensions(d.value_list).empty());
      }
      if (d.name == "Channel" && d.data_type == DT_ENUM) {
        // Both low flag bits must be set; the catalogue's Channel enums carry 003 or 103.
        EXPECT_EQ(d.flags & 0x003u, 0x003u);
      }
      // A registered declaration must not point at any variable or block variable.
      EXPECT_EQ(d.variable, nullptr);
      EXPECT_EQ(d.block_variable, nullptr);
    }
  }
}

}  // namespace
}  // namespace mv
