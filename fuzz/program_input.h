// The input of the whole-program target, shared with the corpus writer:
//
//   KEYS { MARK NAME LF BYTES }
//
// MARK is three unit-separator bytes. KEYS is the keystroke script; each
// later section is one file, named by its first line (a name ending in a
// path separator makes a directory instead), its bytes the rest up to the
// next MARK. A section named "#option" gives the platform's option character
// in its first byte, one named "#command" the command line (up to its first
// zero byte), one named "#room" the free room on the disk beyond the input
// files, in decimal. The fuzzer can thus change one file, or the keys, and
// leave the rest of the installation as it was.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pelk::fuzz {

constexpr char kSectionMark[] = "\x1F\x1F\x1F";
constexpr size_t kSectionMarkSize = sizeof kSectionMark - 1;
constexpr char kOptionSection[] = "#option";
constexpr char kCommandSection[] = "#command";
constexpr char kRoomSection[] = "#room";
constexpr size_t kCommandLineMax = 127;  // a DOS command tail

struct ProgramInput {
  std::string keys;
  std::vector<std::string> directories;
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  char option_char = 0;
  std::string command_line;
  long room = -1;  // -1: no limit
};

inline bool ends_in_separator(const std::string& name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

inline ProgramInput decode_program_input(const std::string& data) {
  ProgramInput input;
  size_t at = data.find(kSectionMark);
  input.keys = data.substr(0, at);
  while (at != std::string::npos) {
    const size_t start = at + kSectionMarkSize;
    at = data.find(kSectionMark, start);
    const std::string section = data.substr(
        start, at == std::string::npos ? std::string::npos : at - start);
    const size_t line_end = section.find('\n');
    // The program sees names as terminated texts.
    std::string name = section.substr(0, line_end);
    name = name.substr(0, name.find('\0'));
    const std::string bytes =
        line_end == std::string::npos ? "" : section.substr(line_end + 1);
    if (name.empty()) continue;
    if (name == kOptionSection) {
      input.option_char = bytes.empty() ? '\0' : bytes[0];
    } else if (name == kCommandSection) {
      input.command_line = bytes.substr(0, bytes.find('\0'));
      if (input.command_line.size() > kCommandLineMax)
        input.command_line.resize(kCommandLineMax);
    } else if (name == kRoomSection) {
      input.room = 0;
      for (size_t i = 0; i < bytes.size() && i < 7; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') break;
        input.room = input.room * 10 + (bytes[i] - '0');
      }
    } else if (ends_in_separator(name)) {
      input.directories.push_back(name);
    } else {
      input.files.emplace_back(name, bytes);
    }
  }
  return input;
}

inline std::string encode_program_input(const ProgramInput& input) {
  std::string data = input.keys;
  if (input.option_char != '\0')
    data +=
        kSectionMark + std::string(kOptionSection) + "\n" + input.option_char;
  if (!input.command_line.empty())
    data +=
        kSectionMark + std::string(kCommandSection) + "\n" + input.command_line;
  if (input.room >= 0)
    data += kSectionMark + std::string(kRoomSection) + "\n" +
            std::to_string(input.room);
  for (const std::string& directory : input.directories) {
    std::string name = directory;
    if (!ends_in_separator(name)) name += '\\';
    data += kSectionMark + name + "\n";
  }
  for (const auto& [name, bytes] : input.files)
    data += kSectionMark + name + "\n" + bytes;
  return data;
}

}  // namespace pelk::fuzz
