// Plug declarations of the built-in module types, one function per type (or
// per engine class where several type names share one).
//
// Convention: declare_<type>(d) appends the type's declarations to d in
// plug-index order, with null parameter and block variables. It lives in the
// source file of the module's family, ahead of the unit. The unit's
// list_plugs calls the same function and then binds its members into the
// entries it has just appended, so the registry, the document and the engine
// always agree on names, order and flags:
//
//   void ug_vca::list_plugs(InterfaceObjectArray& d) {
//     const std::size_t first = d.size();
//     declare_vca(d);
//     bind_volts(d[first + 0], &in_signal_);
//     bind_volts(d[first + 1], &in_volume_);
//     bind_volts(d[first + 2], &out_);
//     bind_value(d[first + 3], &response_curve_);
//   }
//
// Types without an engine unit (yet) are given their declare function as the
// registry record's `declare`, so their plug lists exist all the same.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/interface_object.h"

namespace mv {

// Binding helpers for list_plugs.
inline void bind_volts(InterfaceObject& d, float** block) { d.block_variable = block; }
inline void bind_value(InterfaceObject& d, void* variable) { d.variable = variable; }

// Shared texts.
extern const char kFreqScaleList[];          // "1 Volt/Octave, 1 Volt/kHz "
extern const char kFreqScaleHelp[];
extern const char kPitchHelp[];              // "1 Volt per Octave, 5V = Middle A"
extern const char kIgnoreProgramChangeHelp[];

// modules/oscillators.cpp
void declare_oscillator(InterfaceObjectArray& d);       // "Oscillator"
void declare_phase_dist_osc(InterfaceObjectArray& d);   // "Phase Dist Osc"

// modules/filters.cpp
void declare_sv_filter(InterfaceObjectArray& d);        // "SV Filter"
void declare_moog_filter(InterfaceObjectArray& d);      // "Moog Filter", "Filter2 obsolete", "Filter obs"
void declare_parametric_eq(InterfaceObjectArray& d);    // "Parametric EQ"
void declare_1_pole_lp(InterfaceObjectArray& d);        // "1 Pole LP"
void declare_1_pole_hp(InterfaceObjectArray& d);        // "1 Pole HP"
void declare_all_pass(InterfaceObjectArray& d);         // "All Pass"

// modules/envelopes.cpp
void declare_adsr(InterfaceObjectArray& d);             // "ADSR"
void declare_8_stage_env(InterfaceObjectArray& d);      // "8 Stage Env"
void declare_multistage_env(InterfaceObjectArray& d);   // "Multistage Env"

// modules/midi_to_cv.cpp
void declare_notesource(InterfaceObjectArray& d);       // "Notesource" (base of the note sources)
void declare_midi_to_cv(InterfaceObjectArray& d);       // "Midi to CV"
void declare_drum_trigger(InterfaceObjectArray& d);     // "Drum Trigger"
void declare_trigger_to_midi(InterfaceObjectArray& d);  // "Trigger to MIDI"

// modules/signal_utilities.cpp
void declare_1_khz_tone(InterfaceObjectArray& d);       // "1 KHz Tone"
void declare_vca(InterfaceObjectArray& d);              // "VCA"
void declare_level_adj(InterfaceObjectArray& d);        // "Level Adj", "Ring Modulator"
void declare_x_mix(InterfaceObjectArray& d);            // "X-Mix"
void declare_pan(InterfaceObjectArray& d);              // "Pan"
void declare_clipper(InterfaceObjectArray& d);          // "Clipper"
void declare_comparator(InterfaceObjectArray& d);       // "Comparator"
void declare_generic_1_1(InterfaceObjectArray& d);      // one volts in, one volts out
void declare_inverter(InterfaceObjectArray& d);         // "Inverter" and its obsolete names
void declare_rectifier(InterfaceObjectArray& d);        // "Rectifier"
void declare_multiply(InterfaceObjectArray& d);         // "Multiply"
void declare_divide(InterfaceObjectArray& d);           // "Divide"
void declare_subtract(InterfaceObjectArray& d);         // "Subtract"
void declare_floor(InterfaceObjectArray& d);            // "Floor"
void declare_ceil(InterfaceObjectArray& d);             // "Ceil"
void declare_logic_gate(InterfaceObjectArray& d);       // "AND Gate" … "NOR Gate"
void declare_not_gate(InterfaceObjectArray& d);         // "NOT Gate"
void declare_step_counter(InterfaceObjectArray& d);     // "Step Counter", "Step Counter2"
void declare_decade_counter(InterfaceObjectArray& d);   // "Decade Counter"
void declare_binary_counter(InterfaceObjectArray& d);   // "Binary Counter"
void declare_shift_register(InterfaceObjectArray& d);   // "Shift Register"
void declare_monostable(InterfaceObjectArray& d);       // "Monostable"
void declare_peak_follower(InterfaceObjectArray& d);    // "Peak Follower"
void declare_quantiser(InterfaceObjectArray& d);        // "Quantiser"
void declare_sample_and_hold(InterfaceObjectArray& d);  // "Sample and Hold"
void declare_switch_1_to_many(InterfaceObjectArray& d); // "Switch (1->Many)", "Z-Filter obsolete"
void declare_switch_many_to_1(InterfaceObjectArray& d); // "Switch (Many->1)"
void declare_switch_obsolete(InterfaceObjectArray& d);  // "Switch"
void declare_switch2_obsolete(InterfaceObjectArray& d); // "Switch2"
void declare_float_adder(InterfaceObjectArray& d);      // "Float Adder", "Voice Combiner"
void declare_denormal_cleaner(InterfaceObjectArray& d); // "Denormal Cleaner"
void declare_denormal_detector(InterfaceObjectArray& d);// "Denormal Detector"
void declare_os_command(InterfaceObjectArray& d);       // "OS Command"

// modules/delays.cpp
void declare_delay(InterfaceObjectArray& d);            // "Delay"
void declare_delay2(InterfaceObjectArray& d);           // "Delay2"
void declare_feedback_delay(InterfaceObjectArray& d);   // "Feedback Delay" (input half)
void declare_feedback_delay_out(InterfaceObjectArray& d);// its output half (not a registered type)

// modules/controls.cpp
void declare_control_base(InterfaceObjectArray& d);     // the six plugs of every ug_control
void declare_slider(InterfaceObjectArray& d);           // "Slider"
void declare_list_entry(InterfaceObjectArray& d);       // "List Entry"
void declare_text_entry(InterfaceObjectArray& d);       // "Text Entry"
void declare_fixed_values(InterfaceObjectArray& d);     // "Fixed Values"
void declare_patch_parameter_voltage(InterfaceObjectArray& d);   // "Patch Parameter - Voltage"
void declare_patch_parameter_level_out(InterfaceObjectArray& d); // "Patch Parameter - Level Out"
void declare_voltage_to_list(InterfaceObjectArray& d);  // "Voltage To List"
void declare_led_indicator(InterfaceObjectArray& d);    // "LED Indicator", "obs1"
void declare_peak_meter(InterfaceObjectArray& d);       // "Peak Meter"
void declare_volt_meter(InterfaceObjectArray& d);       // "Volt Meter"
void declare_scope(InterfaceObjectArray& d);            // "Scope"
void declare_button_obsolete(InterfaceObjectArray& d);  // "Button"

// modules/midi_utilities.cpp
void declare_midi_device_base(InterfaceObjectArray& d); // "Channel", "MIDI In" of ug_midi_device
void declare_midi_in(InterfaceObjectArray& d);          // "MIDI In"
void declare_midi_out(InterfaceObjectArray& d);         // "MIDI Out"
void declare_midi_filter(InterfaceObjectArray& d);      // "MIDI Filter"
void declare_controllers(InterfaceObjectArray& d);      // "Controllers"
void declare_midi_automator(InterfaceObjectArray& d);   // "MIDI Automator"
void declare_midi_automator_output(InterfaceObjectArray& d); // "MIDI Automator Output"
void declare_keyboard(InterfaceObjectArray& d);         // "KeyBoard"
void declare_midi_monitor(InterfaceObjectArray& d);     // "MIDI Monitor"
void declare_midi_adder(InterfaceObjectArray& d);       // "MIDI Adder2", "MIDI Adder(obsolete)"
void declare_patch_select(InterfaceObjectArray& d);     // "Patch Select"
void declare_vst_input(InterfaceObjectArray& d);        // "VST Input"
void declare_vst_output(InterfaceObjectArray& d);       // "VST Output"

// modules/sequencers.cpp
void declare_step_sequencer(InterfaceObjectArray& d);   // "Step Sequencer", "Drum Sequencer"

// modules/analyser.cpp
void declare_freq_analyser(InterfaceObjectArray& d);    // "Freq Analyser"

// modules/diagnostics.cpp (types kept so that patches holding them load)
void declare_monitor(InterfaceObjectArray& d);          // "Monitor"
void declare_freq_response_test(InterfaceObjectArray& d); // "Freq Response Test"
void declare_thrasher(InterfaceObjectArray& d);         // "Thrasher"
void declare_genprog(InterfaceObjectArray& d);          // "GenProg"
void declare_genprog_trigger(InterfaceObjectArray& d);  // "GenProg Trigger"
void declare_sound_in(InterfaceObjectArray& d);         // "Sound In"
void declare_sound_out(InterfaceObjectArray& d);        // "Sound Out"

// media/sample_players.cpp
void declare_soundfont_player(InterfaceObjectArray& d); // "Soundfont Player"
void declare_soundfont_oscillator(InterfaceObjectArray& d); // "Soundfont Oscillator"
void declare_sample_player_obsolete(InterfaceObjectArray& d); // "Sample Player obsolete"

// media/wave_files.cpp
void declare_audio_in(InterfaceObjectArray& d);         // "Audio In"
void declare_wave_player(InterfaceObjectArray& d);      // "Wave Player"
void declare_audio_out(InterfaceObjectArray& d);        // "Audio Out"
void declare_wave_recorder(InterfaceObjectArray& d);    // "Wave Recorder"

// media/midi_files.cpp
void declare_midi_player(InterfaceObjectArray& d);      // "MIDI Player"
void declare_midi_recorder(InterfaceObjectArray& d);    // "MIDI Recorder"

// hosting/module_plugins.cpp
void declare_plugin(InterfaceObjectArray& d);           // "Plugin" without a library: placeholders

// hosting/vst_plugin.cpp
void declare_vst_plugin(InterfaceObjectArray& d);       // "VST Plugin"

// expr/wave_shaper.cpp
void declare_wave_shaper(InterfaceObjectArray& d);      // "WaveShaper", "WaveShaper2"

}  // namespace mv
