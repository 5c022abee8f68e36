/*
 * Keeps files and directories in a map and answers platform calls from it, with console output and
 * errors collected in strings. Names go through name_key before they reach the map, so different
 * spellings of one path meet at one node. An open handle holds that key and a position, not the
 * bytes, and looks its node up again at each read or write. Tests set the scene with
 * memory_platform_init and the add functions, run code through the table in base, and then inspect
 * the collected state. Code that may call exit has to run inside run_until_exit.
 */
#include "doubles/memory_platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pelk::test {
namespace {

constexpr int16_t kFirstHandle = 5;

// Right only for the platform's own base pointer. A double stacked on top has to pass its parent's
// pointer down, not its own.
MemoryPlatform& self_of(Platform* p) {
  return *reinterpret_cast<MemoryPlatform*>(p);
}

// "NAME\" names a directory only, as on the host.
bool ends_in_separator(const char* name) {
  const size_t n = std::strlen(name);
  return n > 0 && (name[n - 1] == '/' || name[n - 1] == '\\');
}

// Expects a key from name_key, so "C:\" has to arrive as "C:/". Roots have no node in the map, so
// callers test for them before they look a key up.
bool is_root(const std::string& key) {
  return key.empty() || key == "." || key == "/" ||
         (key.size() == 2 && key[1] == ':') ||
         (key.size() == 3 && key[1] == ':' && key[2] == '/');
}

// The directory that holds key; "" (the current one) when it has none.
std::string parent_of(const std::string& key) {
  // "A/B/C" gives "A/B", "/A" gives "/", "C:A" gives "C:" and "A" gives "". "C:/A" gives "C:",
  // which is_root accepts just as it does "C:/".
  const size_t slash = key.rfind('/');
  if (slash == std::string::npos) {
    if (key.size() > 2 && key[1] == ':') return key.substr(0, 2);
    return "";
  }
  if (slash == 0) return "/";
  return key.substr(0, slash);
}

bool directory_exists(const MemoryPlatform& mp, const std::string& key) {
  if (is_root(key)) return true;
  auto it = mp.nodes.find(key);
  return it != mp.nodes.end() && it->second.directory;
}

// Null for a number below 5, past the table or already closed. The pointer holds only until
// take_handle adds an entry, which may move the vector.
MemoryHandle* handle_of(MemoryPlatform& mp, int16_t handle) {
  const int index = handle - kFirstHandle;
  if (index < 0 || index >= static_cast<int>(mp.handles.size())) return nullptr;
  MemoryHandle& h = mp.handles[index];
  return h.open ? &h : nullptr;
}

int16_t take_handle(MemoryPlatform& mp, const std::string& key,
                    const char* name, uint8_t access) {
  size_t index = 0;
  while (index < mp.handles.size() && mp.handles[index].open) ++index;
  // The lowest closed entry is used again before the table grows: with 5 and 6 open, closing 5
  // makes the next handle 5.
  if (index == mp.handles.size()) mp.handles.emplace_back();
  mp.handles[index] = MemoryHandle{true, key, name, access, 0};
  return static_cast<int16_t>(kFirstHandle + index);
}

// "Pelk: NAME" and why, with the name in upper case, once per run, as the
// hosts report what they refuse.
void report(MemoryPlatform& mp, const std::string& name, const char* why) {
  std::string line = "Pelk: ";
  for (char c : name)
    line += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  line += why;
  line += "\r\n";
  // The whole line is the key: "in.bbs" and "IN.BBS" share one report, while another reason for
  // the same name is reported as well.
  if (mp.said.insert(line).second) mp.errors += line;
}

// ---- The file system ----

int16_t open(Platform* self, const char* name, uint8_t access) {
  MemoryPlatform& mp = self_of(self);
  if (access > kAccessReadWrite) return -1;
  const std::string key = name_key(name);
  auto it = mp.nodes.find(key);
  if (it == mp.nodes.end()) return -1;
  // Tested before the trailing separator, so "DIR\" is reported as a directory, while "FILE\"
  // fails without a report.
  if (it->second.directory) {
    report(mp, name, " is not a regular file");
    return -1;
  }
  if (ends_in_separator(name)) return -1;
  return take_handle(mp, key, name, access);
}

int16_t create(Platform* self, const char* name) {
  MemoryPlatform& mp = self_of(self);
  const std::string key = name_key(name);
  // Only the last component is made; a missing parent directory is a failure.
  if (is_root(key) || !directory_exists(mp, parent_of(key))) return -1;
  auto it = mp.nodes.find(key);
  if (it != mp.nodes.end() && it->second.directory) {
    report(mp, name, " is not a regular file");
    return -1;
  }
  if (ends_in_separator(name)) return -1;
  // As the hosts do: a file open for reading only is never emptied.
  for (const MemoryHandle& h : mp.handles)
    if (h.open && h.key == key && h.access == kAccessRead) return -1;
  // Replacing the node empties an existing file. Handles already open for writing find the new
  // node by key and keep their positions.
  mp.nodes[key] = MemoryNode{false, ""};
  return take_handle(mp, key, name, kAccessReadWrite);
}

uint16_t read(Platform* self, int16_t handle, void* dest, uint16_t count) {
  MemoryPlatform& mp = self_of(self);
  MemoryHandle* h = handle_of(mp, handle);
  if (h == nullptr || h->access == kAccessWrite) return 0;
  const std::string& bytes = mp.nodes[h->key].bytes;
  // A seek may leave the position past the end; without this test the subtraction below would wrap
  // around.
  if (h->position >= bytes.size()) return 0;
  const size_t left = bytes.size() - h->position;
  // With 1000 bytes, position 900 and count 512, 100 bytes are read.
  const uint16_t n = static_cast<uint16_t>(left < count ? left : count);
  std::memcpy(dest, bytes.data() + h->position, n);
  h->position += n;
  return n;
}

uint16_t write(Platform* self, int16_t handle, const void* src,
               uint16_t count) {
  MemoryPlatform& mp = self_of(self);
  MemoryHandle* h = handle_of(mp, handle);
  if (h == nullptr || h->access == kAccessRead) return 0;
  std::string& bytes = mp.nodes[h->key].bytes;
  int64_t accepted = count;
  if (mp.disk_capacity >= 0) {
    // A write may grow the file up to its size plus the free room.
    const int64_t limit =
        static_cast<int64_t>(bytes.size()) + mp.disk_capacity - disk_used(mp);
    // The limit is on where the write ends. With 100 bytes in this file, 950 used of 1000 and
    // position 120, the limit is 150, so a write of 64 accepts 30. From position 200 the room is
    // negative and nothing is accepted.
    const int64_t room = limit - h->position;
    if (room < accepted) accepted = room < 0 ? 0 : room;
  }
  if (accepted == 0) return 0;
  const size_t end = h->position + static_cast<size_t>(accepted);
  // A write past the end fills the gap with zeros: 10 bytes in the file and 5 written at position
  // 20 give 25 bytes, of which 10 to 19 are zero.
  if (bytes.size() < end) bytes.resize(end, '\0');
  std::memcpy(bytes.data() + h->position, src, static_cast<size_t>(accepted));
  h->position = static_cast<uint32_t>(end);
  return static_cast<uint16_t>(accepted);
}

int32_t seek(Platform* self, int16_t handle, uint32_t offset) {
  MemoryPlatform& mp = self_of(self);
  MemoryHandle* h = handle_of(mp, handle);
  if (h == nullptr) return -1;
  // The result is a signed 32-bit number, so a larger offset would come back negative and look
  // like a failure. A refused seek leaves the position as it was; one past the end of the file is
  // accepted.
  if (offset > 0x7fffffffu) {
    report(mp, h->name, " could not be positioned: beyond 2 GiB");
    return -1;
  }
  h->position = offset;
  return static_cast<int32_t>(offset);
}

int16_t close(Platform* self, int16_t handle) {
  MemoryPlatform& mp = self_of(self);
  MemoryHandle* h = handle_of(mp, handle);
  if (h == nullptr) return 0;
  // The entry stays in the table for take_handle to use again. A second close of the same number
  // gives 0, unless the number has been handed out since.
  h->open = false;
  return 1;
}

int16_t attributes(Platform* self, const char* name) {
  MemoryPlatform& mp = self_of(self);
  const std::string key = name_key(name);
  if (is_root(key)) return kAttributeDirectory;
  auto it = mp.nodes.find(key);
  if (it == mp.nodes.end()) return -1;
  if (it->second.directory) return kAttributeDirectory;
  return ends_in_separator(name) ? -1 : 0;
}

int16_t make_directory(Platform* self, const char* name) {
  MemoryPlatform& mp = self_of(self);
  const std::string key = name_key(name);
  // Fails when the name exists already, as a file or as a directory.
  if (is_root(key) || mp.nodes.count(key) != 0 ||
      !directory_exists(mp, parent_of(key)))
    return -1;
  mp.nodes[key] = MemoryNode{true, ""};
  return 0;
}

int16_t same_file(Platform* self, const char* a, const char* b) {
  MemoryPlatform& mp = self_of(self);
  const std::string ka = name_key(a);
  // A missing a gives 0 even when both names are equal. For an existing file, "in\..\a.bbs" and
  // "A.BBS" give the same key and so 1.
  if (!is_root(ka) && mp.nodes.count(ka) == 0) return 0;
  return ka == name_key(b) ? 1 : 0;
}

// Nothing else runs here, so the output directory is always free; a fault
// injector over this platform stands for another converter holding it.
int16_t lock_output_directory(Platform*, const char*) {
  return 0;
}

// Only looks and makes nothing. Gives the size of an existing file, -1 for a name that is absent
// but could be made, and -2 for a refusal. An existing directory is refused whatever the intent.
int64_t probe_output(Platform* self, const char* name, uint8_t intent) {
  MemoryPlatform& mp = self_of(self);
  const std::string key = name_key(name);
  auto it = mp.nodes.find(key);
  const bool makes = intent == kProbeCreate || intent == kProbeDirectory;
  if (is_root(key) || (it != mp.nodes.end() && it->second.directory)) return -2;
  if (it != mp.nodes.end())
    return intent == kProbeDirectory || ends_in_separator(name)
               ? -2
               : static_cast<int64_t>(it->second.bytes.size());
  // An absent name passes only for the two intents that make something, and only when its parent
  // directory exists. A trailing separator is then allowed for a directory but not for a file.
  if (!makes || !directory_exists(mp, parent_of(key))) return -2;
  return intent == kProbeCreate && ends_in_separator(name) ? -2 : -1;
}

// What the disk's capacity leaves; a disk without a limit cannot tell.
int64_t free_space(Platform* self, const char*) {
  MemoryPlatform& mp = self_of(self);
  if (mp.disk_capacity < 0) return -1;
  const int64_t left = mp.disk_capacity - disk_used(mp);
  // add_file does not check the capacity, so the files can already hold more than the disk.
  return left < 0 ? 0 : left;
}

// ---- Console and process ----

void console_out(Platform* p, uint8_t ch, bool standard) {
  MemoryPlatform& mp = self_of(p);
  mp.transcript += static_cast<char>(ch);
  // Grows in step with transcript, so entry i tells the channel of byte i.
  mp.channels += standard ? 's' : 'd';
}

int key_in(Platform* p) {
  MemoryPlatform& mp = self_of(p);
  if (mp.keys.empty()) return -1;
  // Through uint8_t, so that byte 0xFF comes out as 255 and not as the -1 that means no more keys.
  const int key = static_cast<uint8_t>(mp.keys[0]);
  mp.keys.erase(0, 1);
  return key;
}

void error_out(Platform* p, const char* text) {
  self_of(p).errors += text;
}

int16_t flush_console(Platform* p) {
  MemoryPlatform& mp = self_of(p);
  if (mp.console_failure.empty()) return 1;
  // Added again at each flush while console_failure is set; unlike report, this does not drop
  // repeats.
  mp.errors += mp.console_failure;
  return 0;
}

char option_character(Platform* p) {
  return self_of(p).option_char;
}

void exit_program(Platform* p, int code) {
  MemoryPlatform& mp = self_of(p);
  mp.exit_code = code;
  // The jump target is valid only while run_until_exit is still on the stack; jumping to it at
  // another time is undefined behaviour.
  if (!mp.exit_armed) {
    std::fprintf(stderr,
                 "memory platform: exit(%d) called outside run_until_exit\n",
                 code);
    std::abort();
  }
  mp.exit_armed = false;
  std::longjmp(mp.exit_jump, 1);
}

}  // namespace

