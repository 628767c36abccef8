#include "convert/list_diff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "host/system_host.h"
#include "tests/support/random.h"
#include "tests/support/strict_patch.h"
#include "tests/support/temp_folder.h"

namespace kweld {
namespace {

// The file name in folder open for reading through host, closed when the
// object goes.
struct OpenedFile {
  OpenedFile(Host& host, const std::filesystem::path& folder,
             const std::string& name)
      : host(host) {
    HostHandle held = -1;
    if (host.OpenFolder(folder.string(), held) != FileCondition::kOk) return;
    host.OpenRead(held, name, fd);
    host.Close(held);
  }
  ~OpenedFile() {
    if (fd >= 0) host.Close(fd);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  Host& host;
  HostHandle fd = -1;
};

using test::ApplyStrictly;
using test::TempFolder;

class TextOutput final : public DiffOutput {
 public:
  void Add(std::string_view bytes) override { text += bytes; }
  std::string text;
};

// A stretch of a list as the dry run feeds it: the list's bytes and the
// bytes written for them.
struct Stretch {
  std::string list;
  std::string written;
};

// The last kept bytes of list before the point the diff is given, as a line
// reader holds them, handed out in two views that part in the middle.
class TailWindow final : public ListWindow {
 public:
  TailWindow(const std::string& list, std::size_t kept)
      : list_(list), kept_(kept) {}
  bool Holds(std::uint64_t from, std::uint64_t to, std::string_view& first,
             std::string_view& second) const override {
    if (to > given || from + kept_ < given || from > to) return false;
    const std::string_view bytes =
        std::string_view(list_).substr(from, to - from);
    first = bytes.substr(0, bytes.size() / 2);
    second = bytes.substr(first.size());
    if (first.empty()) std::swap(first, second);
    return true;
  }
  std::uint64_t given = 0;  // the list's bytes given to the diff

