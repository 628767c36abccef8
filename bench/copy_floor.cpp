// copy_floor IN OUT [BLOCK_BYTES]: copies IN to OUT in blocks of 64 KiB (or
// BLOCK_BYTES), one read and one write system call per block, and makes OUT
// durable as kweld does before it is closed. It does the least work KWELD's
// block-by-block design can do on the same file, so KWELD's time is measured
// against it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "copy_floor: %s %s: %s\n", what, path,
               std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: copy_floor IN OUT [BLOCK_BYTES]\n");
    return 2;
  }
  std::size_t block_size = kBlockSize;
  if (argc == 4) {
    char* end = nullptr;
    block_size = std::strtoul(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0' || block_size == 0) {
      std::fprintf(stderr, "copy_floor: bad block size '%s'\n", argv[3]);
      return 2;
    }
  }
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("cannot open", argv[1]);
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return Fail("cannot create", argv[2]);
  std::vector<char> buffer(block_size);
  char* const block = buffer.data();
  for (;;) {
    const ssize_t got = read(in, block, block_size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail("cannot read", argv[1]);
    }
    if (got == 0) break;
    ssize_t done = 0;
    while (done < got) {
      const ssize_t put = write(out, block + done, got - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return Fail("cannot write", argv[2]);
      }
      done += put;
    }
  }
  // Flushed as kweld flushes: past the drive's cache where the host can.
#if HAVE_F_FULLFSYNC
  const bool synced = fcntl(out, F_FULLFSYNC) == 0 || fsync(out) == 0;
#else
  const bool synced = fsync(out) == 0;
#endif
  if (!synced) return Fail("cannot sync", argv[2]);
  if (close(out) != 0) return Fail("cannot close", argv[2]);
  close(in);
  return 0;
}
