// The limit the benchmark holds a small run to: only the file work that a
// run on a small maxims file must do, with the same safety. It reads the
// maxims file, makes a new file beside the output (O_CREAT | O_EXCL), writes
// the first line of the maxims into it, writes it out to the disk
// (fdatasync), closes it, renames it over the output and flushes the
// directory; given a log, it opens it, locks it, reads it, appends an entry
// and flushes it.
// It prints one line.
//   bench_small_limit MAXIMS OUTPUT [LOG]

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  static char text[64 * 1024];
  const int maxims = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (maxims < 0) return 1;
  const ssize_t got = read(maxims, text, sizeof text);
  close(maxims);
  if (got < 0) return 1;
  const char* end = static_cast<const char*>(std::memchr(text, '\n', static_cast<size_t>(got)));
  const size_t line =
      end == nullptr ? static_cast<size_t>(got) : static_cast<size_t>(end - text + 1);

  const std::string output = argv[2];
  const std::string temporary = output + ".new";
  const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) return 1;
  const bool written = write(out, text, line) == static_cast<ssize_t>(line) && fdatasync(out) == 0;
  if (close(out) != 0 || !written || rename(temporary.c_str(), output.c_str()) != 0) return 1;
  const std::size_t slash = output.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : output.substr(0, slash + 1);
  const int names = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (names < 0 || fsync(names) != 0 || close(names) != 0) return 1;

  if (argc == 4) {
    const int log = open(argv[3], O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (log < 0 || flock(log, LOCK_EX) != 0) return 1;
    char entries[4096];
    if (read(log, entries, sizeof entries) < 0) return 1;
    // The entry is written under the log's second, short lock, the change.
    struct flock change {};
    change.l_type = F_WRLCK;
    change.l_whence = SEEK_SET;
    change.l_start = static_cast<off_t>(1) << 62;
    change.l_len = 1;
    if (fcntl(log, F_OFD_SETLKW, &change) != 0 || write(log, "1\r\n", 3) != 3) return 1;
    change.l_type = F_UNLCK;
    if (fcntl(log, F_OFD_SETLK, &change) != 0) return 1;
    if (fdatasync(log) != 0 || close(log) != 0) return 1;
  }
  std::fputs("ok\r\n", stdout);
  return 0;
}