 private:
  const std::string& list_;
  std::size_t kept_;
};

long Lfs(const std::string& bytes) {
  return static_cast<long>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// Whether the dry run may hand stretch to the diff as a held line: a change
// to one written line ended by LF or CR LF, the list's side one line or part
// of one.
bool HoldsAsLine(const Stretch& stretch) {
  const std::string& written = stretch.written;
  const std::size_t lf = written.find('\n');
  return stretch.list != written && lf == written.size() - 1 &&
         Lfs(stretch.list) <= 1 &&
         (stretch.list.empty() || stretch.list.back() == '\n' ||
          Lfs(stretch.list) == 0);
}

// The diff of the stretches, the list's side held up to list_held_limit
// bytes, or with window_kept taken from a window of that many bytes, and
// read back from a real file past it; with held_lines, the stretches that
// may go as held lines go so.
std::string DiffOf(const std::vector<Stretch>& stretches,
                   std::size_t held_limit = ListDiff::kHeldLimit,
                   std::size_t list_held_limit = ListDiff::kListHeldLimit,
                   std::optional<std::size_t> window_kept = std::nullopt,
                   bool held_lines = false) {
  TempFolder folder;
  std::string list;
  for (const Stretch& stretch : stretches) list += stretch.list;
  folder.Write("list", list);
  SystemHost host;
  const OpenedFile file(host, folder.path(), "list");
  ByteReader reader(host, file.fd, folder.Path("list"));
  TextOutput out;
  TailWindow window(list, window_kept.value_or(0));
  ListDiff diff(reader, out, "a.lst", held_limit, list_held_limit);
  if (window_kept) diff.TakeListFrom(&window);
  for (const Stretch& s : stretches) {
    window.given += s.list.size();
    diff.AddListBytes(s.list);
    const bool ends_with_lf = !s.list.empty() && s.list.back() == '\n';
    if (held_lines && HoldsAsLine(s)) {
      const std::size_t end_size = s.written.ends_with("\r\n") ? 2 : 1;
      const std::string_view line(s.written.data(),
                                  s.written.size() - end_size);
      const std::string_view end =
          std::string_view(s.written).substr(line.size());
      std::memcpy(diff.HoldLine(line.size(), end), line.data(), line.size());
      diff.AddHeldLine(Lfs(s.list), ends_with_lf, s.written.size());
      continue;
    }
    diff.Add(Lfs(s.list), ends_with_lf, s.list == s.written, s.written);
  }
  diff.Finish();
  return out.text;
}

std::vector<Stretch> Lines(int count) {
  std::vector<Stretch> stretches;
  for (int n = 1; n <= count; ++n) {
    const std::string line = "  line " + std::to_string(n) + "\r\n";
    stretches.push_back({line, line});
  }
  return stretches;
}

void Change(std::vector<Stretch>& stretches, int line) {
  stretches[line - 1].written = "  LINE " + std::to_string(line) + "\r\n";
}

TEST(ListDiffTest, SixAlikeLinesJoinTwoChangesSevenPartThem) {
  std::vector<Stretch> joined = Lines(20);
  Change(joined, 5);
  Change(joined, 12);
  std::vector<Stretch> parted = Lines(20);
  Change(parted, 5);
  Change(parted, 13);

  EXPECT_EQ(DiffOf(joined),
            "--- a.lst\n+++ a.lst\n"
            "@@ -2,14 +2,14 @@\n"
            "   line 2\r\n   line 3\r\n   line 4\r\n"
            "-  line 5\r\n+  LINE 5\r\n"
            "   line 6\r\n   line 7\r\n   line 8\r\n"
            "   line 9\r\n   line 10\r\n   line 11\r\n"
            "-  line 12\r\n+  LINE 12\r\n"
            "   line 13\r\n   line 14\r\n   line 15\r\n");
  EXPECT_EQ(DiffOf(parted),
            "--- a.lst\n+++ a.lst\n"
            "@@ -2,7 +2,7 @@\n"
            "   line 2\r\n   line 3\r\n   line 4\r\n"
            "-  line 5\r\n+  LINE 5\r\n"
            "   line 6\r\n   line 7\r\n   line 8\r\n"
            "@@ -10,7 +10,7 @@\n"
            "   line 10\r\n   line 11\r\n   line 12\r\n"
            "-  line 13\r\n+  LINE 13\r\n"
            "   line 14\r\n   line 15\r\n   line 16\r\n");
}

// Stretches that make one list line (lone CRs ended them) change as a whole,
// one that is the same stands as context between changes, and the bytes
// dropped after an end mark go with the line they end.
TEST(ListDiffTest, ShowsWholeLinesOfTheList) {
  const std::vector<Stretch> stretches = {
      {"  a\r", "  a\r\n"},   {"  b\r", "  b\r\n"}, {"  c\r\n", "  c\r\n"},
      {"  d\r\n", "  d\r\n"}, {"  e", "  e\r\n"},   {"\x1A tail", ""}};

  EXPECT_EQ(DiffOf(stretches),
            "--- a.lst\n+++ a.lst\n"
            "@@ -1,3 +1,5 @@\n"
            "-  a\r  b\r  c\r\n"
            "+  a\r\n+  b\r\n+  c\r\n"
            "   d\r\n"
            "-  e\x1A tail\n\\ No newline at end of file\n"
            "+  e\r\n");
  EXPECT_EQ(DiffOf(Lines(5)), "");
}

// Where a run would fail, the diff ends in a hunk header without lines: the
// changes before it are shown, but the diff no longer applies.
TEST(ListDiffTest, FailureEndsTheDiffUnappliable) {
  std::vector<Stretch> stretches = Lines(10);
  Change(stretches, 2);
  TempFolder folder;
  std::string list;
  for (const Stretch& stretch : stretches) list += stretch.list;
  folder.Write("list", list);
  SystemHost host;
  const OpenedFile file(host, folder.path(), "list");
  ByteReader reader(host, file.fd, folder.Path("list"));
  TextOutput out;
  ListDiff diff(reader, out, "a.lst");
  for (int i = 0; i < 4; ++i) {
    const Stretch& s = stretches[i];
    diff.AddListBytes(s.list);
    diff.Add(Lfs(s.list), true, s.list == s.written, s.written);
  }
  diff.Fail("Overflow");

  EXPECT_EQ(out.text,
            "--- a.lst\n+++ a.lst\n"
            "@@ -1,4 +1,4 @@\n"
            "   line 1\r\n-  line 2\r\n+  LINE 2\r\n   line 3\r\n   line 4\r\n"
            "@@ -5 +5 @@ a run would fail here: Overflow\n");
  EXPECT_EQ(ApplyStrictly(list, out.text, "a.lst"), std::nullopt);
}

// Random lists of every kind of stretch, diffed with holds from one that cuts
// after every change to one that never cuts: the diff applies by the letter,
// and is the same whether the list's side is held, taken from what the
// reader still holds, or read again, and whether changed lines come written
// or as held lines.
TEST(ListDiffTest, RandomListsApplyExactly) {
  test::Random random(20261222);
  auto pick = [&](int n) { return random.Between(0, n - 1); };
  for (int round = 0; round < 300; ++round) {
    std::vector<Stretch> stretches;
    const int count = 1 + pick(60);
    for (int n = 0; n < count; ++n) {
      // Lines of every length around the words LFs are looked for in, and
      // now and then one about as long as the longest the diff copies into
      // its text, or longer.
      const std::size_t length = pick(60) == 0 ? 20000
                                 : pick(60) == 0
                                     ? ListDiff::kLongLine - 9 + pick(6)
                                 : pick(3) == 0 ? pick(90)
                                                : 0;
      const std::string text =
          "  " + std::to_string(pick(1000)) + std::string(length, 'w');
      switch (pick(8)) {
        case 0:
        case 1:
        case 2:
          stretches.push_back({text + "\r\n", text + "\r\n"});
          break;
        case 3:
          stretches.push_back({text + "\r\n", text + "x\r\n"});
          break;
        case 4:
          stretches.push_back({text + "\r", text + "\r\n"});
          break;
        case 5: {
          // Lone LFs inside a line, at times more than a hunk's lead of
          // context is found back by.
          std::string inner;
          for (int lfs = 1 + (pick(4) == 0 ? pick(12) : 0); lfs > 0; --lfs) {
            inner += text + "\n";
          }
          stretches.push_back({inner + text + "\r\n",
                               inner + text + (pick(2) ? "" : "y") + "\r\n"});
          break;
        }
        case 6:
          stretches.push_back(
              {text + std::string(1, '\0') + "\r\n", text + "\r\n"});
          break;
        default:
          stretches.push_back({"\r\n", "\r\n"});
          break;
      }
    }
    if (pick(3) == 0) stretches.push_back({"  end", "  end\r\n"});
    if (pick(3) == 0) stretches.push_back({"\x1A\r\nrest", ""});
    std::string old_text;
    std::string new_text;
    for (const Stretch& s : stretches) {
      old_text += s.list;
      new_text += s.written;
    }
    for (const std::size_t held :
         {std::size_t{1}, std::size_t{24}, ListDiff::kHeldLimit}) {
      const std::string diff = DiffOf(stretches, held);
      EXPECT_EQ(ApplyStrictly(old_text, diff, "a.lst"), new_text)
          << "round " << round << ", hold " << held << "\n"
          << diff;
      for (const std::size_t list_held : {std::size_t{0}, std::size_t{40}}) {
        EXPECT_EQ(DiffOf(stretches, held, list_held), diff)
            << "round " << round << ", hold " << held << ", list held "
            << list_held;
      }
      for (const std::size_t kept :
           {std::size_t{0}, std::size_t{60}, ListDiff::kListHeldLimit,
            std::size_t{1} << 30}) {
        EXPECT_EQ(DiffOf(stretches, held, ListDiff::kListHeldLimit, kept), diff)
            << "round " << round << ", hold " << held << ", window " << kept;
      }
      EXPECT_EQ(DiffOf(stretches, held, ListDiff::kListHeldLimit,
                       std::size_t{1} << 30, true),
                diff)
          << "round " << round << ", hold " << held << ", held lines";
    }
  }
}

// A line reader's window gives the list's own bytes from where it is asked
// to where it is asked, as long as they are still in the reader's buffer or
// the block kept before it, and nothing past what the reader has handed out.
TEST(ReaderWindowTest, HoldsTheReadersLastBytesCutWhereAsked) {
  std::string list;
  for (int n = 1; n <= 40; ++n) list += "  line " + std::to_string(n) + "\r\n";
  TempFolder folder;
  folder.Write("list", list);
  SystemHost host;
  HostHandle held = -1;
  HostHandle fd = -1;
  ASSERT_EQ(host.OpenFolder(folder.path().string(), held), FileCondition::kOk);
  ASSERT_EQ(host.OpenRead(held, "list", fd), FileCondition::kOk);
  host.Close(held);
  constexpr std::size_t kBlock = 16;
  TextReader reader(host, fd, kBlock, folder.Path("list"));
  reader.KeepBlockBefore();
  const ReaderWindow window(reader);
  while (!reader.AtEnd(CallSite::Here())) {
    TextView line;
    reader.ReadLine(line, CallSite::Here());
    const std::uint64_t at = reader.offset();
    std::string_view first;
    std::string_view second;
    EXPECT_FALSE(window.Holds(at, at + 1, first, second)) << at;
    for (const std::uint64_t back : {0, 1, 5, 16, 20, 40, 80}) {
      for (const std::uint64_t cut : {0, 3, 18}) {
        if (back > at || cut > back) continue;
        const std::uint64_t from = at - back;
        const std::uint64_t to = at - cut;
        const bool holds = window.Holds(from, to, first, second);
        // The block kept before the buffer is a whole one.
        if (back <= kBlock) {
          EXPECT_TRUE(holds) << from << " to " << to;
        }
        if (!holds) continue;
        EXPECT_EQ(std::string(first) + std::string(second),
                  list.substr(from, to - from))
            << from << " to " << to;
        EXPECT_TRUE(!first.empty() || second.empty()) << from << " to " << to;
      }
    }
  }
}

}  // namespace
}  // namespace kweld
