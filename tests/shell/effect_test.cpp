// The effect object as a host sees it: counts, names, programs and pins from
// the patch, text calls kept within the host's buffers, and indexes checked.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "document/control.h"
#include "shell/effect_factory.h"
#include "shell_fixture.h"
#include "support/measure.h"
#include "support/paths.h"

namespace mv::test {
namespace {

using EffectTest = ShellFixture;

// A patch with a sine wired to stereo and no controls: the test checks the fields and answers the
// host reads at start-up, and that the top container holds two modules of the VST Output and VST
// Input types between them.
TEST_F(EffectTest, StartUpReportsThePatchOfTheTopContainer) {
  PatchBuilder patch("Pad");
  patch.sine_to_stereo();
  MvVst* v = make(patch);
  AEffect* e = v->aeffect();
  EXPECT_EQ(e->magic, kEffectMagic);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->numInputs, 0);
  EXPECT_EQ(e->numParams, 0);
  EXPECT_EQ(e->numPrograms, 1);  // no "Patch Select": no programs for the host
  // The id is packed by vst_fourcc from the patch's id text, as the next test shows with a shorter
  // text.
  EXPECT_EQ(e->uniqueID, vst_fourcc('T', 's', 't', '1'));
  // These are the default patch's flags; the next test clears option_flags and mono and loses
  // CanMono and IsSynth.
  EXPECT_EQ(e->flags, effFlagsProgramChunks | effFlagsCanReplacing | effFlagsCanMono | effFlagsIsSynth | effFlagsHasEditor);
  EXPECT_EQ(v->dispatch(effGetVstVersion, 0, 0, nullptr, 0), 2300);
  EXPECT_EQ(v->dispatch(effGetPlugCategory, 0, 0, nullptr, 0), kPlugCategSynth);
  EXPECT_EQ(v->dispatch(effGetCurrentMidiProgram, 0, 0, nullptr, 0), -1);
  // The fake host counts callbacks by opcode; exactly one request for idle calls reaches it while
  // the effect is made.
  EXPECT_EQ(host.count(audioMasterNeedIdle), 1);
  // The host's audio meets the patch in the top container.
  int io_modules = 0;
  // Only direct children of the top container are counted, so I/O modules nested deeper would not
  // count.
  for (std::size_t i = 0; i < v->patch()->ChildCount(); ++i) {
    const std::string type = v->patch()->ChildAt(i)->TypeName();
    io_modules += type == "VST Output" || type == "VST Input";
  }
  EXPECT_EQ(io_modules, 2);
}

// With option_flags zero and mono off, only the flags that do not depend on patch options remain,
// and a two-character id text is padded with spaces to four.
TEST_F(EffectTest, AnswersFromThePatchFlags) {
  PatchBuilder patch;
  patch.doc->option_flags = 0;
  patch.doc->mono = false;
  patch.doc->unique_id_text = "AB";
  patch.sine_to_stereo();
  MvVst* v = make(patch);
  EXPECT_EQ(v->aeffect()->flags, effFlagsProgramChunks | effFlagsCanReplacing | effFlagsHasEditor);
  EXPECT_EQ(v->aeffect()->uniqueID, vst_fourcc('A', 'B', ' ', ' '));
  VstPinProperties pin;
  ASSERT_EQ(v->dispatch(effGetOutputProperties, 0, 0, &pin, 0), 1);
  EXPECT_EQ(pin.flags, kVstPinIsActive);  // stereo pairs only with flag 2
  // Index 2 is past the two outputs and -1 is below them, so both answer 0; inputs answer 0 for
  // any index because the patch has none.
  EXPECT_EQ(v->dispatch(effGetOutputProperties, 2, 0, &pin, 0), 0);
  EXPECT_EQ(v->dispatch(effGetOutputProperties, -1, 0, &pin, 0), 0);
  EXPECT_EQ(v->dispatch(effGetInputProperties, 0, 0, &pin, 0), 0);
}

TEST_F(EffectTest, OutputPinsNameThePlugs) {
  PatchBuilder patch;
  patch.sine_to_stereo();
  MvVst* v = make(patch);
  VstPinProperties pin;
  // Filling the struct with 0x55 first means any field the call does not write would fail the
  // checks below, and the labels must be terminated to compare as strings.
  std::memset(&pin, 0x55, sizeof pin);
  ASSERT_EQ(v->dispatch(effGetOutputProperties, 1, 0, &pin, 0), 1);
  EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
  EXPECT_STREQ(pin.label, "Audio Out");
  // The short label is the long one cut to seven characters: "Audio Out" becomes "Audio O".
  EXPECT_STREQ(pin.shortLabel, "Audio O");
  EXPECT_EQ(pin.arrangementType, 0);
}

// Each case builds a fresh patch whose MIDI thru module exposes its MIDI In and MIDI Out plugs to
// the host only when the case says so.
TEST_F(EffectTest, CanDoAnswersByThePatchsMidiPlugs) {
  struct Case {
    bool midi_in, midi_out;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
    PatchBuilder patch;
    patch.sine_to_stereo();
    CUG* thru = patch.add("Test MIDI Thru");
    if (c.midi_in) patch.input(PatchBuilder::plug(thru, "MIDI In"));
    if (c.midi_out) patch.output(PatchBuilder::plug(thru, "MIDI Out"));
    MvVst* v = make(patch);
    auto ask = [&](const char* what) { return v->dispatch(effCanDo, 0, 0, const_cast<char*>(what), 0); };
    // Answers are three-way: 1 for an exposed plug, -1 for an absent one, 0 for names the effect
    // does not know, near misses included.
    EXPECT_EQ(ask("receiveVstMidiEvent"), c.midi_in ? 1 : -1);
    EXPECT_EQ(ask("sendVstMidiEvent"), c.midi_out ? 1 : -1);
    EXPECT_EQ(ask("receiveVstEvents"), 0);
    EXPECT_EQ(ask("bypass"), 0);
    EXPECT_EQ(ask("receiveVstMidiEvents"), 0);  // exact match only
    EXPECT_EQ(v->dispatch(effCanDo, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(v->num_outputs(), 2);  // MIDI plugs are not audio channels
    vst.reset();
  }
}

// Every text lands within the size the call publishes, terminator included.
TEST_F(EffectTest, TextsStayWithinTheHostsBuffers) {
  // Every text is longer than the buffer it goes to: an 80-character title, 100-character vendor
  // and product texts, a 50-character control name and, below, a 60-character program name.
  const std::string long_name(80, 'N');
  PatchBuilder patch(long_name);
  patch.doc->vendor_text = std::string(100, 'V');
  patch.doc->product_text = std::string(100, 'P');
  patch.doc->option_flags = 4;  // own branding: name and vendor as stored
  patch.sine_to_stereo();
  CUG* slider = patch.add("Slider", std::string(50, 'S'));
  (void)slider;
  MvVst* v = make(patch);
  // Set after make, so both program-name calls below read this long name of the current program.
  v->patch()->SetProgramName(std::string(60, 'p'));
  struct Case {
    VstInt32 opcode;
    VstInt32 index;
    std::size_t size;
    std::size_t expected_length;
  };
  const Case cases[] = {
      {effGetEffectName, 0, kVstMaxEffectNameLen, 31},
      {effGetVendorString, 0, kVstMaxVendorStrLen, 63},
      {effGetProductString, 0, kVstMaxProductStrLen, 63},
      {effGetProgramName, 0, kVstMaxProgNameLen, 23},
      {effGetProgramNameIndexed, 0, kVstMaxProgNameLen, 23},
      {effGetParamName, 0, 32, 31},  // parameter texts keep their 31-character cut
  };
  for (const Case& c : cases) {
    char buffer[300];
    // After the call the text must end at expected_length, and every byte from the published size
    // up to 300 must still be 0x7F, so any write past the size shows.
    std::memset(buffer, 0x7F, sizeof buffer);
    v->dispatch(c.opcode, c.index, 0, buffer, 0);
    EXPECT_EQ(std::strlen(buffer), c.expected_length) << "opcode " << c.opcode;
    for (std::size_t i = c.size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x7F) << "opcode " << c.opcode;
  }
}

// Without flag 4 the title is cut so that the fixed suffix still fits whole within 31 characters;
// with flag 4 the title stands alone, cut to 31.
TEST_F(EffectTest, EffectNameKeepsTheSuffixWhole) {
  struct Case {
    std::string title;
    std::uint32_t flags;
    std::string expected;
  };
  // The suffix is 12 characters, leaving 19 for the title: "A twenty-five char name!" keeps "A
  // twenty-five char " with its trailing space, 19 + 12 = 31.
  const Case cases[] = {
      {"Pad", 0, "Pad - Morvatone"},
      {"A twenty-five char name!", 0, "A twenty-five char  - Morvatone"},
      {std::string(40, 'x'), 4, std::string(31, 'x')},
      {"Branded", 4, "Branded"},
  };
  for (const Case& c : cases) {
    PatchBuilder patch(c.title);
    patch.doc->option_flags = c.flags;
    MvVst* v = make(patch);
    char buffer[256] = {};
    EXPECT_EQ(v->dispatch(effGetEffectName, 0, 0, buffer, 0), 1);
    EXPECT_EQ(std::string(buffer), c.expected);
    EXPECT_LE(std::strlen(buffer), 31u);
    std::memset(buffer, 0, sizeof buffer);
    v->dispatch(effGetVendorString, 0, 0, buffer, 0);
    // With flag 4 the vendor is the patch's stored vendor text, otherwise the fixed vendor of the
    // VST application class.
    EXPECT_EQ(std::string(buffer), c.flags & 4 ? "Test Vendor" : CMorvatoneAppVST::kFixedVendor);
    vst.reset();
  }
}

// With no Patch Select the host sees one program; with one, the stored count is kept to 1 ... 128:
// 300, 129 and INT_MAX give 128, while 0, -5 and INT_MIN give 1.
TEST_F(EffectTest, ProgramCountComesFromThePatchWithinPatchMemory) {
  struct Case {
    bool patch_select;
    int stored;
    int expected;
  };
  for (const Case c : {Case{false, 16, 1}, Case{true, 16, 16}, Case{true, 300, 128}, Case{true, 0, 1},
                       Case{true, -5, 1}, Case{true, 128, 128}, Case{true, 129, 128}, Case{true, INT_MAX, 128},
                       Case{true, INT_MIN, 1}}) {
    PatchBuilder patch;
    patch.doc->program_count = c.stored;
    if (c.patch_select) patch.add("Patch Select");
    MvVst* v = make(patch);
    EXPECT_EQ(v->aeffect()->numPrograms, c.expected) << c.stored;
    vst.reset();
  }
}

// Whatever count the file holds, the host's calls and the chunks stay within
// the 128 patches there are.
TEST_F(EffectTest, AHostileProgramCountIsKeptToThePatchMemoryEverywhere) {
  for (const int stored : {INT_MAX, 300, 129, INT_MIN, -1, 0}) {
    SCOPED_TRACE(stored);
    PatchBuilder patch;
    patch.doc->program_count = stored;
    patch.add("Patch Select");
    MvVst* v = make(patch);
    const int count = v->aeffect()->numPrograms;
    ASSERT_TRUE(count == 128 || count == 1);
    char buffer[64] = {};
    // Each index is tried: the last valid one, the count itself, and values at or past the 128
    // patches.
    for (int index : {count - 1, count, 128, 200, INT_MAX}) {
      const bool inside = index < count;
      std::strcpy(buffer, "untouched");
      EXPECT_EQ(v->dispatch(effGetProgramNameIndexed, index, -1, buffer, 0), inside ? 1 : 0) << index;
      if (!inside) {
        EXPECT_STREQ(buffer, "untouched");
      }
      // An out-of-range choice leaves the program as it was; since the loop starts at count - 1,
      // that is the program expected after every refused index.
      v->dispatch(effSetProgram, 0, index, nullptr, 0);
      EXPECT_EQ(v->program(), inside ? index : count - 1) << index;
      EXPECT_EQ(v->patch()->CurrentPatch(), v->program());
      // Copying to a program answers 1 only for a destination inside the count.
      EXPECT_EQ(v->dispatch(effCopyProgram, index, 0, nullptr, 0), inside ? 1 : 0) << index;
    }
    // A bank is the whole patch memory, and comes back into a fresh instance.
    void* data = nullptr;
    const auto size = v->dispatch(effGetChunk, 0, 0, &data, 0);
    ASSERT_GT(size, 0);
    // The bytes are copied into a vector before vst.reset(), so they do not depend on the first
    // instance afterwards.
    const std::vector<std::uint8_t> bank(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    vst.reset();
    PatchBuilder again;
    again.doc->program_count = stored;
    again.add("Patch Select");
    MvVst* w = make(again);
    EXPECT_EQ(w->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bank.size()), const_cast<std::uint8_t*>(bank.data()), 0), 1);
    // After the bank is set, the last of the 128 patches still has the name "Patch 128", whatever
    // count the file claimed.
    EXPECT_EQ(w->patch()->GetPatchName(127), "Patch 128");
    vst.reset();
  }
}

TEST_F(EffectTest, ProgramsFollowAPatchSelectInAnAncestorShownOnItsPanel) {
  PatchBuilder patch;
  patch.doc->program_count = 8;
  std::unique_ptr<CDocOb> select(registry().create_document_object("Patch Select"));
  // The Patch Select goes into the document root, above the plug-in's top container, not inside
  // it.
  patch.doc->GetRoot()->InsertChild(std::move(select));
  // Programs reach the plug-in's container only when it shows its controls
  // on its parent.
  EXPECT_FALSE(OffersPrograms(*patch.top));
  PatchBuilder::plug(patch.top, "Show Controls")->SetValueText("1");
  EXPECT_TRUE(OffersPrograms(*patch.top));
  MvVst* v = make(patch);
  EXPECT_EQ(v->aeffect()->numPrograms, 8);
}

TEST_F(EffectTest, ProgramIndexesFromTheHostAreChecked) {
  PatchBuilder patch;
  patch.doc->program_count = 4;
  patch.add("Patch Select");
  patch.top->SetPatchName(2, "Lead");
  MvVst* v = make(patch);
  char buffer[64] = {};
  EXPECT_EQ(v->dispatch(effGetProgramNameIndexed, 2, -1, buffer, 0), 1);
  EXPECT_STREQ(buffer, "Lead");
  // Each of -1, the count 4, 127 and 1000 is refused: the name call answers 0 and leaves the
  // buffer, the copy answers 0, and the program stays at 0.
  for (int bad : {-1, 4, 127, 1000}) {
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(v->dispatch(effGetProgramNameIndexed, bad, -1, buffer, 0), 0) << bad;
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(v->dispatch(effCopyProgram, bad, 0, nullptr, 0), 0) << bad;
    v->dispatch(effSetProgram, 0, bad, nullptr, 0);
    EXPECT_EQ(v->dispatch(effGetProgram, 0, 0, nullptr, 0), 0) << bad;
  }
  // Only where VstIntPtr is wider than 32 bits can 2^32 + 2 exist; cut to 32 bits it would read as
  // program 2.
  if constexpr (sizeof(VstIntPtr) > 4) {
    // A wide value is not narrowed onto a program.
    v->dispatch(effSetProgram, 0, static_cast<VstIntPtr>((std::int64_t{1} << 32) + 2), nullptr, 0);
    EXPECT_EQ(v->dispatch(effGetProgram, 0, 0, nullptr, 0), 0);
  }
  // effSetProgram answers 0 even when it takes the program, so the choice is read back through
  // effGetProgram.
  EXPECT_EQ(v->dispatch(effSetProgram, 0, 2, nullptr, 0), 0);
  EXPECT_EQ(v->dispatch(effGetProgram, 0, 0, nullptr, 0), 2);
  EXPECT_EQ(v->patch()->CurrentPatch(), 2);
  v->dispatch(effGetProgramName, 0, 0, buffer, 0);
  EXPECT_STREQ(buffer, "Lead");
  // A writable array, as dispatch takes a non-const pointer; the new name goes to the current
  // program, 2.
  char name[] = "Bass";
  v->dispatch(effSetProgramName, 0, 0, name, 0);
  EXPECT_EQ(v->patch()->GetPatchName(2), "Bass");
  // Copying the current program onto itself leaves it as it is.
  EXPECT_EQ(v->dispatch(effCopyProgram, 2, 0, nullptr, 0), 1);
  EXPECT_EQ(v->patch()->GetPatchName(2), "Bass");
  EXPECT_EQ(v->dispatch(effCopyProgram, 3, 0, nullptr, 0), 1);
  // Copying program 2 onto 3 carries the name with the prefix "(Copy 1) ".
  EXPECT_EQ(v->patch()->GetPatchName(3), "(Copy 1) Bass");
}

TEST_F(EffectTest, TheProgramParameterSelectsTheProgramAndTellsTheHost) {
  PatchBuilder patch;
  patch.doc->program_count = 8;
  patch.add("Patch Select");
  MvVst* v = make(patch);
  generic_parameter* program = v->patch()->FindParameter("Program", false);
  ASSERT_NE(program, nullptr);
  // Setting the "Program" parameter from inside the patch changes the effect's program and sends
  // the host one display update.
  program->SetValueText("5");
  EXPECT_EQ(v->program(), 5);
  EXPECT_EQ(host.count(audioMasterUpdateDisplay), 1);
  v->dispatch(effSetProgram, 0, 3, nullptr, 0);  // the host's own choice is not echoed
  EXPECT_EQ(host.count(audioMasterUpdateDisplay), 1);
}

// Three sliders and a meter, added as Cutoff, Attack, Level, Brightness, come out with the sliders
// sorted by name and the meter after them.
TEST_F(EffectTest, HostParametersAreThePatchsControlsInNameOrder) {
  PatchBuilder patch;
  patch.add("Slider", "Cutoff");
  patch.add("Slider", "Attack");
  patch.add("Peak Meter", "Level");
  patch.add("Slider", "Brightness");
  MvVst* v = make(patch);
  ASSERT_EQ(v->aeffect()->numParams, 4);
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) {
    char buffer[64] = {};
    v->dispatch(effGetParamName, i, 0, buffer, 0);
    names.push_back(buffer);
  }
  // Inputs by name, then outputs.
  EXPECT_EQ(names, (std::vector<std::string>{"Attack", "Brightness", "Cutoff", "Level"}));
  char buffer[64];
  // Setting "x" first shows that an index one past the end gets an empty text written, not the
  // buffer left alone.
  std::strcpy(buffer, "x");
  v->dispatch(effGetParamName, 4, 0, buffer, 0);
  EXPECT_STREQ(buffer, "");
  // Reads outside 0 ... 3 answer 0.
  EXPECT_EQ(v->get_parameter(-1), 0.0f);
  EXPECT_EQ(v->get_parameter(4), 0.0f);
  v->set_parameter(4, 0.5f);  // ignored
  v->set_parameter(1, 0.25f);
  EXPECT_EQ(v->get_parameter(1), 0.25f);
  // Host values are normalised: NaN is dropped, the rest kept within 0 ... 1.
  v->set_parameter(1, NAN);
  EXPECT_EQ(v->get_parameter(1), 0.25f);
  v->set_parameter(1, 7.0f);
  EXPECT_EQ(v->get_parameter(1), 1.0f);
  v->set_parameter(1, -INFINITY);
  EXPECT_EQ(v->get_parameter(1), 0.0f);
}

// A library path with no data file beside it: construction reports failure, and one message gives
// the library's file name and the data path made by swapping the extension for ".dat".
TEST_F(EffectTest, AMissingDataFileGivesTheMessageAndNoInstance) {
  const std::string library = temp_file("No Such Plugin.so");
  bool construction_failed = false;
  {
    MvVst v(&FakeHost::callback, library, &construction_failed);
    EXPECT_TRUE(construction_failed);
  }
  // For example ".../No Such Plugin.so" gives ".../No Such Plugin.dat".
  const std::string data = library.substr(0, library.find_last_of('.')) + ".dat";
  EXPECT_EQ(messages(), (std::vector<std::string>{"No Such Plugin.so: Can't find plugin data file. (" + data + ")"}));
}

TEST_F(EffectTest, AHostThatIsNotVst2GetsNoEffect) {
  host.version = 0;
  // A host version of 0 gives no effect, and a null callback gives none either.
  EXPECT_EQ(create_effect(&FakeHost::callback), nullptr);
  EXPECT_EQ(create_effect(nullptr), nullptr);
}

TEST_F(EffectTest, AHostilePokeAtEveryOpcodeNeitherCrashesNorWritesWhereItShouldNot) {
  // Null pointers, absurd indexes and values, before and after resume; the
  // sanitizer build catches any stray read or write.
  PatchBuilder patch;
  patch.sine_to_stereo();
  make(patch);
  const VstInt32 indexes[] = {-1, 0, 1, 100000};
  const VstIntPtr values[] = {-1, 0, VstIntPtr(1) << 30};
  for (int round = 0; round < 2; ++round) {
    for (VstInt32 opcode = 0; opcode < 100; ++opcode) {
      // These three opcodes are left out of the sweep; every other opcode below 100 is sent with a
      // null pointer and each index and value pair.
      if (opcode == effClose || opcode == effMainsChanged || opcode == effSetChunk) continue;
      for (VstInt32 index : indexes)
        for (VstIntPtr value : values) vst->dispatch(opcode, index, value, nullptr, -1.0f);
    }
    // The second round runs after start(), so each opcode is tried before and after resume.
    if (round == 0) start();
  }
  // Still plays.
  std::vector<float> a(256), b(256);
  float* outs[2] = {a.data(), b.data()};
  vst->process_replacing(nullptr, outs, 256);
  // A null output array and a negative frame count are passed between two good calls; only the
  // last call's first channel is checked for signal above 0.1.
  vst->process_replacing(nullptr, nullptr, 256);
  vst->process_replacing(nullptr, outs, -5);
  vst->process_replacing(nullptr, outs, 256);
  EXPECT_GT(peak(a), 0.1);
}

}  // namespace
}  // namespace mv::test
