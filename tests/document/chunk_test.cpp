// Chunks: a container's parameter values written and read back byte for
// byte, matched by position, number or name, and anything short, huge or
// garbled refused whole with nothing changed.
#include <cstring>

#include "doc_fixture.h"
#include "document/chunk.h"
#include "document/control.h"
#include "document/host_parameters.h"

namespace mv::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds chunks by hand, in the stored string encoding.
struct ChunkBuilder {
  Bytes out;
  // Writes the value least significant byte first, through an unsigned cast so the shifts are well
  // defined for negatives: 5 becomes 05 00 00 00 and -1 becomes FF FF FF FF.
  ChunkBuilder& i32(std::int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  // Lengths under 255 take one prefix byte; longer ones take the marker 0xFF and then a 16-bit
  // little-endian length. A 300-character string is FF 2C 01 and then its bytes, and 255
  // characters already take the long form FF FF 00.
  ChunkBuilder& str(const std::string& s) {
    if (s.size() < 255) {
      out.push_back(static_cast<std::uint8_t>(s.size()));
    } else {
      out.push_back(0xFF);
      out.push_back(static_cast<std::uint8_t>(s.size()));
      out.push_back(static_cast<std::uint8_t>(s.size() >> 8));
    }
    out.insert(out.end(), s.begin(), s.end());
    return *this;
  }
};

// The box holds Cutoff, Mode and Label, a nested container with Attack, and the Level meter, so
// every chunk test walks a tree with one level of nesting.
class Chunks : public DocFixture {
 protected:
  void SetUp() override {
    DocFixture::SetUp();
    box = add_container();
    cutoff = control("Slider", "Cutoff", box);
    mode = control("List Entry", "Mode", box);
    label = control("Text Entry", "Label", box);
    inner = add_container(box);
    // This is set before Attack is added, and the parameter list expected below includes Attack
    // from this inner container.
    plug(inner, "Show Controls")->SetValueText("1");
    attack = control("Slider", "Attack", inner);
    level = control("Peak Meter", "Level", box);
  }

  // The title set here is the name that name-keyed chunks match. EXPECT_NE does not stop the test,
  // so a wrong type fails at the SetTitle call.
  CControl* control(const std::string& type, const std::string& title, CContainer* into) {
    auto* c = dynamic_cast<CControl*>(add(type, into));
    EXPECT_NE(c, nullptr) << type;
    c->SetTitle(title);
    return c;
  }

  // GetChunk hands back a pointer and a size. The bytes are copied at once, so tests can compare
  // snapshots taken at different times.
  Bytes chunk(bool is_program) {
    const std::uint8_t* data = nullptr;
    const std::size_t size = box->GetChunk(&data, is_program);
    return Bytes(data, data + size);
  }
  bool set(const Bytes& b, bool is_program) { return box->SetChunk(b.data(), b.size(), is_program); }

  // Values in several patches, and names.
  void change_values() {
    cutoff->SetPatchDouble(0, 0.25);
    cutoff->SetPatchDouble(5, 7.5);
    cutoff->SetPatchDouble(127, 123.456);
    mode->SetPatchInt(3, 2);
    mode->SetPatchInt(127, -7);
    label->SetPatchValueText(1, "hello, world");
    // The 300 characters force the long length form inside the stored chunk.
    label->SetPatchValueText(126, std::string(300, 'x'));
    attack->SetPatchDouble(9, 0.001);
    box->SetPatchName(0, "Init");
    box->SetPatchName(5, "Bright Lead");
  }

