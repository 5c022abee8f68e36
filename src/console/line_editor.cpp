// The line editor: up to 80 typed characters, erase keys that only move the
// cursor, and recall keys that bring back what the buffer still holds.
#include "console/console.h"

namespace pelk {

namespace {

// The editing keys by their codes; right and left arrow arrive from the host
// as kKeyRecallOne and kKeyEraseOne, the codes of Ctrl-D and BS.
enum Key : int {
  kKeyCtrlC = 3,
  kKeyCtrlD = kKeyRecallOne,
  kKeyBell = 7,
  kKeyBackspace = kKeyEraseOne,
  kKeyLineFeed = 10,
  kKeyReturn = 13,
  kKeyCtrlR = 18,
  kKeyCtrlS = 19,
  kKeyCtrlU = 21,
  kKeyCtrlX = 24,
  kKeyCtrlY = 25,
  kKeyEscape = 27,
  kKeyFirstPrintable = 32,
  kKeyLastPrintable = 126,
  kKeyDelete = 127,
};

struct EditState {
  Platform* platform;
  char* buffer;  // the caller's; holds the previous content behind the cursor
  uint16_t cursor;  // characters of the line on the screen
};

void echo(EditState& st, char ch) {
  st.platform->console_out(st.platform, static_cast<uint8_t>(ch), false);
}

void bell(EditState& st) {
  echo(st, static_cast<char>(kKeyBell));
}

// The buffer is left alone so that recall can bring the characters back.
void erase_one(EditState& st) {
  if (st.cursor == 0) return;
  --st.cursor;
  echo(st, '\b');
  echo(st, ' ');
  echo(st, '\b');
}

void erase_line(EditState& st) {
  while (st.cursor > 0) erase_one(st);
}

void recall_one(EditState& st) {
  const char ch = st.buffer[st.cursor];
  if (ch == '\0') return;
  echo(st, ch);
  ++st.cursor;
}

void recall_rest(EditState& st) {
  while (st.buffer[st.cursor] != '\0') recall_one(st);
}

// The terminator behind the new character cuts off the rest of the previous
// content, so recall after typing offers nothing.
void insert_char(EditState& st, char ch) {
  if (st.cursor >= kLineMax) {
    bell(st);
    return;
  }
  st.buffer[st.cursor] = ch;
  st.buffer[st.cursor + 1] = '\0';
  ++st.cursor;
  echo(st, ch);
}

}  // namespace

void edit_line(Platform* platform, char* buffer) {
  EditState st{platform, buffer, 0};
  for (;;) {
    const int key = key_input(platform);
    switch (key) {
      case kKeyReturn:
      case kKeyLineFeed:
      case kKeyEscape: st.buffer[st.cursor] = '\0'; return;
      case kKeyBackspace:
      case kKeyDelete:
      case kKeyCtrlS: erase_one(st); break;
      case kKeyCtrlX:
      case kKeyCtrlU:
      case kKeyCtrlY:
      case kKeyCtrlC: erase_line(st); break;
      case kKeyCtrlD: recall_one(st); break;
      case kKeyCtrlR: recall_rest(st); break;
      default:
        if (key >= kKeyFirstPrintable && key <= kKeyLastPrintable)
          insert_char(st, static_cast<char>(key));
        else
          bell(st);
        break;
    }
  }
}

}  // namespace pelk