// Upper case, "/" for "\", "." and ".." resolved (a ".." at the top stays),
// no trailing separator.
std::string name_key(const std::string& name) {
  // "C:\a\.\b\" becomes "C:/A/B", "sub\..\in.bbs" becomes "IN.BBS" and "..\x" becomes "../X".
  std::string key;
  for (char c : name) {
    if (c == '\\') c = '/';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    key += c;
  }
  // The root part ("X:", "/", "X:/") stays as it is; the rest goes component
  // by component.
  size_t root = 0;
  if (key.size() >= 2 && key[1] == ':') root = 2;
  if (key.size() > root && key[root] == '/') ++root;
  std::vector<std::string> parts;
  // The last component has no separator after it: end is then the key's size, and at moves past it
  // and stops the loop. A trailing separator gives one empty part, which is dropped.
  for (size_t at = root; at <= key.size();) {
    size_t end = key.find('/', at);
    if (end == std::string::npos) end = key.size();
    const std::string part = key.substr(at, end - at);
    if (part == "..") {
      // A ".." removes the component before it, but not another "..", so "../../A" keeps both.
      // Below a root there is nowhere to go up to and it is dropped: "/../A" gives "/A".
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (root == 0)
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string resolved = key.substr(0, root);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) resolved.push_back('/');
    resolved.append(parts[i]);
  }
  // A name such as "." or "./A/.." resolves to nothing and is kept as ".", while "A/.." gives "";
  // is_root takes both.
  if (resolved.empty() && root == 0 && !key.empty() && key[0] == '.')
    resolved.push_back('.');
  return resolved;
}

