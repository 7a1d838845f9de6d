#ifndef TEVRA_SYSTEM_FILE_H_
#define TEVRA_SYSTEM_FILE_H_

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "system/cause.h"
#include "system/file_identity.h"
#include "system/native_path.h"
#include "system/system_error.h"

namespace tevra {

/// How an attempt to open a file ended.
enum class OpenStatus { kOpened, kMissing, kUnreadable };

/// True when path, a name from the settings, can name a file as it stands:
/// it is not empty and holds no control character (below 32). A NUL the
/// system would take for the name's end, and so open another file; a CR,
/// an LF or a tab no DOS name holds, and a half-converted tevra.cfg (LF line
/// ends) leaves them in its names, which would otherwise make files named
/// with line ends.
bool IsUsablePath(const std::string& path);

/// True when path, one that the system gave, can be handed back to it: it
/// is not empty and holds no NUL.
bool IsUsableNativePath(const NativePath& path);

/// The directory part of a path with slashes: up to its last slash ("/"
/// for a name just under the root), "." when it has none.
std::string DirectoryPart(const std::string& path);

/// An open file, closed when the object ends or by Close.
class File {
 public:
  File() = default;
  explicit File(std::FILE* file) : file_(file) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
  File& operator=(File&& other) noexcept;
  ~File() { Close(); }

  /// The stream, or null when no file is open.
  std::FILE* get() const { return file_; }

  /// Closes the file, if one is open; returns false when closing failed (a
  /// buffered write that could not be done), true otherwise.
  bool Close();

