// mvpatch: compiles the text form of a patch into a ".dat" file or into the
// scrambled resource a plug-in library carries, and dumps either back into
// text.
//   mvpatch compile in.json out.dat
//   mvpatch resource in.json out.bin [out.rc]
//   mvpatch dump [--resource] in.dat|in.bin [out.json]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "document/patch_file.h"
#include "platform/platform.h"
#include "tools/mvpatch/patch_text.h"
#include "tools/patchwriter/patch_writer.h"

namespace {

int usage() {
  std::cerr << "usage: mvpatch compile in.json out.dat\n"
               "       mvpatch resource in.json out.bin [out.rc]\n"
               "       mvpatch dump [--resource] in.dat [out.json]\n";
  return 2;
}

bool read_file(const std::string& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool write_file(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The patch of a text file, as archive bytes.
bool compile(const std::string& in_path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(in_path);
  if (!in) {
    std::cerr << "mvpatch: cannot read " << in_path << "\n";
    return false;
  }
  try {
    const nlohmann::ordered_json text = nlohmann::ordered_json::parse(in);
    const mv::PatchContents patch = mv::patch_from_text(text, folder_of(in_path));
    bytes = mv::write_patch(patch);
    return true;
  } catch (const std::exception& e) {
    std::cerr << "mvpatch: " << in_path << ": " << e.what() << "\n";
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  mv::platform::set_message_boxes_silent(true);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string command = args[0];
  args.erase(args.begin());

  if (command == "compile" || command == "resource") {
    if (args.size() < 2 || args.size() > (command == "resource" ? 3u : 2u)) return usage();
    std::vector<std::uint8_t> bytes;
    if (!compile(args[0], bytes)) return 1;
    if (command == "resource") mv::scramble_patch_resource(bytes);
    if (!write_file(args[1], bytes.data(), bytes.size())) {
      std::cerr << "mvpatch: cannot write " << args[1] << "\n";
      return 1;
    }
    if (args.size() == 3) {
      // A resource script that links the blob as resource "MV1" 165.
      const std::string rc = "// The patch of the plug-in, scrambled.\n" + std::to_string(mv::kPatchResourceId) + " " +
                             mv::kPatchResourceType + " \"" + file_name_of(args[1]) + "\"\n";
      if (!write_file(args[2], rc.data(), rc.size())) {
        std::cerr << "mvpatch: cannot write " << args[2] << "\n";
        return 1;
      }
    }
    return 0;
  }

  if (command == "dump") {
    bool resource = false;
    if (!args.empty() && args[0] == "--resource") {
      resource = true;
      args.erase(args.begin());
    }
    if (args.empty() || args.size() > 2) return usage();
    std::vector<std::uint8_t> bytes;
    if (!read_file(args[0], bytes)) {
      std::cerr << "mvpatch: cannot read " << args[0] << "\n";
      return 1;
    }
    if (resource) mv::unscramble_patch_resource(bytes);
    mv::PatchReadResult r = mv::read_patch(bytes.data(), bytes.size());
    if (r.status != mv::PatchReadStatus::ok) {
      std::cerr << "mvpatch: " << args[0] << ": " << r.message() << "\n";
      return 1;
    }
    mv::finish_loaded_tree(*r.contents.root, r.version);
    const std::string text = mv::patch_to_text(r.contents).dump(2) + "\n";
    if (args.size() == 1 || args[1] == "-") {
      std::cout << text;
      return std::cout ? 0 : 1;
    }
    if (!write_file(args[1], text.data(), text.size())) {
      std::cerr << "mvpatch: cannot write " << args[1] << "\n";
      return 1;
    }
    return 0;
  }
  return usage();
}
