/*
 * Builds the command text and cuts, joins and assigns byte strings under one length limit. The
 * cutting functions check their own argument and leave the rest to one slice helper, which copies
 * nothing. Functions that store bytes check the length before they touch the target, and turn a
 * failed allocation into a RunError. Joining and assigning may be given views into their own
 * target, so much of their code decides whether its storage can be written in place.
 */
#include "values/text.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "errors/error_codes.h"

namespace kweld {

namespace {

// The 0-based slice shared by the three part operations; p >= 0.
TextView SliceText(TextView s, int p, int c, CallSite site) {
  // The count is checked before the position, so a negative count raises even when the slice would
  // start past the end.
  if (c < 0) Raise(kIllegalFunctionCall, site);
  const int length = TextLength(s);
  if (p >= length) return {};
  // Limiting c by what is left avoids forming p + c: for "ABC" with p = 1 and c = 32767, c becomes
  // 2.
  c = std::min(c, length - p);
  if (c == 0) return {};
  return s.substr(p, c);
}

// The command tail of arguments, with a to z in capitals when upper is set.
Text CommandTail(const std::vector<std::string>& arguments, bool upper) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  // Only blanks are skipped, not tabs. An empty first argument leaves just its separator in front,
  // so "" and "/?" give "/?".
  std::size_t from = tail.find_first_not_of(' ');
  if (from == std::string::npos) return Text();
  std::string copied;
  for (std::size_t i = from; i < tail.size(); ++i) {
    char c = tail[i];
    if (c == '\r' || c == '\0') break;
    // Only ASCII letters change, and one byte stays one byte, so both command texts stop and are
    // clipped at the same place.
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    copied += c;
  }
  // The host may hand a longer command line than a text holds; keep what fits.
  if (copied.size() > kMaxTextLength) copied.resize(kMaxTextLength);
  return Text(copied);
}

}  // namespace

Text::Text(TextView bytes, CallSite site) {
  if (bytes.size() > kMaxTextLength) Raise(kIllegalFunctionCall, site);
  try {
    bytes_ = std::string(bytes);
  } catch (const std::bad_alloc&) {
    Raise(kOutOfStringSpace, site);
  }
}

Text CommandText(const std::vector<std::string>& arguments) {
  return CommandTail(arguments, true);
}

Text TypedCommandText(const std::vector<std::string>& arguments) {
  return CommandTail(arguments, false);
}

TextView LeftPart(TextView s, int n, CallSite site) {
  return SliceText(s, 0, n, site);
}

TextView RightPart(TextView s, int n, CallSite site) {
  if (n < 0) Raise(kIllegalFunctionCall, site);
  const int length = TextLength(s);
  // Returning s here also keeps length - n from going negative, which SliceText does not accept as
  // a start.
  if (n >= length) return s;
  return SliceText(s, length - n, n, site);
}

TextView MidPart(TextView s, int start, int count, CallSite site) {
  if (start < 1) Raise(kIllegalFunctionCall, site);
  return SliceText(s, start - 1, count, site);
}

int FirstCode(TextView s, CallSite site) {
  if (s.empty()) Raise(kIllegalFunctionCall, site);
  // Without the cast a byte from 128 up could come out negative where char is signed; C8h must
  // give 200.
  return static_cast<std::uint8_t>(s.front());
}

Text JoinText(TextView a, TextView b, CallSite site) {
  Text result;
  JoinText(a, b, result, site);
  return result;
}

void JoinText(TextView a, TextView b, Text& into, CallSite site) {
  if (a.size() + b.size() > kMaxTextLength) Raise(kIllegalFunctionCall, site);
  try {
    // Appending in place is right only when a is the whole of the target, with the same start and
    // the same length. A shorter view from the same start would leave the target's tail between a
    // and b.
    const bool appends = a.data() == into.bytes_.data() &&
                         a.size() == into.bytes_.size() && !a.empty();
    const char* buffer = into.bytes_.data();
    const bool b_aliases =
        b.data() >= buffer && b.data() < buffer + into.bytes_.size();
    if (appends && !b_aliases) {
      into.bytes_.append(b.data(), b.size());
      return;
    }
    // Here a or b may view the target, so both are copied out before it changes. The swap comes
    // last and cannot fail, so running out of memory leaves the old value in place.
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined.append(a.data(), a.size());
    joined.append(b.data(), b.size());
    into.bytes_.swap(joined);
  } catch (const std::bad_alloc&) {
    Raise(kOutOfStringSpace, site);
  }
}

void JoinText(std::initializer_list<TextView> pieces, Text& into,
              CallSite site) {
  std::size_t total = 0;
  bool aliases = false;
  const char* const buffer = into.bytes_.data();
  const char* const buffer_end = buffer + into.bytes_.size();
  for (TextView piece : pieces) {
    total += piece.size();
    // Tests for any overlap of two half-open ranges, so a piece that merely touches the end of the
    // storage does not count.
    if (!piece.empty() && piece.data() < buffer_end &&
        piece.data() + piece.size() > buffer) {
      aliases = true;
    }
  }
  if (total > kMaxTextLength) Raise(kIllegalFunctionCall, site);
  try {
    std::string joined;
    // Writing in place would destroy a piece that views the target: with the target "ab" and the
    // pieces "x" and the target, the x would overwrite the a before it is read. Such joins are
    // built apart and swapped in.
    std::string& out = aliases ? joined : into.bytes_;
    // The one step that can throw, and it does so before any byte is written, so the target keeps
    // its value.
    out.resize(total);
    char* next = out.data();
    for (TextView piece : pieces) {
      // An empty view may hold a null pointer, as the {} from SliceText does, and memcpy must not
      // be given one even for zero bytes.
      if (piece.empty()) continue;
      std::memcpy(next, piece.data(), piece.size());
      next += piece.size();
    }
    if (aliases) into.bytes_.swap(joined);
  } catch (const std::bad_alloc&) {
    Raise(kOutOfStringSpace, site);
  }
}

void AssignText(Text& variable, TextView value, CallSite site) {
  // Only the whole variable assigned to itself ends here; a part of it goes on to the copy below.
  if (value.data() == variable.bytes_.data() &&
      value.size() == variable.bytes_.size()) {
    return;
  }
  if (value.size() > kMaxTextLength) Raise(kIllegalFunctionCall, site);
  try {
    // assign copes with a value that views the variable, uses the storage
    // the variable already has, and leaves it unchanged when it throws.
    variable.bytes_.assign(value.data(), value.size());
  } catch (const std::bad_alloc&) {
    Raise(kOutOfStringSpace, site);
  }
}

}  // namespace kweld
