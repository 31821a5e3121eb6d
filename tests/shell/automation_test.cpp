// Host parameters and programs through the effect object: the list the host
// sees, host values reaching the controls at the next audio call and the
// patch at the next idle, automation reports, and program changes from the
// host and from MIDI at their samples.
#include <cstring>
#include <vector>

#include "document/control.h"
#include "shell_fixture.h"

namespace mv::test {
namespace {

using Automation = ShellFixture;

VstMidiEvent midi_event(int delta, int status, int d1, int d2) {
  VstMidiEvent e{};
  e.type = kVstMidiType;
  e.byteSize = sizeof e;
  e.deltaFrames = delta;
  e.midiData[0] = static_cast<char>(status);
  e.midiData[1] = static_cast<char>(d1);
  e.midiData[2] = static_cast<char>(d2);
  return e;
}

std::string host_text(MvVst* v, int opcode, int index) {
  char buffer[64] = {};
  v->dispatch(opcode, index, 0, buffer, 0);
  return buffer;
}

TEST_F(Automation, TheHostSeesInputsByNameThenOutputsWithTheirTexts) {
  PatchBuilder patch;
  patch.add("Peak Meter", "Amp");
  auto* level = static_cast<CControl*>(patch.add("Slider", "Level"));
  patch.add("Slider", "Attack");
  patch.add("Slider", "Cutoff");
  level->SetPatchDouble(0, 5.0);
  MvVst* v = make(patch);
  ASSERT_EQ(v->aeffect()->numParams, 4);
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) names.push_back(host_text(v, effGetParamName, i));
  EXPECT_EQ(names, (std::vector<std::string>{"Attack", "Cutoff", "Level", "Amp"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v->dispatch(effCanBeAutomated, i, 0, nullptr, 0), 1) << names[i];
  EXPECT_EQ(host_text(v, effGetParamDisplay, 2), "5.00");
  EXPECT_FLOAT_EQ(v->get_parameter(2), 0.5f);
}

// A knob on the output: it glides to a new value over a 32nd of a second.
struct SliderPatch : PatchBuilder {
  SliderPatch() {
    slider = static_cast<CControl*>(add("Slider", "Gain"));
    plug(slider, "Appearance")->SetValueText("3");
    output(plug(slider, "Signal Out"));
  }
  CControl* slider = nullptr;
};

TEST_F(Automation, AHostValueMovesTheSliderFromTheNextCallsFirstSampleAndReachesThePatch) {
  SliderPatch patch;
  patch.slider->SetPatchDouble(0, 1.0);
  CControl* slider = patch.slider;
  make(patch);
  start(44100, 256);
  EXPECT_FLOAT_EQ(render(256, {256})[0][255], 0.1f);
  vst->set_parameter(0, 0.8f);
  const auto out = render(2048, {256})[0];
  // A straight glide of 44100 / 32 samples from 0.1 to 0.8, begun at the
  // call's first sample.
  const int glide = 44100 / 32;
  EXPECT_NEAR(out[0], 0.1f + 0.7f / glide, 1e-5f);
  EXPECT_NEAR(out[glide / 2 - 1], 0.45f, 1e-3f);
  EXPECT_FLOAT_EQ(out[glide - 1], 0.8f);
  EXPECT_FLOAT_EQ(out[2047], 0.8f);
  EXPECT_DOUBLE_EQ(slider->GetPatchDouble(-1), 1.0) << "the patch follows at the idle call";
  vst->dispatch(effIdle, 0, 0, nullptr, 0);
  EXPECT_NEAR(slider->GetPatchDouble(-1), 8.0, 1e-5);
  EXPECT_EQ(host_text(vst.get(), effGetParamDisplay, 0), "8.00");
  EXPECT_TRUE(host.automated.empty()) << "the host's own values are not reported back";
  EXPECT_FLOAT_EQ(render(256, {256})[0][255], 0.8f);
}

TEST_F(Automation, EachDistinctPanelValueIsReportedOnce) {
  SliderPatch patch;
  CControl* slider = patch.slider;
  make(patch);
  for (double v : {3.0, 3.0, 4.0, 4.0, 3.0}) slider->SetPatchDouble(0, v);
  ASSERT_EQ(host.automated.size(), 3u);
  EXPECT_EQ(host.automated[0].first, 0);
  EXPECT_FLOAT_EQ(host.automated[0].second, 0.3f);
  EXPECT_FLOAT_EQ(host.automated[1].second, 0.4f);
  EXPECT_FLOAT_EQ(host.automated[2].second, 0.3f);
}

TEST_F(Automation, AMovingMeterIsReadByTheHostButNeverReportedAsAutomation) {
  SliderPatch patch;
  patch.slider->SetPatchDouble(0, 5.0);
  CUG* meter = patch.add("Peak Meter", "Level");
  ASSERT_NE(PatchBuilder::plug(patch.slider, "Signal Out")->Connect(PatchBuilder::plug(meter, "Signal in")), nullptr);
  make(patch);
  ASSERT_EQ(host_text(vst.get(), effGetParamName, 1), "Level");
  start(44100, 256);
  const float before = vst->get_parameter(1);
  render(44100 / 2, {256});  // the meter looks six times a second
  vst->dispatch(effIdle, 0, 0, nullptr, 0);
  EXPECT_GT(vst->get_parameter(1), before) << "the host reads the meter";
  EXPECT_TRUE(host.automated.empty());
}

// Programs 0 and 2 hold 1 V and 7 V; a "Patch Select" hears the host's MIDI.
struct ProgramPatch : SliderPatch {
  ProgramPatch() {
    doc->program_count = 4;
    CUG* select = add("Patch Select");
    input(plug(select, "MIDI In"));
    slider->SetPatchDouble(0, 1.0);
    slider->SetPatchDouble(2, 7.0);
  }
};

TEST_F(Automation, AHostProgramChangeSwitchesAtTheFirstSampleOfTheNextCall) {
  ProgramPatch patch;
  make(patch);
  start(44100, 256);
  EXPECT_FLOAT_EQ(render(256, {256})[0][255], 0.1f);
  vst->dispatch(effSetProgram, 0, 2, nullptr, 0);
  const auto out = render(256, {256})[0];
  EXPECT_FLOAT_EQ(out[0], 0.7f);
  EXPECT_FLOAT_EQ(out[255], 0.7f);
}

TEST_F(Automation, AMidiProgramChangeSwitchesAtItsSampleAndTheHostIsTold) {
  ProgramPatch patch;
  make(patch);
  start(44100, 256);
  render(256, {256});
  std::vector<VstMidiEvent> events{midi_event(100, 0xC0, 2, 0)};
  std::vector<unsigned char> storage(sizeof(VstEvents) + sizeof(VstEvent*));
  auto* block = reinterpret_cast<VstEvents*>(storage.data());
  block->numEvents = 1;
  VstEvent** slots = block->events;
  slots[0] = reinterpret_cast<VstEvent*>(&events[0]);
  vst->dispatch(effProcessEvents, 0, 0, block, 0);
  const auto out = render(256, {256})[0];
  EXPECT_FLOAT_EQ(out[99], 0.1f);
  EXPECT_FLOAT_EQ(out[100], 0.7f);
  vst->dispatch(effIdle, 0, 0, nullptr, 0);
  EXPECT_EQ(vst->program(), 2);
  EXPECT_GE(host.count(audioMasterUpdateDisplay), 1);
  EXPECT_FLOAT_EQ(render(256, {256})[0][255], 0.7f);
}

}  // namespace
}  // namespace mv::test
