/*
 * Turns raw bytes into printable ASCII in two notations, hexadecimal escapes for messages and the
 * quoted form for diff headers. Both functions go through the input byte by byte and share one
 * test of what is printable. Neither changes its argument or can meet a byte it has no form for.
 */
#include "values/shown_text.h"

#include <cstdio>

namespace kweld {

namespace {

bool IsPrintable(unsigned char code) { return code >= 0x20 && code < 0x7F; }

}  // namespace

std::string Shown(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (const char c : bytes) {
    // Through unsigned char a byte such as FFh formats as FF; a negative char would be widened to
    // int and print as FFFFFFFF.
    const unsigned char code = static_cast<unsigned char>(c);
    // Escaping the backslash keeps the result unambiguous: the four typed characters \x41 come out
    // as \x5Cx41, not as an escaped byte.
    if (IsPrintable(code) && c != '"' && c != '\\') {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
      shown += escaped;
    }
  }
  return shown;
}

std::string QuotedForDiff(std::string_view name) {
  // A first pass decides on the quotes, since one special byte anywhere puts the whole name in
  // them. An empty name counts as plain and comes back empty, without quotes.
  bool plain = true;
  for (const char c : name) {
    const unsigned char code = static_cast<unsigned char>(c);
    if (!IsPrintable(code) || c == ' ' || c == '"' || c == '\\') plain = false;
  }
  if (plain) return std::string(name);
  std::string quoted = "\"";
  for (const char c : name) {
    const unsigned char code = static_cast<unsigned char>(c);
    const char* escape = nullptr;
    // The named escapes must be tried before the printable test, because the double quote and the
    // backslash are printable themselves. A blank has no escape: it forces the quotes but is
    // copied as it is.
    switch (c) {
      case '\a':
        escape = "\\a";
        break;
      case '\b':
        escape = "\\b";
        break;
      case '\t':
        escape = "\\t";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\v':
        escape = "\\v";
        break;
      case '\f':
        escape = "\\f";
        break;
      case '\r':
        escape = "\\r";
        break;
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      default:
        break;
    }
    if (escape != nullptr) {
      quoted += escape;
    } else if (IsPrintable(code)) {
      quoted += c;
    } else {
      char octal[8];
      // Always three digits, so a digit that follows cannot be read as part of the escape: byte 1
      // and then '7' give \0017.
      std::snprintf(octal, sizeof octal, "\\%03o", code);
      quoted += octal;
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace kweld
