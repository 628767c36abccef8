// Texts and the text operations of KWELD: 1-based cutting, measuring,
// comparing and joining of byte strings, and the command text.
//
// A Text owns 0 to 32767 bytes, each a character code 0..255; it has value
// semantics and a default-constructed Text is the empty text. The cutting
// operations return a TextView into their argument: it stays valid only as
// long as the text it was cut from, and becomes a Text of its own through
// AssignText or the Text constructor.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "errors/run_error.h"

namespace kweld {

using TextView = std::string_view;

inline constexpr int kMaxTextLength = 32767;

class Text {
 public:
  Text() = default;
  // A copy of bytes; raises 14 when no memory can be had, 5 when bytes are
  // longer than a text may be.
  explicit Text(TextView bytes, CallSite site = CallSite::Here());

  operator TextView() const { return bytes_; }
  TextView view() const { return bytes_; }
  const char* data() const { return bytes_.data(); }
  int size() const { return static_cast<int>(bytes_.size()); }
  bool empty() const { return bytes_.empty(); }
  // The code (0..255) at 0-based index i; i must lie inside the text.
  std::uint8_t at(int i) const { return static_cast<std::uint8_t>(bytes_[i]); }

  // Trades storage with bytes, which must hold at most 32767 bytes: the text
  // takes their content, bytes the text's old storage. Lets a reader hand a
  // line over without copying it.
  void Exchange(std::string& bytes) { bytes_.swap(bytes); }
  // Makes the text size bytes long (0 to 32767), its storage used again,
  // and lets fill(char* out) write them all in place.
  template <typename Fill>
  void Overwrite(int size, const Fill& fill) {
    bytes_.resize(static_cast<std::size_t>(size));
    fill(bytes_.data());
  }

  friend bool operator==(const Text& a, const Text& b) = default;

 private:
  friend void AssignText(Text& variable, TextView value, CallSite site);
  friend void JoinText(TextView a, TextView b, Text& into, CallSite site);
  friend void JoinText(std::initializer_list<TextView> pieces, Text& into,
                       CallSite site);
  std::string bytes_;
};

// The command text: the arguments joined by single blanks form the command
// tail; leading blanks are skipped, the copy ends at the first CR or NUL, and
// a to z become A to Z. Never fails.
Text CommandText(const std::vector<std::string>& arguments);

// The command text with every character as typed: of the same length as
// CommandText, each character at the same position, only a to z not turned
// to capitals. Names are looked up on the host from this text.
Text TypedCommandText(const std::vector<std::string>& arguments);

// The first n characters of s (all of s when it is shorter). Raises 5 for n <
// 0.
TextView LeftPart(TextView s, int n, CallSite site = CallSite::Here());

// The last n characters of s (all of s when it is shorter). Raises 5 for n < 0.
TextView RightPart(TextView s, int n, CallSite site = CallSite::Here());

// count characters of s from the 1-based position start, cut at the end of s.
// Raises 5 for start < 1 (checked first) or count < 0.
TextView MidPart(TextView s, int start, int count = kMaxTextLength,
                 CallSite site = CallSite::Here());

// The code 0..255 of the first character. Raises 5 when s is empty.
int FirstCode(TextView s, CallSite site = CallSite::Here());

inline int TextLength(TextView s) { return static_cast<int>(s.size()); }

enum class Order { kLess, kEqual, kGreater };

// a followed by b. Raises 5 when the joined length would exceed 32767.
Text JoinText(TextView a, TextView b, CallSite site = CallSite::Here());

// a followed by b, into a variable that may itself be a or b; on failure the
// variable keeps its old value.
void JoinText(TextView a, TextView b, Text& into,
              CallSite site = CallSite::Here());

// The pieces, in order, into a variable whose storage is used again (a piece
// may view the variable itself). Raises 5 when the result would be longer
// than 32767 characters; the variable then keeps its old value.
void JoinText(std::initializer_list<TextView> pieces, Text& into,
              CallSite site = CallSite::Here());

// variable becomes a copy of value (value may view variable itself).
void AssignText(Text& variable, TextView value,
                CallSite site = CallSite::Here());

}  // namespace kweld
