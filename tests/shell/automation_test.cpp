// Host parameters and programs through the effect object: the list the host
// sees, host values reaching the controls at the next audio call and the
// patch at the next idle, automation reports, and program changes from the
// host and from MIDI at their samples.
#include <cstring>
#include <vector>

#include "document/control.h"
#include "document/patch_file.h"
#include "shell_fixture.h"
#include "tools/patchwriter/patch_writer.h"

namespace mv::test {
namespace {

std::string host_text(MvVst* v, int opcode, int index) {
  char buffer[64] = {};
  v->dispatch(opcode, index, 0, buffer, 0);
  return buffer;
}

class Automation : public ShellFixture {
 protected:
  // Controller 74 set to value at sample 100 of the next call: the knob
  // holds its level up to there and glides to value / 127 from there.
  void expect_cc74_moves_the_knob(int value, float from) {
    EventBlock move({midi_event(100, 0xB0, 74, value)});
    move.send(vst.get());
    const std::vector<float> out = render(2048, {256})[0];
    const float to = static_cast<float>(value) / 127.0f;
    const int glide = 44100 / 32;
    EXPECT_FLOAT_EQ(out[99], from);
    EXPECT_NE(out[101], from) << "the glide starts at the controller's sample";
    EXPECT_NEAR(out[100 + glide], to, 1e-6f);
    EXPECT_NEAR(out[2047], to, 1e-6f);
  }
};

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
  EventBlock change({midi_event(100, 0xC0, 2, 0)});
  change.send(vst.get());
  const auto out = render(256, {256})[0];
  EXPECT_FLOAT_EQ(out[99], 0.1f);
  EXPECT_FLOAT_EQ(out[100], 0.7f);
  vst->dispatch(effIdle, 0, 0, nullptr, 0);
  EXPECT_EQ(vst->program(), 2);
  EXPECT_GE(host.count(audioMasterUpdateDisplay), 1);
  EXPECT_FLOAT_EQ(render(256, {256})[0][255], 0.7f);
}

// A knob on the output and a "MIDI Automator" hearing the host's MIDI.
struct LearningPatch : SliderPatch {
  LearningPatch() {
    automator = add("MIDI Automator");
    input(plug(automator, "MIDI In"));
  }
  CUG* automator = nullptr;
};

// The patch's slider (it took the name of the output it feeds).
CControl* slider_of(MvVst* v) {
  for (std::size_t i = 0; i < v->patch()->ChildCount(); ++i)
    if (auto* c = dynamic_cast<Ctl_Slider*>(v->patch()->ChildAt(i))) return c;
  return nullptr;
}

TEST_F(Automation, ALearnedControllerMovesTheControlAndIsKeptByTheChunkAndThePatchFile) {
  LearningPatch patch;
  patch.slider->SetPatchDouble(0, 5.0);
  CControl* slider = patch.slider;
  make(patch);
  start(44100, 256);
  ASSERT_EQ(slider->GetMidiController(), -1);
  ASSERT_TRUE(slider->StartMidiLearn());
  // An NRPN number is no controller of its own; the next controller is.
  EventBlock learn({midi_event(0, 0xB0, 99, 1), midi_event(0, 0xB0, 101, 0), midi_event(10, 0xB0, 74, 90)});
  learn.send(vst.get());
  EXPECT_FLOAT_EQ(render(256, {256})[0][255], 0.5f) << "a controller nobody had yet moves nothing";
  vst->dispatch(effIdle, 0, 0, nullptr, 0);
  EXPECT_EQ(slider->GetMidiController(), 74);
  EXPECT_EQ(PatchBuilder::plug(vst->patch(), "MIDI Automation")->GetValueText(), "1")
      << "learning switches the container's automation on";
  render(256, {256});  // the engine takes the new number
  expect_cc74_moves_the_knob(127, 0.5f);

  // A bank chunk carries it into a fresh instance of the patch as it was.
  void* data = nullptr;
  const auto size = vst->dispatch(effGetChunk, 0, 0, &data, 0);
  ASSERT_GT(size, 0);
  const std::vector<std::uint8_t> bank(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  vst.reset();
  LearningPatch fresh;
  fresh.slider->SetPatchDouble(0, 5.0);
  make(fresh);
  ASSERT_EQ(slider_of(vst.get())->GetMidiController(), -1);
  EXPECT_EQ(vst->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bank.size()), const_cast<std::uint8_t*>(bank.data()), 0), 1);
  EXPECT_EQ(slider_of(vst.get())->GetMidiController(), 74);
  start(44100, 256);
  render(2048, {256});
  expect_cc74_moves_the_knob(0, 0.5f);

