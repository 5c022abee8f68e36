// Character classes and case of the ASCII letters and digits, the same on
// every host and in every locale: only A to Z and a to z have a case.
#pragma once

namespace pelk {

inline bool is_letter(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

inline bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}

inline char to_lower(char ch) {
  return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + ('a' - 'A')) : ch;
}

inline char to_upper(char ch) {
  return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - ('a' - 'A')) : ch;
}

// A blank or a tab: what separates the words of a command line.
inline bool is_blank(char ch) {
  return ch == ' ' || ch == '\t';
}

// The delimiters that end a name or a word on a batch line: blank, tab,
// comma and plus sign.
inline bool is_delimiter(char ch) {
  return is_blank(ch) || ch == ',' || ch == '+';
}

}  // namespace pelk
