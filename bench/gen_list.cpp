// gen_list SIZE_BYTES OUT_FILE: writes a BBS file list of exactly SIZE_BYTES
// bytes, the same bytes on every machine (fixed seed, integer-only choices).
//
// The list is made of areas: a boxed header in code-page-437 line drawing,
// a rule line, then entry lines (12-column name, 9-column size in the forms
// seen in real lists, 12-column date column, a description), continuation
// lines that start with blanks, and empty lines between areas. Lines end in
// CR LF.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast, and fully specified, so the output never depends
// on a library's generator.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A whole number in [low, high].
  int Between(int low, int high) {
    return low + static_cast<int>(Next() %
                                  static_cast<std::uint64_t>(high - low + 1));
  }
  // True with a chance of percent in a hundred.
  bool Chance(int percent) { return Between(1, 100) <= percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Next() % items.size()];
  }

 private:
  std::uint64_t state_;
};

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
    Line(out, kDoubleTopLeft + std::string(inner, kDoubleHorizontal) +
                  kDoubleTopRight);
    Line(out, kDoubleVertical + PadRight(title, inner) + kDoubleVertical);
    Line(out, kDoubleBottomLeft + std::string(inner, kDoubleHorizontal) +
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

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_list SIZE_BYTES OUT_FILE\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long long size = std::strtoull(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "gen_list: bad size '%s'\n", argv[1]);
    return 2;
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  Random random(0x4B57454C44ull);
  ListMaker maker(random);
  std::string chunk;
  unsigned long long written = 0;
  while (written < size) {
    chunk.clear();
    maker.Area(chunk);
    const unsigned long long left = size - written;
    if (chunk.size() >= left) {
      // The last area is cut at the last whole line that fits; the bytes
      // still missing become a line of blanks, so the list ends in CR LF.
      std::size_t cut = 0;
      if (left >= 2) {
        const std::size_t found = chunk.rfind("\r\n", left - 2);
        if (found != std::string::npos) cut = found + 2;
      }
      chunk.resize(cut);
      const unsigned long long rest = left - cut;
      if (rest >= 2) {
        chunk.append(rest - 2, ' ');
        chunk += "\r\n";
      } else if (rest == 1) {
        chunk += ' ';
      }
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
      std::perror(argv[2]);
      return 1;
    }
    written += chunk.size();
  }
  if (std::fclose(file) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