void memory_platform_init(MemoryPlatform& mp) {
  // Filled by position, so the order must match the members of Platform. create, attributes and
  // make_directory have the same signature, so swapping them would still compile. The lock
  // function fills two entries.
  mp.base = Platform{console_out,  key_in,         error_out,
                     open,         create,         read,
                     write,        seek,           close,
                     attributes,   make_directory, option_character,
                     same_file,    exit_program,   lock_output_directory,
                     probe_output, free_space,     lock_output_directory,
                     flush_console};
  mp.nodes.clear();
  mp.handles.clear();
  mp.keys.clear();
  mp.transcript.clear();
  mp.channels.clear();
  mp.errors.clear();
  mp.said.clear();
  mp.option_char = 0;
  mp.console_failure.clear();
  mp.disk_capacity = -1;
  mp.exit_code = -1;
  mp.exit_armed = false;
}

void add_directory(MemoryPlatform& mp, const std::string& name) {
  const std::string key = name_key(name);
  // Ends the recursion, which makes the outer directories first: "A/B/C" adds "A", then "A/B",
  // then "A/B/C". Writing a directory again keeps its contents, since they are nodes of their own.
  if (is_root(key)) return;
  add_directory(mp, parent_of(key));
  mp.nodes[key] = MemoryNode{true, ""};
}

