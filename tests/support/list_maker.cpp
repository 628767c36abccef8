#include "tests/support/list_maker.h"

#include <cstdio>
#include <vector>

#include "tests/support/random.h"

namespace kweld::test {

namespace {

const std::vector<std::string> kWords = {
    "utility", "archive", "the",     "for",       "and",      "with",
    "BBS",     "door",    "game",    "version",   "fast",     "new",
    "update",  "ANSI",    "editor",  "terminal",  "modem",    "offline",
    "reader",  "mail",    "QWK",     "packer",    "disk",     "cache",
    "menu",    "shell",   "DOS",     "graphics",  "viewer",   "GIF",
    "sound",   "driver",  "card",    "printer",   "font",     "tools",
    "of",      "a",       "to",      "all",       "your",     "files",
    "list",    "sysop",   "node",    "FidoNet",   "echo",     "areas",
    "virus",   "scanner", "backup",  "restore",   "tape",     "memory",
    "manager", "screen",  "saver",   "clock",     "calendar", "database",
    "spread",  "sheet",   "word",    "processor", "C",        "Pascal",
    "source",  "code",    "library", "compiler",  "tutorial", "docs",
    "(ASV)",   "[1/3]",   "v2.04g",  "shareware", "freeware", "registered",
};

const std::vector<std::string> kExtensions = {"ZIP", "ARJ", "LZH", "EXE",
                                              "TXT", "GIF", "ARC", "PAK",
                                              "ZOO", "COM", "DOC", "QWK"};

const std::vector<std::string> kAreaNames = {
    "Utilities",       "Communications", "Games",      "Graphics",
    "Programming",     "Sysop tools",    "Text files", "Sound and music",
    "Offline readers", "Business",       "Education",  "Virus scanners"};

// Code-page-437 line-drawing bytes.
constexpr char kDoubleTopLeft = '\xC9';
constexpr char kDoubleHorizontal = '\xCD';
constexpr char kDoubleTopRight = '\xBB';
constexpr char kDoubleVertical = '\xBA';
constexpr char kDoubleBottomLeft = '\xC8';
constexpr char kDoubleBottomRight = '\xBC';
constexpr char kSingleHorizontal = '\xC4';
constexpr char kSingleVertical = '\xB3';

std::string PadRight(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string PadLeft(const std::string& s, std::size_t width) {
  if (s.size() >= width) return s;
  return std::string(width - s.size(), ' ') + s;
}

// Digits of value grouped by three with separator between the groups.
std::string Grouped(std::uint32_t value, char separator) {
  std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

class ListMaker {
 public:
  explicit ListMaker(Random& random) : random_(random) {}

  // The lines of one area: header box, rule, entries with their
  // continuation lines, a closing empty line.
  void Area(std::string& out) {
    const std::string& area_name = random_.Pick(kAreaNames);
    const std::string title =
        "  Area " + std::to_string(++area_) + ": " + area_name;
    const int inner = 76;
    BoxLine(out, kDoubleTopLeft, std::string(inner, kDoubleHorizontal),
            kDoubleTopRight);
    BoxLine(out, kDoubleVertical, PadRight(title, inner), kDoubleVertical);
    BoxLine(out, kDoubleBottomLeft, std::string(inner, kDoubleHorizontal),
            kDoubleBottomRight);
    Line(out, std::string(78, kSingleHorizontal));
    const int entries = random_.Between(20, 80);
    for (int i = 0; i < entries; ++i) {
      Entry(out);
      if (random_.Chance(15)) Continuation(out);
      if (random_.Chance(2)) Line(out, "");
    }
    Line(out, "");
  }

 private:
  void Line(std::string& out, const std::string& text) {
    out += text;
    out += "\r\n";
  }

  void BoxLine(std::string& out, char left, const std::string& inside,
               char right) {
    out += left;
    out += inside;
    out += right;
    out += "\r\n";
  }

  std::string Name() {
    static const char kFirst[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const char kRest[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    std::string base(1, kFirst[random_.Between(0, 35)]);
    const int length = random_.Between(3, 8);
    for (int i = 1; i < length; ++i) base += kRest[random_.Between(0, 37)];
    return PadRight(base + "." + random_.Pick(kExtensions), 12);
  }

  // A file size between 100 bytes and about 10 MB, spread evenly over the
  // number of digits as real file sizes are.
  std::uint32_t SizeValue() {
    static const std::uint32_t kLow[] = {100, 1000, 10000, 100000, 1000000};
    const int digits = random_.Between(0, 4);
    const std::uint32_t low = kLow[digits];
    return low + static_cast<std::uint32_t>(random_.Next() % (9 * low));
  }

  // "1.5M", "340K", or the digits of a size below 1000.
  static std::string Abbreviated(std::uint32_t value) {
    if (value >= 1000000) {
      return std::to_string(value / 1000000) + "." +
             std::to_string(value / 100000 % 10) + "M";
    }
    if (value >= 1000) return std::to_string(value / 1000) + "K";
    return std::to_string(value);
  }

  // The 9-column size field in one of the forms real lists use.
  std::string SizeColumn() {
    const std::uint32_t value = SizeValue();
    const int form = random_.Between(1, 100);
    if (form <= 40) return PadLeft(std::to_string(value), 9);
    if (form <= 65) return PadLeft(Grouped(value, ','), 9);
    if (form <= 75) return PadRight(std::to_string(value), 9);
    if (form <= 82) return PadLeft(Grouped(value, ' '), 9);
    if (form <= 90) return PadLeft(Abbreviated(value), 9);
    return std::string(9, ' ');
  }

  std::string MiddleColumn() {
    // Each draw in a statement of its own: the order in which arguments are
    // evaluated is the compiler's, and the bytes must not depend on it.
    const int month = random_.Between(1, 12);
    const int day = random_.Between(1, 28);
    const int year = random_.Between(80, 99);
    char date[16];
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", month, day, year);
    std::string middle = date;
    if (random_.Chance(20)) {
      middle += " [" + std::to_string(random_.Between(0, 9)) + "]";
    }
    return PadRight(middle, 12);
  }

  // Words up to a length: most 30 to 45 characters, some short, some long
  // enough to need a break mark, now and then one that already holds one.
  std::string Description() {
    const int pick = random_.Between(1, 100);
    int length;
    if (pick <= 10) {
      length = random_.Between(5, 29);
    } else if (pick <= 85) {
      length = random_.Between(30, 45);
    } else {
      length = random_.Between(46, 110);
    }
    std::string text;
    while (static_cast<int>(text.size()) < length) {
      if (!text.empty()) text += ' ';
      text += random_.Pick(kWords);
    }
    text.resize(length);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (length > 43 && random_.Chance(5)) text[text.size() / 2] = '\x02';
    return text;
  }

  void Entry(std::string& out) {
    std::string line = Name();
    line += SizeColumn();
    line += MiddleColumn();
    line += Description();
    Line(out, line);
  }

  void Continuation(std::string& out) {
    const int indent = random_.Chance(50) ? 33 : 31;
    std::string text(indent, ' ');
    if (indent == 31) text += std::string(1, kSingleVertical) + " ";
    Line(out, text + Description());
  }

  Random& random_;
  int area_ = 0;
};

}  // namespace

void MakeList(std::uint64_t size, std::uint64_t seed,
              const std::function<bool(std::string_view)>& sink) {
  Random random(seed);
  ListMaker maker(random);
  std::string chunk;
  std::uint64_t written = 0;
  while (written < size) {
    chunk.clear();
    maker.Area(chunk);
    const std::uint64_t left = size - written;
    if (chunk.size() >= left) {
      // The last area is cut at the last whole line that fits; the bytes
      // still missing become a line of blanks, so the list ends in CR LF.
      std::size_t cut = 0;
      if (left >= 2) {
        const std::size_t found = chunk.rfind("\r\n", left - 2);
        if (found != std::string::npos) cut = found + 2;
      }
      chunk.resize(cut);
      const std::uint64_t rest = left - cut;
      if (rest >= 2) {
        chunk.append(rest - 2, ' ');
        chunk += "\r\n";
      } else if (rest == 1) {
        chunk += ' ';
      }
    }
    if (!sink(chunk)) return;
    written += chunk.size();
  }
}

std::string MakeList(std::uint64_t size, std::uint64_t seed) {
  std::string list;
  list.reserve(size);
  MakeList(size, seed, [&list](std::string_view piece) {
    list += piece;
    return true;
  });
  return list;
}

}  // namespace kweld::test
