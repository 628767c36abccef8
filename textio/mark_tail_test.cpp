#include "textio/mark_tail.h"

#include <gtest/gtest.h>

#include <string>

namespace kweld {
namespace {

using namespace std::string_literals;

// A SAUCE record with comments 64-byte comment lines before it.
std::string Sauce(int comments) {
  std::string record = "SAUCE00" + std::string(121, ' ');
  record[104] = static_cast<char>(comments);
  if (comments == 0) return record;
  return "COMNT" + std::string(static_cast<std::size_t>(comments) * 64, 'c') +
         record;
}

TEST(MarkTailTest, PaddingAndAClosingRecordAreDroppedAnythingElseIsLost) {
  struct Case {
    const char* what;
    std::string tail;   // from the mark on
    long long lost;     // offset of the first byte lost, -1 for none
    long lines_before;  // line ends between the mark and it
  };
  const Case cases[] = {
      {"the mark alone", "\x1A", -1, 0},
      {"padding", "\x1A\x1A\x1A\0\0\r\n\n"s, -1, 0},
      {"CR LF after the mark", "\x1A\r\n", -1, 0},
      {"a record", "\x1A" + Sauce(0), -1, 0},
      {"a record with its comments", "\x1A" + Sauce(2), -1, 0},
      {"padding before a record", "\x1A\x1A\r\n" + Sauce(1), -1, 0},
      {"text",
       "\x1A"
       "A line\r\n",
       1, 0},
      {"text two lines on", "\x1A\r\n\r\nB", 5, 2},
      {"LF lines", "\x1A\n\n\nB", 4, 3},
      {"text before a record",
       "\x1A"
       "B" +
           Sauce(0),
       1, 0},
      {"a record not at the end", "\x1A" + Sauce(0) + "\r\n", 1, 0},
      {"comments the count does not give",
       "\x1A"
       "COMNT" +
           std::string(64, 'c') + Sauce(0),
       1, 0},
      {"a record cut short", "\x1A" + Sauce(0).substr(0, 100), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, c.tail.size()}) {
      MarkTail tail(1000);
      for (std::size_t at = 0; at < c.tail.size(); at += piece) {
        tail.Add(TextView(c.tail).substr(at, piece));
      }
      EXPECT_EQ(tail.FirstLost(), c.lost < 0 ? -1 : 1000 + c.lost);
      if (c.lost >= 0) {
        EXPECT_EQ(tail.lines_before_lost(), c.lines_before);
        EXPECT_EQ(tail.lost_byte(),
                  static_cast<unsigned char>(
                      c.tail[static_cast<std::size_t>(c.lost)]));
      }
      EXPECT_EQ(tail.size(), c.tail.size());
    }
  }
}

// Once the first byte lost lies further back than any record reaches, more
// bytes cannot save the tail: a reader may stop there.
TEST(MarkTailTest, DecidedOnceNoRecordCanReachBack) {
  MarkTail tail(0);
  tail.Add(
      "\x1A"
      "MZ");
  EXPECT_FALSE(tail.Decided());
  tail.Add(std::string(128 + 5 + 255 * 64, 'x'));
  EXPECT_TRUE(tail.Decided());
  EXPECT_EQ(tail.FirstLost(), 1);
  EXPECT_EQ(LostTailReason(tail, 0),
            "refused: byte 4Dh at offset 1, after the 1Ah end mark at offset "
            "0, would be lost");
}

}  // namespace
}  // namespace kweld
