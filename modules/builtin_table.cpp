// The built-in module table, registered in order: a record's index is its
// position counted from 1, which is the number that older patches use to name
// a type ("BI13" is "VCA"). Records 10 and 88 have empty names and keep their
// numbers free. Engine-unit factories are filled in as the units are written;
// until then `declare` gives each type its plug declarations. Document
// objects come from the document side, which maps `document_class` (null: a
// plain CUG) to its factory.
#include "engine/container_declarations.h"
#include "engine/module_registry.h"
#include "engine/ug_container.h"
#include "modules/adders.h"
#include "modules/declarations.h"
#include "modules/oscillators.h"
#include "modules/vst_io.h"

namespace mv {

namespace {

// {type name, group text, name string id, group string id, document factory,
//  unit factory, type flags, document class, declarations}
const BuiltinModuleRecord kTable[] = {
    /*   1 */ {"Audio Out", "", 0, 0, nullptr, nullptr, 0x108, nullptr, &declare_audio_out},
    /*   2 */ {"ADSR", "", IDS_ADSR, IDS_WAVEFORM, nullptr, nullptr, 0x100, nullptr, &declare_adsr},
    /*   3 */ {"Container", "", 0, 0, nullptr, &make_unit<ug_container>, 0x103, "CContainer", &declare_container},
    /*   4 */ {"IO Mod", "", 0, 0, nullptr, &make_unit<ug_io_mod>, 0x106, nullptr, &declare_io_mod},
    /*   5 */ {"Slider", "", 0, 0, nullptr, nullptr, 0x180, "Ctl_Slider", &declare_slider},
    /*   6 */ {"Text Entry", "", 0, 0, nullptr, nullptr, 0x180, "Ctl_Text", &declare_text_entry},
    /*   7 */ {"List Entry", "", 0, 0, nullptr, nullptr, 0x180, "Ctl_Combo", &declare_list_entry},
    /*   8 */ {"MIDI Player", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_midi_player},
    /*   9 */ {"Midi to CV", "", 0, 0, nullptr, nullptr, 0x120, nullptr, &declare_midi_to_cv},
    /*  10 */ {"", "", 0, 0, nullptr, nullptr, 0x100, nullptr, nullptr},
    /*  11 */ {"Level Adj", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_level_adj},
    /*  12 */ {"SV Filter", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_sv_filter},
    /*  13 */ {"VCA", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_vca},
    /*  14 */ {"Drum Trigger", "", 0, 0, nullptr, nullptr, 0x120, nullptr, &declare_drum_trigger},
    /*  15 */ {"Patch Select", "", 0, 0, nullptr, nullptr, 0x100, "Ctl_PatchSel", &declare_patch_select},
    /*  16 */ {"MIDI In", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_midi_in},
    /*  17 */ {"Delay", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_delay},
    /*  18 */ {"MIDI Adder(obsolete)", "", 0, 0, nullptr, &make_unit<ug_adder_midi>, 0x008, nullptr, &declare_midi_adder},
    /*  19 */ {"Clipper", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_clipper},
    /*  20 */ {"Monitor", "", 0, 0, nullptr, nullptr, 0x180, "Ctl_tty", &declare_monitor},
    /*  21 */ {"Filter2 obsolete", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_moog_filter},
    /*  22 */ {"Thrasher", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_thrasher},
    /*  23 */ {"Switch", "", 0, 0, nullptr, nullptr, 0x108, nullptr, &declare_switch_obsolete},
    /*  24 */ {"Switch2", "", 0, 0, nullptr, nullptr, 0x108, nullptr, &declare_switch2_obsolete},
    /*  25 */ {"Filter obs", "", 0, 0, nullptr, nullptr, 0x108, nullptr, &declare_moog_filter},
    /*  26 */ {"Inverter", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_inverter},
    /*  27 */ {"Sample Player obsolete", "", 0, 0, nullptr, nullptr, 0x128, nullptr, &declare_sample_player_obsolete},
    /*  28 */ {"Notesource", "", 0, 0, nullptr, nullptr, 0x008, nullptr, &declare_notesource},
    /*  29 */ {"Audio In", "", 0, 0, nullptr, nullptr, 0x108, nullptr, &declare_audio_in},
    /*  30 */ {"MIDI Out", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_midi_out},
    /*  31 */ {"Controllers", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_controllers},
    /*  32 */ {"VoiceMonitor", "", 0, 0, nullptr, nullptr, 0x108, nullptr, &declare_voice_monitor},
    /*  33 */ {"Button", "", 0, 0, nullptr, nullptr, 0x188, "Ctl_PushButton", &declare_button_obsolete},
    /*  34 */ {"Z-Filter obsolete", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_switch_1_to_many},
    /*  35 */ {"Panel Group", "", 0, 0, nullptr, nullptr, 0x080, "CPanelBox2", nullptr},
    /*  36 */ {"X-Mix", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_x_mix},
    /*  37 */ {"Pan", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_pan},
    /*  38 */ {"Switch (1->Many)", "", 0, 0, nullptr, nullptr, 0x100, "CSwitch", &declare_switch_1_to_many},
    /*  39 */ {"Switch (Many->1)", "", 0, 0, nullptr, nullptr, 0x100, "CSwitch", &declare_switch_many_to_1},
    /*  40 */ {"VST Plugin", "", 0, 0, nullptr, nullptr, 0x108, "Ctl_VST_Plugin", &declare_vst_plugin},
    /*  41 */ {"Peak Follower", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_peak_follower},
    /*  42 */ {"Line", "", 0, 0, nullptr, nullptr, 0x108, "CLine2", nullptr},
    /*  43 */ {"Group", "", 0, 0, nullptr, nullptr, 0x088, nullptr, nullptr},
    /*  44 */ {"Step Sequencer", "", 0, 0, nullptr, nullptr, 0x180, "CStepSeq2", &declare_step_sequencer},
    /*  45 */ {"obs1", "", 0, 0, nullptr, nullptr, 0x008, "CLED", &declare_led_indicator},
    /*  46 */ {"Drum Sequencer", "", 0, 0, nullptr, nullptr, 0x180, "CDrumSeq", &declare_step_sequencer},
    /*  47 */ {"WaveShaper", "", 0, 0, nullptr, nullptr, 0x180, "Ctl_WaveShape", &declare_wave_shaper},
    /*  48 */ {"Moog Filter", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_moog_filter},
    /*  49 */ {"LED Indicator", "", 0, 0, nullptr, nullptr, 0x180, "Ctl_LED", &declare_led_indicator},
    /*  50 */ {"8 Stage Env", "", 0, IDS_WAVEFORM, nullptr, nullptr, 0x100, nullptr, &declare_8_stage_env},
    /*  51 */ {"Rectifier", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_rectifier},
    /*  52 */ {"AND Gate", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_logic_gate},
    /*  53 */ {"OR Gate", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_logic_gate},
    /*  54 */ {"XOR Gate", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_logic_gate},
    /*  55 */ {"NAND Gate", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_logic_gate},
    /*  56 */ {"NOT Gate", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_not_gate},
    /*  57 */ {"NOR Gate", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_logic_gate},
    /*  58 */ {"1 Pole LP", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_1_pole_lp},
    /*  59 */ {"Freq Response Test", "", 0, 0, nullptr, nullptr, 0x100, "Ctl_FreqResp", &declare_freq_response_test},
    /*  60 */ {"Peak Meter", "", 0, 0, nullptr, nullptr, 0x180, "Ctl_PeakMeter", &declare_peak_meter},
    /*  61 */ {"Ring Modulator", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_level_adj},
    /*  62 */ {"Fixed Values", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_fixed_values},
    /*  63 */ {"Scope", "", 0, 0, nullptr, nullptr, 0x180, "Ctl_Scope", &declare_scope},
    /*  64 */ {"KeyBoard", "", 0, 0, nullptr, nullptr, 0x180, "Ctl_Keyboard2", &declare_keyboard},
    /*  65 */ {"Sample and Hold", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_sample_and_hold},
    /*  66 */ {"Phaser", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_inverter},
    /*  67 */ {"All Pass", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_all_pass},
    /*  68 */ {"Freq Analyser", "", 0, 0, nullptr, nullptr, 0x180, "Ctl_FreqAn", &declare_freq_analyser},
    /*  69 */ {"UConverter_SB", "", 0, 0, nullptr, nullptr, 0x008, nullptr, &declare_inverter},
    /*  70 */ {"UConverter_BS", "", 0, 0, nullptr, nullptr, 0x008, nullptr, &declare_inverter},
    /*  71 */ {"Float Adder", "", 0, 0, nullptr, &make_unit<ug_adder>, 0x008, nullptr, &declare_float_adder},
    /*  72 */ {"UConverter_SB_Midi", "", 0, 0, nullptr, nullptr, 0x008, nullptr, &declare_inverter},
    /*  73 */ {"UConverter_BS_Midi", "", 0, 0, nullptr, nullptr, 0x008, nullptr, &declare_inverter},
    /*  74 */ {"MIDI Adder2", "", 0, 0, nullptr, &make_unit<ug_adder_midi>, 0x008, nullptr, &declare_midi_adder},
    /*  75 */ {"Tester", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_inverter},
    /*  76 */ {"WaveShaper2", "", 0, 0, nullptr, nullptr, 0x180, "Ctl_WaveShape2", &declare_wave_shaper},
    /*  77 */ {"MIDI Monitor", "", 0, 0, nullptr, nullptr, 0x180, "Ctl_tty", &declare_midi_monitor},
    /*  78 */ {"GenProg", "", 0, 0, nullptr, nullptr, 0x100, "Ctl_GenProg", &declare_genprog},
    /*  79 */ {"GenProg Trigger", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_genprog_trigger},
    /*  80 */ {"1 KHz Tone", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_1_khz_tone},
    /*  81 */ {"MIDI Recorder", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_midi_recorder},
    /*  82 */ {"Binary Counter", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_binary_counter},
    /*  83 */ {"Decade Counter", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_decade_counter},
    /*  84 */ {"Trigger to MIDI", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_trigger_to_midi},
    /*  85 */ {"Shift Register", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_shift_register},
    /*  86 */ {"Soundfont Player", "", 0, 0, nullptr, nullptr, 0x1a0, "Ctl_SamplePlay2", &declare_soundfont_player},
    /*  87 */ {"Phase Dist Osc", "", IDS_PHASE_DIST_OSC, IDS_WAVEFORM, nullptr, &make_unit<ug_oscillator_pd>, 0x100, nullptr, &declare_phase_dist_osc},
    /*  88 */ {"", "", 0, 0, nullptr, nullptr, 0x100, nullptr, nullptr},
    /*  89 */ {"Monostable", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_monostable},
    /*  90 */ {"MIDI Automator", "", 0, 0, nullptr, nullptr, 0x500, "CMidiAutomator", &declare_midi_automator},
    /*  91 */ {"MIDI Automator Output", "", 0, 0, nullptr, nullptr, 0x008, nullptr, &declare_midi_automator_output},
    /*  92 */ {"MIDI Filter", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_midi_filter},
    /*  93 */ {"Step Counter", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_step_counter},
    /*  94 */ {"VST Input", "", 0, 0, nullptr, &make_unit<ug_vst_in>, 0x008, nullptr, &declare_vst_input},
    /*  95 */ {"VST Output", "", 0, 0, nullptr, &make_unit<ug_vst_out>, 0x008, nullptr, &declare_vst_output},
    /*  96 */ {"Multistage Env", "", 0, 0, nullptr, nullptr, 0x180, "Ctl_Env_Edit", &declare_multistage_env},
    /*  97 */ {"Tabbed Box", "", 0, 0, nullptr, nullptr, 0x080, "CTabBox", nullptr},
    /*  98 */ {"Comparator", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_comparator},
    /*  99 */ {"Voltage To List", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_voltage_to_list},
    /* 100 */ {"Volt Meter", "", 0, 0, nullptr, nullptr, 0x180, "Ctl_VoltMeter", &declare_volt_meter},
    /* 101 */ {"1 Pole HP", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_1_pole_hp},
    /* 102 */ {"Sub Panel", "", 0, 0, nullptr, nullptr, 0x080, "CPortal", nullptr},
    /* 103 */ {"Quantiser", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_quantiser},
    /* 104 */ {"Denormal Cleaner", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_denormal_cleaner},
    /* 105 */ {"Denormal Detector", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_denormal_detector},
    /* 106 */ {"Multiply", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_multiply},
    /* 107 */ {"Divide", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_divide},
    /* 108 */ {"Subtract", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_subtract},
    /* 109 */ {"Parametric EQ", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_parametric_eq},
    /* 110 */ {"OS Command", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_os_command},
    /* 111 */ {"Floor", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_floor},
    /* 112 */ {"Ceil", "", 0, 0, nullptr, nullptr, 0x100, nullptr, &declare_ceil},
    {"***", nullptr, 0, 0, nullptr, nullptr, 0, nullptr, nullptr},
};

}  // namespace

// Returns the table's first record with no length, so a reader walks until the closing record
// named "***", the only record whose group text is null. Type number k sits at kTable[k - 1]:
// "VCA" (13) is kTable[12], and the last real type, "Ceil" (112), is kTable[111]. The array is a
// namespace-scope constant, so the pointer stays valid for the whole run of the program. Some
// records share one declare function, such as "Moog Filter" and "Filter obs"; others, such as
// "Panel Group" and "Line", have no declare function.
const BuiltinModuleRecord* builtin_module_table() { return kTable; }

}  // namespace mv
