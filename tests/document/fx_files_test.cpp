// Program ("fxp") and bank ("fxb") files: the header byte by byte, files
// written and read back, hand-built files, and files that belong to another
// plug-in or claim more than they hold.
#include <cstring>
#include <fstream>

#include "doc_fixture.h"
#include "document/control.h"
#include "support/paths.h"

namespace mv::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8 |
         b.at(at + 3);
}
void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
std::string text(const Bytes& b, std::size_t at, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}
Bytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}
void write_file(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A chunk of no parameters and no patches: loads and changes nothing.
Bytes empty_chunk() { return {0xCA, 0x00, 0x0D, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}; }

class FxFiles : public DocFixture {
 protected:
  void SetUp() override {
    DocFixture::SetUp();
    doc->unique_id_text = "Tst1";
    box = add_container();
    auto* slider = dynamic_cast<CControl*>(add("Slider", box));
    slider->SetTitle("Cutoff");
    cutoff = slider;
    cutoff->SetPatchDouble(0, 1.5);
    cutoff->SetPatchDouble(7, 6.25);
    box->SetPatchName(7, "A name much longer than twenty");
    box->SetProgram(7);
  }
  Bytes chunk(bool is_program) {
    const std::uint8_t* data = nullptr;
    const std::size_t size = box->GetChunk(&data, is_program);
    return Bytes(data, data + size);
  }
  // A program file made by hand.
  static Bytes program_file(std::uint32_t id, const Bytes& chunk, const char name[28]) {
    Bytes b(60, 0);
    std::memcpy(&b[0], "CcnK", 4);
    std::memcpy(&b[8], "FPCh", 4);
    put_be32(b, 12, 1);
    put_be32(b, 16, id);
    put_be32(b, 24, 1);
    std::memcpy(&b[28], name, 28);
    put_be32(b, 56, static_cast<std::uint32_t>(chunk.size()));
    b.insert(b.end(), chunk.begin(), chunk.end());
    return b;
  }
  bool load(bool is_program, const Bytes& b) { return box->LoadFxBytes(is_program, b.data(), b.size()); }

  CContainer* box = nullptr;
  CControl* cutoff = nullptr;
};

TEST_F(FxFiles, AProgramFileHeaderByteByByte) {
  const Bytes f = box->MakeFx(true);
  const Bytes c = chunk(true);
  ASSERT_EQ(f.size(), 60 + c.size());
  EXPECT_EQ(text(f, 0, 4), "CcnK");
  EXPECT_EQ(be32(f, 4), 0u);
  EXPECT_EQ(text(f, 8, 4), "FPCh");
  EXPECT_EQ(be32(f, 12), 1u);
  EXPECT_EQ(text(f, 16, 4), "Tst1");
  EXPECT_EQ(be32(f, 20), 0u);
  EXPECT_EQ(be32(f, 24), 1u);
  // The name cut to 20 characters, then zeros to offset 56.
  EXPECT_EQ(text(f, 28, 20), "A name much longer t");
  EXPECT_EQ(Bytes(f.begin() + 48, f.begin() + 56), Bytes(8, 0));
  EXPECT_EQ(be32(f, 56), c.size());
  EXPECT_EQ(Bytes(f.begin() + 60, f.end()), c);
}

TEST_F(FxFiles, ABankFileHeaderByteByByte) {
  const Bytes f = box->MakeFx(false);
  const Bytes c = chunk(false);
  ASSERT_EQ(f.size(), 160 + c.size());
  EXPECT_EQ(text(f, 0, 4), "CcnK");
  EXPECT_EQ(be32(f, 4), 0u);
  EXPECT_EQ(text(f, 8, 4), "FBCh");
  EXPECT_EQ(be32(f, 12), 1u);
  EXPECT_EQ(text(f, 16, 4), "Tst1");
  EXPECT_EQ(be32(f, 20), 0u);
  EXPECT_EQ(be32(f, 24), 128u);
  EXPECT_EQ(Bytes(f.begin() + 28, f.begin() + 156), Bytes(128, 0));
  EXPECT_EQ(be32(f, 156), c.size());
  EXPECT_EQ(Bytes(f.begin() + 160, f.end()), c);
}

TEST_F(FxFiles, WrittenAndReadBackThroughTheFileSystem) {
  const std::string fxp = temp_file("memory.fxp"), fxb = temp_file("memory.fxb");
  ASSERT_TRUE(box->SaveFx(true, fxp));
  ASSERT_TRUE(box->SaveFx(false, fxb));
  EXPECT_EQ(read_file(fxp), box->MakeFx(true));
  const Bytes bank = chunk(false);

  for (int p = 0; p < 128; ++p) cutoff->SetPatchDouble(p, 0);
  box->SetPatchName(7, "gone");
  ASSERT_TRUE(box->LoadFx(false, fxb));
  EXPECT_EQ(chunk(false), bank);

  // The program goes into the current patch, whatever its number.
  box->SetProgram(3);
  ASSERT_TRUE(box->LoadFx(true, fxp));
  EXPECT_EQ(cutoff->GetPatchValueText(3), "6.25");
  EXPECT_EQ(box->GetPatchName(3), "A name much longer than twenty");  // the chunk's name, whole
  EXPECT_TRUE(messages().empty());

  // A bank file opened as a program (and the reverse) is read as what it is.
  for (int p = 0; p < 128; ++p) cutoff->SetPatchDouble(p, 0);
  ASSERT_TRUE(box->LoadFx(true, fxb));
  EXPECT_EQ(cutoff->GetPatchValueText(7), "6.25");
  EXPECT_EQ(cutoff->GetPatchValueText(0), "1.50");
  box->SetProgram(4);
  ASSERT_TRUE(box->LoadFx(false, fxp));
  EXPECT_EQ(cutoff->GetPatchValueText(4), "6.25");
  EXPECT_EQ(cutoff->GetPatchValueText(5), "0.000");
}

TEST_F(FxFiles, AHandBuiltProgramNameIsAtMost28Bytes) {
  // 28 letters, no terminator; the chunk carries no name of its own.
  const Bytes f = program_file(0x54737431, empty_chunk(), "abcdefghijklmnopqrstuvwxyzAB");
  ASSERT_TRUE(load(true, f));
  EXPECT_EQ(box->GetPatchName(7), "abcdefghijklmnopqrstuvwxyzAB");
  char shorter[28] = "Short";
  ASSERT_TRUE(load(true, program_file(0x54737431, empty_chunk(), shorter)));
  EXPECT_EQ(box->GetPatchName(7), "Short");
}

TEST_F(FxFiles, AFileOfAnotherPlugInIsRefusedUnlessEitherIsTheWildcard) {
  const Bytes before = chunk(false);
  Bytes other = box->MakeFx(false);
  std::memcpy(&other[16], "Othr", 4);
  EXPECT_FALSE(load(false, other));
  EXPECT_EQ(messages(), std::vector<std::string>{"This file not compatible\n"});
  EXPECT_EQ(chunk(false), before);

  // "Mvtn" in the file loads into any container ...
  char name[28] = "From anywhere";
  EXPECT_TRUE(load(true, program_file(0x4D76746E, empty_chunk(), name)));
  EXPECT_EQ(box->GetPatchName(7), "From anywhere");
  // ... and a container that is "Mvtn" takes any file.
  doc->unique_id_text = "Mvtn";
  EXPECT_TRUE(load(false, other));
}

TEST_F(FxFiles, AFileThatClaimsMoreThanItHoldsChangesNothing) {
  const Bytes before = chunk(false);
  const std::string name_before = box->GetPatchName(7);
  Bytes program = box->MakeFx(true);
  Bytes bank = box->MakeFx(false);
  Bytes long_program = program, long_bank = bank, garbled = program;
  put_be32(long_program, 56, static_cast<std::uint32_t>(program.size()));  // past the end
  put_be32(long_bank, 156, 0xFFFFFFF0u);
  garbled[60 + 4] = 0x7F;  // the chunk's parameter count
  const Bytes cases[] = {
      Bytes(program.begin(), program.begin() + 59),  // shorter than a header
      Bytes(bank.begin(), bank.begin() + 100),       // a bank header cut short
      Bytes(program.begin(), program.end() - 1),     // the chunk cut short
      long_program, long_bank, garbled, {},
  };
  for (const Bytes& b : cases) {
    platform::clear_message_sink();
    EXPECT_FALSE(load(true, b));
    EXPECT_FALSE(load(false, b));
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0].rfind("This file cannot be loaded: ", 0), 0u) << messages()[0];
  }
  EXPECT_EQ(chunk(false), before);
  EXPECT_EQ(box->GetPatchName(7), name_before);

  // The same from files: the chunk size is checked against the file's length.
  const std::string path = temp_file("long.fxb");
  write_file(path, long_bank);
  platform::clear_message_sink();
  EXPECT_FALSE(box->LoadFx(false, path));
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].find("longer than the file"), std::string::npos) << messages()[0];
}

TEST_F(FxFiles, FilesThatCannotBeOpenedOrChosen) {
  EXPECT_FALSE(box->LoadFx(true, temp_file("missing.fxp")));
  EXPECT_FALSE(box->SaveFx(true, temp_file("no-such-folder") + "/x.fxp"));
  EXPECT_EQ(messages(), (std::vector<std::string>{"Couldn't open file.\n", "Couldn't open file.\n"}));
  // No path and nobody to ask: cancelled, without a word.
  platform::clear_message_sink();
  EXPECT_FALSE(box->SaveFx(true));
  EXPECT_FALSE(box->LoadFx(false));
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace mv::test