  // These point into the tree owned by doc and stay valid until TearDown resets it.
  CContainer* box = nullptr;
  CContainer* inner = nullptr;
  CControl *cutoff = nullptr, *mode = nullptr, *label = nullptr, *attack = nullptr, *level = nullptr;
};

// Values read with four significant digits: three decimals below 10, two below 100 and one above.
// Rounding can move a value into the next band, so 0.9996 gives "1.00" and 99.996 gives "100.0".
TEST_F(Chunks, FloatValuesReadWithThreeTwoOrOneDecimals) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.5, "0.500"}, {42, "42.00"},   {100, "100.0"},     {0.0001, "0.000"},   {-3, "-3.000"},
      {99.99, "99.99"}, {1234.56, "1234.6"}, {0.9996, "1.00"}, {99.996, "100.0"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(cutoff->SetPatchDouble(0, c.value));
    const std::string text = cutoff->GetPatchValueText(0);
    EXPECT_EQ(text, c.text) << c.value;
    // The text of a value read from its own text is that text again.
    cutoff->SetPatchValueText(0, text);
    EXPECT_EQ(cutoff->GetPatchValueText(0), text) << c.value;
  }
  mode->SetPatchValueText(0, "42");
  EXPECT_EQ(mode->GetPatchValueText(0), "42");
  // A list control holds an int, so text beyond its range is clamped to 2147483647 rather than
  // wrapped.
  mode->SetPatchValueText(0, "99999999999");
  EXPECT_EQ(mode->GetPatchValueText(0), "2147483647");
}

TEST_F(Chunks, AValueNoFloatCanCarryIsRefused) {
  cutoff->SetPatchDouble(0, 1.5);
  // These are all outside float range, which ends near 3.4e38. Each is refused, and the earlier
  // 1.50 stays.
  for (const char* text : {"nan", "inf", "-inf", "1e300", "-1e39"}) {
    EXPECT_FALSE(cutoff->SetPatchValueText(0, text)) << text;
    EXPECT_EQ(cutoff->GetPatchValueText(0), "1.50") << text;
  }
}

TEST_F(Chunks, ParametersAreTheControlsInputsFirstEachGroupByName) {
  std::vector<std::string> names;
  for (generic_parameter* p : CollectParameters(*box)) names.push_back(p->GetName());
  // Inputs come first, sorted by name, then outputs, so the Level meter is last. The Label text
  // entry is listed but cannot be automated.
  EXPECT_EQ(names, (std::vector<std::string>{"Attack", "Cutoff", "Label", "Mode", "Level"}));
  EXPECT_TRUE(cutoff->CanBeAutomated());
  EXPECT_TRUE(mode->CanBeAutomated());
  EXPECT_FALSE(label->CanBeAutomated());
  EXPECT_TRUE(level->IsOutput());
  EXPECT_FALSE(cutoff->IsOutput());
}

TEST_F(Chunks, ABankComesBackByteForByte) {
  change_values();
  const Bytes bank = chunk(false);
  // magic, 5 keys, 128 patches.
  ASSERT_GT(bank.size(), 40u);
  // The first little-endian word of the header.
  EXPECT_EQ(bank[0] | bank[1] << 8 | bank[2] << 16 | bank[3] << 24, 852170);
  EXPECT_EQ(bank[4], 5);
  // Offset 28 is 4 bytes of header, 4 of key count and 5 keys of 4 bytes, which lands on the patch
  // count.
  EXPECT_EQ(bank[4 + 4 + 5 * 4], 128);

  // Everything changed, then the bank brings it all back.
  for (int p = 0; p < 128; ++p) {
    cutoff->SetPatchDouble(p, 9);
    mode->SetPatchInt(p, 1);
    label->SetPatchValueText(p, "other");
    attack->SetPatchDouble(p, 3);
    box->SetPatchName(p, "x");
  }
  // This makes sure the overwrite really differs from the bank, so the restore below proves
  // something.
  ASSERT_NE(chunk(false), bank);
  EXPECT_TRUE(set(bank, false));
  EXPECT_EQ(chunk(false), bank);
  EXPECT_EQ(cutoff->GetPatchValueText(5), "7.50");
  EXPECT_EQ(label->GetPatchValueText(126), std::string(300, 'x'));
  EXPECT_EQ(box->GetPatchName(5), "Bright Lead");
  EXPECT_TRUE(messages().empty());
}

