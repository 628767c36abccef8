// copy_floor [--safe] [--writeback-mib N] IN OUT [BLOCK_BYTES]: copies IN to
// OUT in blocks of 64 KiB (or BLOCK_BYTES), one read and one write system
// call per block, and makes OUT durable as kweld does before it is closed.
// It does the least work KWELD's block-by-block design can do on the same
// file, so KWELD's time is measured against it.
//
// --safe copies instead to a new file beside OUT, makes it durable, renames
// it over OUT and makes the folder durable: the least any rewrite can do
// that leaves OUT holding either its former bytes or the new ones at every
// instant. --writeback-mib N asks the system to start writing back every
// N MiB as they are written, without waiting.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

int Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "copy_floor: %s %s: %s\n", what, path.c_str(),
               std::strerror(errno));
  return 1;
}

// Flushed as kweld flushes: past the drive's cache where the host can.
bool Synced(int fd) {
#if HAVE_F_FULLFSYNC
  return fcntl(fd, F_FULLFSYNC) == 0 || fsync(fd) == 0;
#else
  return fsync(fd) == 0;
#endif
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int Usage() {
  std::fprintf(stderr,
               "usage: copy_floor [--safe] [--writeback-mib N] IN OUT "
               "[BLOCK_BYTES]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool safe = false;
  std::size_t writeback = 0;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    const std::string option = argv[first];
    if (option == "--safe") {
      safe = true;
    } else if (option == "--writeback-mib" && first + 1 < argc) {
      writeback = std::strtoul(argv[++first], nullptr, 10) * 1024 * 1024;
    } else {
      return Usage();
    }
  }
  if (argc - first != 2 && argc - first != 3) return Usage();
  const std::string in_path = argv[first];
  const std::string target = argv[first + 1];
  std::size_t block_size = kBlockSize;
  if (argc - first == 3) {
    char* end = nullptr;
    block_size = std::strtoul(argv[first + 2], &end, 10);
    if (end == argv[first + 2] || *end != '\0' || block_size == 0) {
      std::fprintf(stderr, "copy_floor: bad block size '%s'\n",
                   argv[first + 2]);
      return 2;
    }
  }
  const std::string out_path = safe ? target + ".floor-new" : target;
  const int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("cannot open", in_path);
  const int out =
      open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return Fail("cannot create", out_path);
  std::vector<char> buffer(block_size);
  char* const block = buffer.data();
  off_t written = 0;
  off_t started = 0;
  for (;;) {
    const ssize_t got = read(in, block, block_size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail("cannot read", in_path);
    }
    if (got == 0) break;
    ssize_t done = 0;
    while (done < got) {
      const ssize_t put = write(out, block + done, got - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return Fail("cannot write", out_path);
      }
      done += put;
    }
    written += got;
#if HAVE_SYNC_FILE_RANGE
    if (writeback != 0 &&
        static_cast<std::size_t>(written - started) >= writeback) {
      sync_file_range(out, started, written - started, SYNC_FILE_RANGE_WRITE);
      started = written;
    }
#else
    (void)started;
#endif
  }
  if (!Synced(out)) return Fail("cannot sync", out_path);
  if (close(out) != 0) return Fail("cannot close", out_path);
  close(in);
  if (safe) {
    if (rename(out_path.c_str(), target.c_str()) != 0) {
      return Fail("cannot rename over", target);
    }
    const std::string folder = FolderOf(target);
    const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder_fd < 0) return Fail("cannot open", folder);
    if (!Synced(folder_fd)) return Fail("cannot sync", folder);
    close(folder_fd);
  }
  return 0;
}
