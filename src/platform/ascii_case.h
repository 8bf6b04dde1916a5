// Names compared as DOS compares them: the letters A to Z the same as a to z,
// every other byte only itself, whatever the locale.
#pragma once

namespace quelm {

constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualIgnoringCase(const char* a, const char* b) {
  for (; LowerAscii(*a) == LowerAscii(*b); ++a, ++b) {
    if (*a == '\0') return true;
  }
  return false;
}

// True when text begins with the whole of prefix.
constexpr bool StartsIgnoringCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (LowerAscii(*text) != LowerAscii(*prefix)) return false;
  }
  return true;
}

}  // namespace quelm
