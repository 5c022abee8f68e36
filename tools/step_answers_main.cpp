// step-answers [--batch KEYS] [--no-modem-file] all | none | PLACE...
//
// Prints the keys that answer the steps' questions, in printf's %b form
// (CR as \r), for the shell scripts that run the converter: y to every step
// (all), to none, or to the steps at the places listed (1 the first), n to
// the rest.
// KEYS, default "pelk" and CR, are typed at the batch-file name prompt when
// that step is taken; --no-modem-file leaves out the modem step's question,
// which it asks only when PELKMDM.BBS is there.
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "step_answers.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: step-answers [--batch KEYS] [--no-modem-file] "
               "all | none | PLACE...\n");
  return 2;
}

std::string escaped(const std::string& keys) {
  std::string out;
  for (const char ch : keys) {
    if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\\') {
      out += "\\\\";
    } else if (static_cast<unsigned char>(ch) < 32 ||
               static_cast<unsigned char>(ch) >= 127) {
      char code[8];
      std::snprintf(code, sizeof code, "\\0%03o",
                    static_cast<unsigned>(static_cast<unsigned char>(ch)));
      out += code;
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string batch = "pelk\r";
  pelk::ModemFile modem = pelk::ModemFile::kPresent;
  bool every = false, none = false;
  std::vector<pelk::Step> steps;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--batch" && i + 1 < argc) {
      batch = argv[++i];
    } else if (arg == "--no-modem-file") {
      modem = pelk::ModemFile::kMissing;
    } else if (arg == "all") {
      every = true;
    } else if (arg == "none") {
      none = true;
    } else {
      char* end = nullptr;
      const long place = std::strtol(arg.c_str(), &end, 10);
      if (end == arg.c_str() || *end != '\0' || place < 1 ||
          place > static_cast<long>(std::size(pelk::kStepOrder)))
        return usage();
      steps.push_back(pelk::kStepOrder[place - 1]);
    }
  }
  if (every + none + !steps.empty() != 1) return usage();
  const std::string keys =
      pelk::step_answers(every ? pelk::all_steps() : steps, batch, modem);
  std::fputs(escaped(keys).c_str(), stdout);
  return 0;
}