TEST_F(Chunks, AProgramHoldsTheCurrentPatchAndGoesIntoTheCurrentPatch) {
  change_values();
  box->SetProgram(5);
  const Bytes program = chunk(true);
  // The chunk holds the header, a count of 5, five zero keys, one patch with its name, and then
  // one value per parameter in list order: Attack, Cutoff, Label, Mode, Level.
  const Bytes expected = ChunkBuilder()
                             .i32(852170).i32(5).i32(0).i32(0).i32(0).i32(0).i32(0)
                             .i32(1).str("Bright Lead")
                             .str("0.000").str("7.50").str("").str("0").str("0.000")
                             .out;
  EXPECT_EQ(program, expected);

  box->SetProgram(9);
  // A program goes into the current patch (9), not into the patch it was taken from.
  EXPECT_TRUE(set(program, true));
  EXPECT_EQ(box->GetPatchName(9), "Bright Lead");
  EXPECT_EQ(cutoff->GetPatchValueText(9), "7.50");
  EXPECT_EQ(box->GetPatchName(5), "Bright Lead");  // the source patch is untouched
  // The patch that was loaded into now writes the same bytes.
  EXPECT_EQ(chunk(true), program);
}

TEST_F(Chunks, ByNameInAnyOrder) {
  // 852218: keys are names; two patches; one name nothing has.
  const Bytes b = ChunkBuilder()
                      .i32(852218).i32(4).str("Mode").str("Nothing").str("Cutoff").str("Label")
                      .i32(2).str("First").str("Second")
                      .str("3").str("4")          // Mode
                      .str("9").str("9")          // Nothing: read and dropped
                      .str("1.25").str("2.5")     // Cutoff
                      .str("a").str("b")          // Label
                      .out;
  // The unknown key does not fail the load. Only a message is left.
  EXPECT_TRUE(set(b, false));
  EXPECT_EQ(mode->GetPatchInt(0), 3);
  EXPECT_EQ(mode->GetPatchInt(1), 4);
  EXPECT_EQ(cutoff->GetPatchValueText(1), "2.50");
  EXPECT_EQ(label->GetPatchValueText(0), "a");
  EXPECT_EQ(box->GetPatchName(1), "Second");
  // Patch 2 is not in the chunk and keeps its default one-based name.
  EXPECT_EQ(box->GetPatchName(2), "Patch 3");
  EXPECT_EQ(messages(), std::vector<std::string>{"Some parameters could not be loaded"});
}

TEST_F(Chunks, ByPositionAndByNumber) {
  // 852154: the list order (Attack, Cutoff, Label, Mode, Level).
  EXPECT_TRUE(set(ChunkBuilder().i32(852154).i32(2).i32(77).i32(78).i32(1).str("P").str("0.75").str("5").out, true));
  EXPECT_EQ(attack->GetPatchValueText(0), "0.750");
  EXPECT_EQ(cutoff->GetPatchValueText(0), "5.00");

  // 852170: numbers in any order; the next parameter is tried first, then
  // the whole list.
  cutoff->parameter_id = 11;
  mode->parameter_id = 12;
  label->parameter_id = 13;
  // The keys 13, 11 and 12 send "t" to Label, "6" to Cutoff and "2" to Mode, out of list order.
  EXPECT_TRUE(set(ChunkBuilder().i32(852170).i32(3).i32(13).i32(11).i32(12)
                      .i32(1).str("P").str("t").str("6").str("2").out,
                  true));
  EXPECT_EQ(label->GetPatchValueText(0), "t");
  EXPECT_EQ(cutoff->GetPatchValueText(0), "6.00");
  EXPECT_EQ(mode->GetPatchInt(0), 2);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Chunks, AnUnknownFirstNumberIsIgnoredSilently) {
  change_values();
  const Bytes before = chunk(false);
  // An unknown header and an empty chunk are both refused with no message, and nothing is changed.
  EXPECT_FALSE(set(ChunkBuilder().i32(12345).i32(0).i32(0).out, false));
  EXPECT_FALSE(set(Bytes{}, false));
  EXPECT_EQ(chunk(false), before);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Chunks, EveryCutOfAValidChunkIsRefusedWhole) {
  change_values();
  const Bytes bank = chunk(false);
  // Another state to restore over.
  for (int p = 0; p < 128; ++p) cutoff->SetPatchDouble(p, 4);
  box->SetPatchName(0, "Kept");
  const Bytes before = chunk(false);
  // Every prefix up to 200 bytes is tried, then every 97th, which keeps the 128-patch bank quick
  // to test. The lengths run 4, 5, …, 200, 297, ….
  for (std::size_t n = 4; n < bank.size(); n += (n < 200 ? 1 : 97)) {
    // Cleared for each cut, so that each refusal is shown to post exactly one message.
    platform::clear_message_sink();
    EXPECT_FALSE(set(Bytes(bank.begin(), bank.begin() + static_cast<std::ptrdiff_t>(n)), false)) << n;
    ASSERT_EQ(messages().size(), 1u) << n;
    // rfind at position 0 returning 0 checks that the text starts with this prefix.
    EXPECT_EQ(messages()[0].rfind("The settings could not be loaded: the data is damaged (", 0), 0u) << messages()[0];
  }
  // No cut applied any part of itself.
  EXPECT_EQ(chunk(false), before);
}