void add_file(MemoryPlatform& mp, const std::string& name,
              const std::string& bytes) {
  const std::string key = name_key(name);
  add_directory(mp, parent_of(key));
  // Replaces an existing file's bytes and needs no handle.
  mp.nodes[key] = MemoryNode{false, bytes};
}

bool has_file(const MemoryPlatform& mp, const std::string& name) {
  auto it = mp.nodes.find(name_key(name));
  return it != mp.nodes.end() && !it->second.directory;
}

bool has_directory(const MemoryPlatform& mp, const std::string& name) {
  return directory_exists(mp, name_key(name));
}

std::string file_bytes(const MemoryPlatform& mp, const std::string& name) {
  auto it = mp.nodes.find(name_key(name));
  if (it == mp.nodes.end() || it->second.directory) return "";
  return it->second.bytes;
}

// Added up anew at each call, so there is no total to keep in step when nodes change. Directories
// hold no bytes and add nothing.
int64_t disk_used(const MemoryPlatform& mp) {
  int64_t used = 0;
  for (const auto& [key, node] : mp.nodes)
    used += static_cast<int64_t>(node.bytes.size());
  return used;
}

int open_handle_count(const MemoryPlatform& mp) {
  int count = 0;
  // Closed entries stay in the table, so its size would count too many.
  for (const MemoryHandle& h : mp.handles) count += h.open ? 1 : 0;
  return count;
}

int run_until_exit(MemoryPlatform& mp, const std::function<void()>& fn) {
  mp.exit_code = -1;
  // setjmp gives 0 when first called and 1 when exit_program jumps back, which skips the rest of
  // fn. The code is kept in mp because it has to survive that jump. There is one jump buffer and
  // one armed flag, so runs must not be nested.
  if (setjmp(mp.exit_jump) == 0) {
    mp.exit_armed = true;
    fn();
    mp.exit_armed = false;
    return -1;
  }
  return mp.exit_code;
}

}  // namespace pelk::test
