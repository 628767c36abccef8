#include "textio/byte_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "host/system_host.h"
#include "tests/support/temp_folder.h"

namespace kweld {
namespace {

// Reads count bytes from where reader stands.
std::string Take(ByteReader& reader, std::size_t count) {
  std::string bytes;
  while (bytes.size() < count) {
    const std::string_view ahead = reader.Ahead(CallSite::Here());
    if (ahead.empty()) break;
    const std::size_t taken = std::min(ahead.size(), count - bytes.size());
    bytes.append(ahead.substr(0, taken));
    reader.Skip(taken);
  }
  return bytes;
}

// Opens folder's file "list" for reading, as fd.
void OpenList(Host& host, const test::TempFolder& folder, HostHandle& fd) {
  HostHandle held = -1;
  ASSERT_EQ(host.OpenFolder(folder.path().string(), held), FileCondition::kOk);
  ASSERT_EQ(host.OpenRead(held, "list", fd), FileCondition::kOk);
  host.Close(held);
}

// Seeking forward and back, inside the block held and past it, at every
// block size: the bytes from there on are the file's, and the end is the
// file's end.
TEST(ByteReaderTest, SeekGoesOnFromAnyOffset) {
  test::TempFolder folder;
  std::string file;
  for (int i = 0; i < 300; ++i) file += static_cast<char>('A' + i % 26);
  folder.Write("list", file);
  SystemHost host;
  HostHandle fd = -1;
  ASSERT_NO_FATAL_FAILURE(OpenList(host, folder, fd));
  for (const std::size_t block :
       {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{4096}}) {
    SCOPED_TRACE(block);
    ByteReader reader(host, fd, folder.Path("list"), block);
    EXPECT_EQ(Take(reader, 10), file.substr(0, 10));
    for (const std::uint64_t offset : {12, 11, 200, 5, 5, 299, 300, 0}) {
      reader.Seek(offset);
      EXPECT_EQ(reader.offset(), offset);
      EXPECT_EQ(Take(reader, 20), file.substr(offset, 20)) << offset;
    }
    reader.Seek(280);
    EXPECT_EQ(Take(reader, 100), file.substr(280));
    EXPECT_TRUE(reader.Ahead(CallSite::Here()).empty());
  }
  host.Close(fd);
}

// Runs of bytes told to be NUL are given as NULs without a read, across
// blocks, and the file's own bytes come back after them; a file of x shows
// which are read.
TEST(ByteReaderTest, KnownNulsAreNotRead) {
  test::TempFolder folder;
  const std::string file(200, 'x');
  folder.Write("list", file);
  SystemHost host;
  HostHandle fd = -1;
  ASSERT_NO_FATAL_FAILURE(OpenList(host, folder, fd));
  for (const std::size_t block :
       {std::size_t{1}, std::size_t{16}, std::size_t{4096}}) {
    SCOPED_TRACE(block);
    ByteReader reader(host, fd, folder.Path("list"), block);
    reader.KnowNuls(20, 60);
    reader.KnowNuls(100, 110);
    EXPECT_EQ(Take(reader, 20), std::string(20, 'x'));
    reader.Seek(20);
    EXPECT_EQ(Take(reader, 50), std::string(40, '\0') + std::string(10, 'x'));
    reader.Seek(95);
    EXPECT_EQ(Take(reader, 30), std::string(5, 'x') + std::string(10, '\0') +
                                    std::string(15, 'x'));
    reader.Seek(30);
    EXPECT_EQ(Take(reader, 40), std::string(30, '\0') + std::string(10, 'x'));
  }
  host.Close(fd);
}

}  // namespace
}  // namespace kweld
