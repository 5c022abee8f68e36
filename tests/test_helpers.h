// Small text and directory helpers that tests of every floor share.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace pelk::test {

// How often part occurs in text, without overlaps.
inline int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size()))
    ++count;
  return count;
}

inline bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

inline std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

inline std::string blanks(size_t n) {
  return std::string(n, ' ');
}

// The bytes of a file; "" when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Makes or replaces a file with bytes. Gives true when all were written.
inline bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  out.close();
  return !out.fail();
}

using Snapshot = std::map<std::string, std::string>;

enum class SnapshotEntries { kFiles, kFilesAndDirectories };

// Every entry below root by its path relative to root, with its bytes
// ("<dir>" for a directory, and any other kind of entry with what reads from
// it, when directories are wanted), less the entries
// under skip (a relative directory name). Empty when root cannot be read.
inline Snapshot snapshot(const std::string& root,
                         SnapshotEntries entries = SnapshotEntries::kFiles,
                         const std::string& skip = "") {
  namespace fs = std::filesystem;
  Snapshot found;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
    const std::string name = fs::relative(e.path(), root, ec).string();
    if (!skip.empty() && name.rfind(skip + "/", 0) == 0) continue;
    if (e.is_directory()) {
      if (entries == SnapshotEntries::kFilesAndDirectories)
        found[name] = "<dir>";
    } else if (e.is_regular_file() ||
               entries == SnapshotEntries::kFilesAndDirectories) {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      found[name] = bytes.str();
    }
  }
  return found;
}

}  // namespace pelk::test
