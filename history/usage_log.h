#ifndef TEVRA_HISTORY_USAGE_LOG_H_
#define TEVRA_HISTORY_USAGE_LOG_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/used_index_list.h"
#include "maxims/maxim_index.h"
#include "system/file.h"
#include "system/file_identity.h"
#include "system/file_lock.h"

namespace tevra {

/// Returns the value of a log entry: "+" or "-" and decimal digits, or "$" and
/// hexadecimal digits, fitting in 32 bits; nothing for any other text.
std::optional<MaximIndex> ParseLogEntry(std::string_view entry);

/// The log's last bytes that may hold an end mark where appending starts.
constexpr std::size_t kEndMarkWindow = 128;

/// The longest a run waits for the others to be done with the usage log.
constexpr std::chrono::seconds kUsageLogWait{10};

/// The usage log of one run, kept open and locked from its reading to its
/// update, so that runs started together take turns and each sees the
/// entries of those before it.
class UsageLog {
 public:
  UsageLog() = default;
  UsageLog(const UsageLog&) = delete;
  UsageLog& operator=(const UsageLog&) = delete;
  ~UsageLog() = default;

  /// Opens the regular file at path for reading and, where allowed, writing,
  /// creating it empty when it does not exist, and locks it, waiting at
  /// most wait for other runs (then going on without the lock, as for a
  /// file that can't be locked). A file that no longer has the name once
  /// locked (an editor saved a new one meanwhile) is let go, and the one
  /// the name gives now is opened and locked instead. Returns false,
  /// leaving the file alone, when it can't be opened or created, or when it
  /// is one of the files in keep_apart.
  bool Open(const std::string& path, const std::vector<FileIdentity>& keep_apart,
            std::chrono::milliseconds wait = kUsageLogWait);

  /// The open log, or null.
  std::FILE* file() const { return file_.get(); }

  /// Its size when it was opened and locked.
  std::uint64_t size() const { return size_; }

  /// True when the log is open and may be written.
  bool writable() const { return file_.get() != nullptr && writable_; }

  /// True when the log is open and this run holds its lock.
  bool locked() const { return file_.get() != nullptr && locked_; }

  /// The identity of the open log, or nothing when none is open.
  std::optional<FileIdentity> identity() const {
    return file_.get() == nullptr ? std::nullopt : std::optional<FileIdentity>(identity_);
  }

  /// Adds the entry k, or restarts the log with it; see AppendUsageLog.
  bool Append(MaximIndex k, bool restart);

 private:
  // Opens and locks the file that the log's name gives now; see Open.
  bool OpenByName(std::chrono::milliseconds wait);
  // Write the entry into the open log, with and without its lock.
  bool WriteLocked(MaximIndex k, bool restart);
  bool WriteUnlocked(MaximIndex k);

  std::string path_;
  std::vector<FileIdentity> keep_apart_;
  std::chrono::milliseconds wait_{0};
  File file_;
  FileLock lock_;  // given up before the file is closed
  bool writable_ = false;
  bool locked_ = false;
  FileIdentity identity_;
  std::uint64_t size_ = 0;  // its size once locked (or opened, without the lock)
};

/// Opens the usage log at path into *log (see UsageLog::Open) and reads it
/// into *UsedIndices (finished, ready to be asked) and its number of valid
/// entries into *UsedCount. A log that can't be opened reads as empty.
void LoadUsageLog(const std::string& path, const std::vector<FileIdentity>& keep_apart,
                  UsageLog* log, UsedIndexList* UsedIndices, std::int32_t* UsedCount);

/// Where an append to a log writes, worked out from the log's last bytes.
struct AppendPlan {
  std::uint64_t offset = 0;     // where writing starts; the rest is dropped
  bool line_end_first = false;  // the entry before would run into the new one
};

/// Plans an append to a log of size bytes whose last bytes are tail (at most
/// 129 of them): writing starts at the first character 26 among the last 128
/// bytes, or at the end; a CR LF goes first when the character before that
/// point is above 32.
AppendPlan PlanAppend(std::string_view tail, std::uint64_t size);

/// Adds k and CR LF to the end of the open usage log. Under the lock it goes
/// where PlanAppend says of the log's end as it is now (the log may have
/// grown, been cut or been replaced by an editor since it was read), or,
/// when restart is set, the log is rewritten in place to hold that one
/// entry. What the append drops (from an end mark on) is cut off before the
/// entry is written, so an interrupted append never brings hidden entries
/// back. A log that the name no longer gives (an editor saved a new one) is
/// opened anew and only ever appended to: nobody read it. Without the lock
/// the entry is added at the end as it is at the moment of writing, nothing
/// is cut and a restart is an append (a later run restarts), so that runs
/// that waited out a stalled holder never write over each other. Closes
/// the log. Returns true when the entry was written, or when no log is open
/// (one that couldn't be opened or created is left alone); false when a
/// log that was read could not take the whole entry (a full disk, a
/// file-size limit, a log that may only be read, a failed write or close).
/// Under the lock the log is then cut back to where the entry began, its
/// size before the entry for an append and empty for a restart.
bool AppendUsageLog(MaximIndex k, UsageLog* log, bool restart);

}  // namespace tevra

#endif  // TEVRA_HISTORY_USAGE_LOG_H_