  // The patch file keeps it, and the automation it needs: saved (as the
  // editing application writes the patch) and read back.
  vst.reset();
  LearningPatch saved;
  ASSERT_TRUE(saved.slider->StartMidiLearn());
  saved.slider->SetMidiController(74);
  PatchContents contents;
  contents.header = header_of(*saved.doc);
  contents.root.reset(saved.doc->GetRoot());
  std::vector<std::uint8_t> file;
  try {
    file = write_patch(contents);
  } catch (...) {
  }
  (void)contents.root.release();  // the document keeps its tree
  ASSERT_FALSE(file.empty());
  auto document = std::make_unique<CMorvatoneDocVST>();
  ASSERT_TRUE(document->LoadFromArchive(file.data(), file.size(), true));
  vst = std::make_unique<MvVst>(&FakeHost::callback, std::move(document), &failed);
  ASSERT_FALSE(failed);
  EXPECT_EQ(slider_of(vst.get())->GetMidiController(), 74);
  start(44100, 256);
  for (const auto& m : messages()) ADD_FAILURE() << m;
  render(2048, {256});
  expect_cc74_moves_the_knob(127, 0.0f);
}

TEST_F(Automation, AnNrpnIsLearnedFromItsDataEntry) {
  LearningPatch patch;
  CControl* slider = patch.slider;
  make(patch);
  start(44100, 256);
  ASSERT_TRUE(slider->StartMidiLearn());
  EventBlock learn({midi_event(0, 0xB0, 99, 1), midi_event(0, 0xB0, 98, 5), midi_event(1, 0xB0, 6, 64)});
  learn.send(vst.get());
  render(256, {256});
  vst->dispatch(effIdle, 0, 0, nullptr, 0);
  EXPECT_EQ(slider->GetMidiController(), 99);
  EXPECT_EQ(slider->GetMidiNrpn(), 1 * 128 + 5);
  render(256, {256});
  // Data entry for that NRPN now moves it, at its sample.
  EventBlock move({midi_event(0, 0xB0, 99, 1), midi_event(0, 0xB0, 98, 5), midi_event(100, 0xB0, 6, 127)});
  move.send(vst.get());
  const std::vector<float> out = render(2048, {256})[0];
  EXPECT_FLOAT_EQ(out[99], 0.0f);
  EXPECT_NEAR(out[2047], 1.0f, 1e-6f);
}

TEST_F(Automation, APanelChangeGoesOutThroughTheAutomatorAsA14BitController) {
  LearningPatch patch;
  patch.output(PatchBuilder::plug(patch.automator, "MIDI Out"));
  patch.slider->SetMidiController(7);
  patch.slider->EnsureMidiAutomation();
  CControl* slider = patch.slider;
  make(patch);
  start(44100, 256);
  render(256, {256});
  host.midi_out.clear();
  slider->SetPatchDouble(0, 5.0);  // as the panel sets it
  render(256, {256});
  ASSERT_EQ(host.midi_out.size(), 1u);
  const std::vector<VstMidiEvent>& sent = host.midi_out[0].second;
  ASSERT_EQ(sent.size(), 2u);
  // 0.5 x 16256 = 8128: 63 on controller 7, 64 on its low half, 39.
  EXPECT_EQ(static_cast<unsigned char>(sent[0].midiData[0]), 0xB0);
  EXPECT_EQ(sent[0].midiData[1], 7);
  EXPECT_EQ(sent[0].midiData[2], 63);
  EXPECT_EQ(sent[1].midiData[1], 39);
  EXPECT_EQ(sent[1].midiData[2], 64);
  EXPECT_EQ(sent[0].deltaFrames, 0);
}

TEST_F(Automation, MidiLearnWithoutAnAutomatorSaysSo) {
  SliderPatch patch;
  CControl* slider = patch.slider;
  make(patch);
  EXPECT_FALSE(slider->StartMidiLearn());
  const auto said = messages();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("MIDI Automator"), std::string::npos) << said[0];
}

}  // namespace
}  // namespace mv::test
