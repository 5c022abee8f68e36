// The output-directory dialogue: asks until the answer names a directory,
// offering to make a missing one, then derives the output prefix.
#include <cstring>

#include "console/console.h"
#include "program/program.h"
#include "support/paths.h"

namespace pelk {

namespace {

// DOS drops them from names; kept, they would make a directory whose name
// ends in blanks, while the prefix stops at the first of them.
void drop_trailing_blanks(char* answer) {
  uint16_t length = static_cast<uint16_t>(strlen(answer));
  while (length > 0 && answer[length - 1] == ' ') answer[--length] = '\0';
}

static_assert(kAnswerCut + 4 < kAnswerSize,
              "the derivation adds at most four characters to the cut answer");

}  // namespace

bool names_directory(Platform* platform, const char* text) {
  const size_t length = strlen(text);
  if (length == 0) return true;
  if (length == 1 && is_path_separator(platform, text[0])) return true;
  if (length == 2 && text[1] == ':') return true;
  const int16_t attributes = platform->attributes(platform, text);
  if (attributes < 0) return false;
  return (attributes & kAttributeDirectory) != 0;
}

void derive_output_prefix(Platform* platform, char* answer,
                          char* output_prefix) {
  uint16_t length = static_cast<uint16_t>(strlen(answer));
  if (length > kAnswerCut) {
    length = kAnswerCut;
    answer[length] = '\0';
  }

  // The pattern is never used as a name; it only decides where the prefix
  // ends, as a wildcard search of the answer would.
  const char* pattern = "\\*.*";
  if (length == 0 || is_path_separator(platform, answer[length - 1]))
    pattern = "*.*";
  for (const char* s = pattern; *s != '\0'; ++s) answer[length++] = *s;
  answer[length] = '\0';

  copy_to_first_delimiter(platform, output_prefix, kPrefixSize, answer);

  uint16_t directory_end = 0;
  for (uint16_t i = 0; i < length; ++i)
    if (answer[i] == ':' || is_path_separator(platform, answer[i]))
      directory_end = static_cast<uint16_t>(i + 1);
  if (strlen(output_prefix) > directory_end)
    output_prefix[directory_end] = '\0';
}

void ask_output_directory(Platform* platform, char* output_prefix) {
  // Emptied once only: on a repeat the recall keys offer the last answer.
  char answer[kAnswerSize] = {};
  for (;;) {
    direct_text(platform,
                "\r\nDrive or subdirectory to put the version 12 files,\r\n"
                "or blank for current directory: ");
    edit_line(platform, answer);
    direct_text(platform, "\r\n");
    answer[kAnswerCut] = '\0';
    drop_trailing_blanks(answer);

    if (names_directory(platform, answer)) break;
    if (!ask_yes_no(platform, "Subdirectory doesn't exist, create it now"))
      continue;
    // The result of making it tells nothing about a name that was already a
    // file; the directory test decides.
    platform->make_directory(platform, answer);
    if (names_directory(platform, answer)) break;
    direct_output(platform, "Can't create it!\r\n");
  }
  derive_output_prefix(platform, answer, output_prefix);
}

}  // namespace pelk
