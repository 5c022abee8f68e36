#include "faults/fault_run.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "installation.h"
#include "program/program.h"

namespace pelk::test::faults {

namespace {

namespace fs = std::filesystem;

// y to the five steps before the batch-file name, the name, y to the last
// three. The empty line behind the name answers the prompt again when the
// batch file would not open, which ends that step and keeps the script in
// step with the questions; in a clean run it is a blank answer after which
// the next question comes again.
const std::string kStepAnswers = "y\ry\ry\ry\ry\rPELK\r\ry\ry\ry\r";

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

fs::path sample_description() {
  // tests/faults/ -> the repository root.
  return fs::path(__FILE__).parent_path().parent_path().parent_path() /
         "examples" / "sample-installation.txt";
}

FileSystem load_sample() {
  const std::string description = read_whole(sample_description());
  if (description.empty()) {
    std::fprintf(stderr, "cannot read %s\n", sample_description().c_str());
    std::abort();
  }
  char dir[] = "/tmp/pelk-faults-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  std::string error;
  if (make_installation(description, dir, error) != 0) {
    std::fprintf(stderr, "sample installation: %s\n", error.c_str());
    std::abort();
  }

  MemoryPlatform mp;
  memory_platform_init(mp);
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).generic_string();
    if (entry.is_directory())
      add_directory(mp, name);
    else
      add_file(mp, name, read_whole(entry.path()));
  }
  fs::remove_all(dir);
  return mp.nodes;
}

// "read 5 512 = 400" -> its words, the result apart.
std::vector<std::string> words_of(const std::string& line, long& result) {
  const size_t equals = line.rfind(" = ");
  result = std::strtol(line.c_str() + equals + 3, nullptr, 10);
  std::vector<std::string> words;
  std::istringstream in(line.substr(0, equals));
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"current directory", "\r" + kStepAnswers, nullptr, ""},
      {"existing subdirectory", "V12\r" + kStepAnswers, "V12", "V12\\"},
      {"new subdirectory", "NEW12\ry\r" + kStepAnswers, nullptr, "NEW12\\"},
      {"current directory by another name", ".\r" + kStepAnswers, nullptr,
       ".\\"},
  };
  return all;
}

const FileSystem& sample_installation() {
  static const FileSystem nodes = load_sample();
  return nodes;
}

RunOutcome run_converter_once(const Scenario& scenario, const Fault& fault) {
  MemoryPlatform mp;
  memory_platform_init(mp);
  mp.nodes = sample_installation();
  if (scenario.directory != nullptr) add_directory(mp, scenario.directory);
  mp.keys = scenario.keys;
  mp.fail_call = fault.call;
  mp.fail_from_then_on = fault.from_then_on;
  mp.fail_write_accepts = fault.write_accepts;

  auto converter = std::make_unique<Converter>();
  converter->platform = &mp.base;
  int returned = -1;
  const int code =
      run_until_exit(mp, [&] { returned = run_converter(*converter, ""); });

  RunOutcome out;
  out.exited = code != -1;
  out.exit_code = out.exited ? code : returned;
  out.transcript = std::move(mp.transcript);
  out.errors = std::move(mp.errors);
  out.calls = std::move(mp.calls);
  out.call_count = mp.call_count;
  out.open_handles = open_handle_count(mp);
  out.nodes = std::move(mp.nodes);
  return out;
}

std::string file_key(const std::string& name) {
  return name_key(name);
}

std::vector<Call> parse_calls(const std::vector<std::string>& lines) {
  std::map<long, std::string> open_files;  // platform handle -> file key
  std::vector<Call> calls;
  for (const std::string& line : lines) {
    Call call;
    const std::vector<std::string> w = words_of(line, call.result);
    call.kind = w.at(0);
    if (call.kind == "open" || call.kind == "create") {
      call.file = file_key(w.at(1));
      if (call.kind == "open") call.access = std::atoi(w.at(2).c_str());
      if (call.result >= 0) open_files[call.result] = call.file;
    } else if (call.kind == "read" || call.kind == "write" ||
               call.kind == "seek" || call.kind == "close") {
      const long handle = std::strtol(w.at(1).c_str(), nullptr, 10);
      auto it = open_files.find(handle);
      if (it != open_files.end()) call.file = it->second;
      if (call.kind == "read" || call.kind == "write")
        call.count = static_cast<uint16_t>(std::atoi(w.at(2).c_str()));
      if (call.kind == "close" && it != open_files.end()) open_files.erase(it);
    } else {
      call.file = file_key(w.at(1));  // attributes, mkdir, same_file
    }
    calls.push_back(call);
  }
  return calls;
}

}  // namespace pelk::test::faults
