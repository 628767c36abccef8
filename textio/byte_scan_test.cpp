#include "textio/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/random.h"

namespace kweld {
namespace {

using Finder = const char* (*)(const char*, const char*);

struct NamedFinder {
  const char* name;
  Finder find;
};

// Every path the target has, so that each is tested wherever it is built.
std::vector<NamedFinder> Finders() {
  std::vector<NamedFinder> finders = {
      {"words", &FindLineControlWords},
      {"chosen", &FindLineControl},
  };
#if defined(__SSE2__)
  finders.push_back({"sse2", &FindLineControlSse2});
#endif
  return finders;
}

std::size_t Expected(const std::string& bytes, std::size_t from) {
  for (std::size_t i = from; i < bytes.size(); ++i) {
    if (IsLineControl(static_cast<unsigned char>(bytes[i]))) return i;
  }
  return bytes.size();
}

TEST(ByteScanTest, FindsEachLineControlByteAtEveryPlace) {
  // Bytes next to the four in value, and bytes with the high bit set, must
  // never be taken for them.
  const std::string near =
      "\x01\x09\x0B\x0C\x0E\x19\x1B\x1F\x20\x80\x8A\x8D"
      "\x9A\xFF\x7F";
  for (const NamedFinder& finder : Finders()) {
    SCOPED_TRACE(finder.name);
    for (const char control : {'\0', '\n', '\r', '\x1A'}) {
      for (std::size_t length = 0; length <= 40; ++length) {
        std::string bytes(length, 'x');
        for (std::size_t i = 0; i < length; ++i) {
          bytes[i] = near[(i * 7 + length) % near.size()];
        }
        EXPECT_EQ(
            finder.find(bytes.data(), bytes.data() + length) - bytes.data(),
            static_cast<std::ptrdiff_t>(length))
            << "no control byte, length " << length;
        for (std::size_t at = 0; at < length; ++at) {
          std::string with = bytes;
          with[at] = control;
          if (at + 3 < length) with[at + 3] = control;  // only the first
          EXPECT_EQ(
              finder.find(with.data(), with.data() + length) - with.data(),
              static_cast<std::ptrdiff_t>(at))
              << "byte " << int(control) << " at " << at << " of " << length;
        }
      }
    }
  }
}

TEST(ByteScanTest, AgreesWithTheByteLoopOnRandomText) {
  test::Random random(11);
  const std::vector<NamedFinder> finders = Finders();
  for (int round = 0; round < 5000; ++round) {
    std::string bytes(random.Next() % 100, ' ');
    const int density = 1 + static_cast<int>(random.Next() % 60);
    for (char& c : bytes) {
      c = static_cast<int>(random.Next() % density) == 0
              ? "\0\n\r\x1A"[random.Next() % 4]
              : static_cast<char>(random.Next() % 256);
    }
    const std::size_t from = bytes.empty() ? 0 : random.Next() % bytes.size();
    const std::size_t expected = Expected(bytes, from);
    for (const NamedFinder& finder : finders) {
      ASSERT_EQ(
          static_cast<std::size_t>(
              finder.find(bytes.data() + from, bytes.data() + bytes.size()) -
              bytes.data()),
          expected)
          << finder.name << ", round " << round;
    }
  }
}

// The search for any byte below 20h, by every path the target has, against
// the byte loop: at every place of short texts, and on random text.
TEST(ByteScanTest, FindsTheFirstByteBelow20) {
  std::vector<NamedFinder> finders = {
      {"words", &FindByteBelow20Words},
      {"chosen", &FindByteBelow20},
  };
#if defined(__SSE2__)
  finders.push_back({"sse2", &FindByteBelow20Sse2});
#endif
  auto expected = [](const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (static_cast<unsigned char>(bytes[i]) < 0x20) return i;
    }
    return bytes.size();
  };
  std::vector<std::string> texts;
  // Every byte below 20h and the bytes next to them in value or with the
  // high bit set, at every place of texts of up to 40 bytes.
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string plain(length, '~');
    texts.push_back(plain);
    for (std::size_t at = 0; at < length; ++at) {
      for (const int code :
           {0x00, 0x02, 0x09, 0x1F, 0x20, 0x7F, 0x80, 0x9F, 0xA0, 0xFF}) {
        std::string with = plain;
        with[at] = static_cast<char>(code);
        texts.push_back(with);
      }
    }
  }
  test::Random random(17);
  for (int round = 0; round < 5000; ++round) {
    std::string bytes(random.Next() % 100, ' ');
    const int density = 1 + static_cast<int>(random.Next() % 200);
    for (char& c : bytes) {
      c = static_cast<int>(random.Next() % density) == 0
              ? static_cast<char>(random.Next() % 0x20)
              : static_cast<char>(0x20 + random.Next() % 0xE0);
    }
    texts.push_back(bytes);
  }
  for (const std::string& text : texts) {
    for (const NamedFinder& finder : finders) {
      ASSERT_EQ(static_cast<std::size_t>(
                    finder.find(text.data(), text.data() + text.size()) -
                    text.data()),
                expected(text))
          << finder.name << ", text of " << text.size() << " bytes";
    }
  }
}

TEST(ByteScanTest, BytesBelow20InAWord) {
  struct Case {
    std::string word;
    bool below;
  };
  const Case cases[] = {
      {"abcdefgh", false},
      {"       ~", false},
      {"\x80\xFF\x7F\x20"
       "abcd",
       false},
      {"abc\x1F"
       "efgh",
       true},
      {std::string("abcdefg\0", 8), true},
      {"\tbcdefgh", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasByteBelow20(c.word.data()), c.below) << c.word;
  }
}

// Passing LFs lands after the LF asked for, or at the end with the LFs
// still to pass, wherever they lie against the wide path's 64-byte steps.
TEST(ByteScanTest, PassesLineFeedsAsTheByteLoopDoes) {
  using Passer = const char* (*)(const char*, const char*, long&);
  std::vector<std::pair<const char*, Passer>> passers = {
      {"bytewise", &PassLineFeedsBytewise}, {"chosen", &PassLineFeeds}};
#if defined(__SSE2__)
  passers.push_back({"sse2", &PassLineFeedsSse2});
#endif
  test::Random random(17);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(random.Next() % 300, 'x');
    const int density = 1 + static_cast<int>(random.Next() % 80);
    for (char& c : bytes) {
      if (static_cast<int>(random.Next() % density) == 0)
        c = '\n';
      else if (random.Next() % 7 == 0)
        c = static_cast<char>(random.Next());
    }
    const long feeds = std::count(bytes.begin(), bytes.end(), '\n');
    for (long asked = 0; asked <= feeds + 1; ++asked) {
      // The byte loop: after the asked-th LF, or the end.
      std::size_t expected = 0;
      long left = asked;
      while (left > 0 && expected < bytes.size()) {
        if (bytes[expected++] == '\n') --left;
      }
      if (left > 0) expected = bytes.size();
      for (const auto& [name, pass] : passers) {
        long count = asked;
        const char* at = pass(bytes.data(), bytes.data() + bytes.size(), count);
        ASSERT_EQ(at - bytes.data(), static_cast<std::ptrdiff_t>(expected))
            << name << ", " << asked << " of " << feeds << " in "
            << bytes.size() << " bytes";
        ASSERT_EQ(count, left) << name;
      }
    }
  }
}

}  // namespace
}  // namespace kweld