 private:
  std::FILE* file_ = nullptr;
};

/// What opening a file told of it.
struct FileFacts {
  std::uint64_t size = std::numeric_limits<std::uint64_t>::max();  // its bytes when opened
  FileIdentity identity;
  bool created = false;  // OpenForUpdate may have made the file
  // Why opening failed, as the system said; code 0 for a name that names no
  // file (see IsUsablePath) or a file that is not a regular one.
  SystemError error;
};

/// The cause for standard error of a file name that status and facts say
/// could not be opened: what the system said, or that the name is empty,
/// holds a control character, or names no regular file.
Cause OpenFailure(const std::string& name, OpenStatus status, const FileFacts& facts);

/// Opens the regular file at path (after following links) for reading into
/// *file, unbuffered (readers bring their own blocks), and fills *facts,
/// when given (on failure its error). An empty path, one with a control character (see
/// IsUsablePath) and one that does not exist are kMissing; a directory, a
/// device, a FIFO or a socket, and a file that can't be opened, are
/// kUnreadable, and *file is then closed. Opening never waits, whatever the
/// name names.
OpenStatus OpenForReading(const std::string& path, File* file, FileFacts* facts = nullptr);

/// Like OpenForReading, for a path that the system gave (on Windows in wide
/// characters, so it may hold any character), not one from the settings.
OpenStatus OpenNativeForReading(const NativePath& path, File* file, FileFacts* facts = nullptr);

/// Opens the regular file at path for reading and writing into *file,
/// unbuffered, creating it empty when it does not exist (never truncating
/// one; facts->created tells when it may have: the file is empty). A
/// file that exists but may not be written is opened for reading only, and
/// *writable says which. A file that can't be made where its directory
/// exists (a read-only one or file system, no room, no inode) is
/// kUnreadable with the reason it can't be made; a missing directory is
/// kMissing. Fails like OpenForReading otherwise. Writes go through
/// AppendToFile.
OpenStatus OpenForUpdate(const std::string& path, File* file, bool* writable,
                         FileFacts* facts = nullptr);

/// Fills *facts with what the system tells of the file that path names,
/// after following links; false when it names none or can't be asked.
bool FactsOfPath(const std::string& path, FileFacts* facts);

/// The identity of the file that path names, after following links;
/// nothing when it names none (or holds a control character).
std::optional<FileIdentity> IdentityOf(const std::string& path);

/// Puts the open file's position at offset bytes from its start; returns
/// false when that fails.
bool SeekFile(std::FILE* file, std::uint64_t offset);

/// Reads size bytes at offset of the open, unbuffered file into bytes (see
/// ReadFully); false when fewer could be read. Where the file's position
/// is left is not said.
bool ReadAt(std::FILE* file, std::uint64_t offset, char* bytes, std::size_t size);

/// What a read of a file gave: how many bytes (0 at its end), or the
/// system's error (a failing disk, a network file system gone).
struct ReadResult {
  std::size_t bytes = 0;
  std::optional<SystemError> error;
};

/// Reads at most size bytes at offset of the open file into bytes, making
/// a read that the system interrupted again; a failed read gives its error.
/// Where the file's position is left is not said.
ReadResult ReadFileAt(std::FILE* file, std::uint64_t offset, char* bytes, std::size_t size);

/// Reads size bytes at offset of the open file into bytes as ReadFileAt
/// does, reading on after a read that gave fewer until all are read, the
/// file ends (bytes then tells how many it held) or a read fails.
ReadResult ReadFully(std::FILE* file, std::uint64_t offset, char* bytes, std::size_t size);

/// Writes size bytes at offset of the open, unbuffered file; false when not
/// all of them were written (a full disk, a file-size limit). Where the
/// file's position is left is not said.
bool WriteAt(std::FILE* file, std::uint64_t offset, const char* bytes, std::size_t size);

/// What AppendToFile wrote.
struct Appended {
  std::size_t written = 0;           // how many of the bytes
  std::uint64_t end = 0;             // where they end in the file, when some were written
  std::optional<SystemError> error;  // why the rest was not, when the system said
};

/// Writes size bytes at the end of a file opened by OpenForUpdate as it is
/// at that moment, whatever others wrote to it meanwhile (O_APPEND; on
/// Windows a write at the end-of-file offset), so that writers never write
/// over each other. Fewer are written when the disk fills, a file-size limit
/// is reached or a write fails.
Appended AppendToFile(std::FILE* file, const char* bytes, std::size_t size);

/// Cuts a file opened by OpenForUpdate to length bytes, then appends size
/// bytes as AppendToFile does; the signals that end the program wait from
/// the cut until the bytes are written (on POSIX), so that the file never
/// stays cut without them. Nothing is written when the cut fails.
Appended CutAndAppend(std::FILE* file, std::uint64_t length, const char* bytes, std::size_t size);

/// Writes size spaces over the bytes at offset of a file opened by
/// OpenForUpdate, in place (a part of an entry that must not be read as a
/// number); false when that fails.
bool BlankAt(std::FILE* file, std::uint64_t offset, std::size_t size);

/// Fills *facts with the open file's size and identity; false when the
/// system can't tell.
bool FactsOfFile(std::FILE* file, FileFacts* facts);

/// The largest size a file may grow to for this process (the file-size
/// limit, ulimit -f, or the one a test injected), or nothing when there is
/// no limit.
std::optional<std::uint64_t> FileSizeLimit();

/// Writes the open file's data, and its size, out to the disk (fdatasync,
/// FlushFileBuffers); false when that fails.
bool FlushFileData(std::FILE* file);

/// How a flush of a directory ended.
enum class DirectoryFlush { kFlushed, kFailed, kUnopened };

/// Writes the names of the directory that holds the file path names (after
/// following links; the text up to its last separator, or the current
/// directory, when it names none) out to the disk, so that a file just made
/// there keeps its name after a power cut: kFailed when the flush failed,
/// kUnopened when the directory can't be opened to be flushed (it may be
/// searched, not read). On Windows the file system keeps a new name with
/// the file's own flush, and nothing is done.
DirectoryFlush FlushDirectoryOf(const std::string& path);

/// Writes out to the disk everything of the file system that holds the
/// open file, its directories' names included (syncfs; on Windows the
/// file's own flush, which keeps its name); false when that fails.
bool FlushFileSystemOf(std::FILE* file);

/// Cuts the open file to size bytes; returns false when that fails.
bool TruncateFile(std::FILE* file, std::uint64_t size);

}  // namespace tevra

#endif  // TEVRA_SYSTEM_FILE_H_