TEST_F(Chunks, ABankKeepsTheControlsMidiAssignmentsAndAProgramLeavesThemAlone) {
  const Bytes plain = chunk(false);
  cutoff->SetMidiController(74);
  attack->SetMidiNrpn(300);
  attack->SetMidiController(99);
  const Bytes bank = chunk(false);
  // A bank with assignments is longer than the plain bank taken before them.
  EXPECT_GT(bank.size(), plain.size());
  const Bytes program = chunk(true);
  cutoff->SetMidiController(-1);
  attack->SetMidiController(7);
  attack->SetMidiNrpn(0);
  // The program carries no assignments, so cutoff keeps -1.
  EXPECT_TRUE(set(program, true));
  EXPECT_EQ(cutoff->GetMidiController(), -1);
  EXPECT_TRUE(set(bank, false));
  EXPECT_EQ(cutoff->GetMidiController(), 74);
  EXPECT_EQ(attack->GetMidiController(), 99);
  EXPECT_EQ(attack->GetMidiNrpn(), 300);
  // Loading assignments that were learnt turns on the box's "MIDI Automation" plug.
  EXPECT_EQ(plug(box, "MIDI Automation")->GetValueText(), "1") << "what was learnt works";
  EXPECT_EQ(chunk(false), bank);
  // A bank cut inside its assignments is refused whole (a few bytes after
  // the values that make no tag are ignored, as they always were).
  cutoff->SetMidiController(5);
  // The cuts start 4 bytes past the end of the bank without assignments.
  for (std::size_t n = plain.size() + 4; n < bank.size(); ++n) {
    platform::clear_message_sink();
    EXPECT_FALSE(set(Bytes(bank.begin(), bank.begin() + static_cast<std::ptrdiff_t>(n)), false)) << n;
    EXPECT_EQ(cutoff->GetMidiController(), 5);
  }
}

TEST_F(Chunks, HugeAndNegativeCountsAreRefusedBeforeAnythingIsMade) {
  change_values();
  const Bytes before = chunk(false);
  // Each case has counts far beyond the bytes present. Reading them must fail before storage is
  // sized from them.
  const Bytes cases[] = {
      ChunkBuilder().i32(852170).i32(0x7FFFFFFF).out,
      ChunkBuilder().i32(852170).i32(-1).out,
      ChunkBuilder().i32(852218).i32(0x40000000).str("a").out,
      ChunkBuilder().i32(852170).i32(0).i32(0x7FFFFFFF).str("a").out,
      ChunkBuilder().i32(852170).i32(0).i32(-128).out,
      // More keys, names or values than there are bytes for.
      ChunkBuilder().i32(852170).i32(65536).out,
      ChunkBuilder().i32(852170).i32(1).i32(0).i32(0x10000).out,
      ChunkBuilder().i32(852170).i32(2).i32(0).i32(0).i32(1).str("P").str("1").out,
      // Strings longer than the chunk.
      [] {
        Bytes b = ChunkBuilder().i32(852170).i32(0).i32(1).out;
        // The length byte 10 promises ten characters, but only a, b and c follow.
        for (std::uint8_t x : {10, 97, 98, 99}) b.push_back(x);  // 10 characters, 3 there
        return b;
      }(),
      [] {
        Bytes b = ChunkBuilder().i32(852170).i32(0).i32(1).out;
        // The long-form markers promise a length far beyond the bytes present.
        for (std::uint8_t x : {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}) b.push_back(x);
        return b;
      }(),
  };
  for (const Bytes& b : cases) {
    platform::clear_message_sink();
    EXPECT_FALSE(set(b, false));
    EXPECT_FALSE(set(b, true));
    // One message is expected for the bank attempt and one for the program attempt.
    EXPECT_EQ(messages().size(), 2u);
  }
  EXPECT_EQ(chunk(false), before);
  // CheckChunk reaches the same verdict without loading: 65536 keys with no bytes for them is
  // damaged.
  EXPECT_EQ(CheckChunk(cases[5].data(), cases[5].size()).status, ChunkCheck::damaged);
}

TEST_F(Chunks, TheStoredPatchCountSaysWhetherAChunkIsAProgramOrABank) {
  change_values();
  box->SetProgram(5);
  const Bytes bank = chunk(false);
  const Bytes program = chunk(true);

  // A bank handed over as a program is a bank: every patch comes back.
  for (int p = 0; p < 128; ++p) cutoff->SetPatchDouble(p, 8);
  // The patch count of 128 in the bank decides, not the is_program flag.
  EXPECT_TRUE(set(bank, true));
  EXPECT_EQ(chunk(false), bank);

  // A program handed over as a bank goes into the current patch only.
  cutoff->SetPatchDouble(5, 1.5);
  box->SetProgram(2);
  EXPECT_TRUE(set(program, false));
  EXPECT_EQ(cutoff->GetPatchValueText(2), "7.50");
  EXPECT_EQ(cutoff->GetPatchValueText(0), "0.250");
  EXPECT_EQ(box->GetPatchName(2), "Bright Lead");
  EXPECT_EQ(box->GetPatchName(0), "Init");
}

TEST_F(Chunks, PatchesPastTheLastAreReadAndDropped) {
  ChunkBuilder b;
  // This gives 130 patches for 128 slots. The two extra names and values must still be read past,
  // or the bytes after them would be misread.
  b.i32(852218).i32(1).str("Cutoff").i32(130);
  for (int p = 0; p < 130; ++p) b.str("N" + std::to_string(p));
  for (int p = 0; p < 130; ++p) b.str(std::to_string(p));
  EXPECT_TRUE(set(b.out, false));
  EXPECT_EQ(box->GetPatchName(127), "N127");
  EXPECT_EQ(cutoff->GetPatchValueText(127), "127.0");
  // The extra patches are dropped, and the list does not grow.
  EXPECT_EQ(box->PatchNames().size(), 128u);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Chunks, AValueAControlCannotTakeIsReported) {
  cutoff->SetPatchDouble(0, 2);
  // "nan" is refused by Cutoff, but Mode still loads, so the chunk as a whole is taken and a
  // message is left.
  EXPECT_TRUE(set(ChunkBuilder().i32(852218).i32(2).str("Cutoff").str("Mode").i32(1).str("P").str("nan").str("3").out,
                  true));
  EXPECT_EQ(cutoff->GetPatchValueText(0), "2.00");
  EXPECT_EQ(mode->GetPatchInt(0), 3);
  EXPECT_EQ(messages(), std::vector<std::string>{"Some parameters could not be loaded"});
}

TEST_F(Chunks, WideStringsReadAsUtf8) {
  // Byte 255, then 65534: the length again, counting 16-bit units.
  Bytes b = ChunkBuilder().i32(852218).i32(1).str("Label").i32(1).str("P").out;
  // After the two markers come a length of 2 and two little-endian 16-bit units, 0x0041 and
  // 0x00E9.
  for (std::uint8_t x : {0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0xE9, 0x00}) b.push_back(x);
  EXPECT_TRUE(set(b, true));
  EXPECT_EQ(label->GetPatchValueText(0), "A\xC3\xA9");
}

}  // namespace
}  // namespace mv::test
