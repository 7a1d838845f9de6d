#ifndef TEVRA_HISTORY_USAGE_LOG_H_
#define TEVRA_HISTORY_USAGE_LOG_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/used_index_list.h"
#include "maxims/maxim_index.h"
#include "system/file.h"
#include "system/file_identity.h"
#include "system/file_lock.h"

namespace tevra {

/// The longest a run waits for the others to be done with the usage log.
constexpr std::chrono::seconds kUsageLogWait{10};

/// What the usage log held when it was read.
struct UsageHistory {
  UsedIndexList UsedIndices;   // its entries, finished: ready to be asked
  std::int32_t UsedCount = 0;  // how many entries it had
};

/// The usage log of one run, kept open and locked from its reading to its
/// update, so that runs started together take turns and each sees the
/// entries of those before it. Its text is log_format.h's.
class UsageLog {
 public:
  UsageLog() = default;
  UsageLog(const UsageLog&) = delete;
  UsageLog& operator=(const UsageLog&) = delete;
  ~UsageLog() = default;

  /// Opens the regular file at path for reading and, where allowed, writing,
  /// creating it empty when it does not exist, locks it and returns its
  /// entries, read up to its size under the lock. It waits at most wait for
  /// other runs, then goes on without the lock (as for a file that can't be
  /// locked). A file that no longer has the name once locked (an editor
  /// saved a new one meanwhile) is let go, and the one the name gives now
  /// is opened and locked instead. A log that can't be opened or created,
  /// or that is one of the files in keep_apart, is left alone and reads as
  /// empty.
  UsageHistory LoadUsageLog(const std::string& path, const std::vector<FileIdentity>& keep_apart,
                            std::chrono::milliseconds wait = kUsageLogWait);

  /// True when the log is open and may be written.
  bool writable() const { return file_.get() != nullptr && writable_; }

  /// True when the log is open and this run holds its lock.
  bool locked() const { return file_.get() != nullptr && locked_; }

  /// The identity of the open log, or nothing when none is open.
  std::optional<FileIdentity> identity() const {
    return file_.get() == nullptr ? std::nullopt : std::optional<FileIdentity>(identity_);
  }

  /// Adds the entry k (see LogEntryText) to the log that was read, or, when
  /// restart is set, makes it the log's only entry; then closes the log.
  /// Under the lock the entry goes where PlanAppend says of the log's end as
  /// it is now (it may have grown, been cut or been replaced by an editor
  /// since it was read), and what the append drops (from an end mark on) is
  /// cut off first, so that an interrupted append never brings hidden
  /// entries back; a restart cuts the log to nothing first. A log that the
  /// name no longer gives (an editor saved a new one) is opened anew and
  /// only ever appended to: nobody read it. Without the lock the entry is
  /// added at the end as it is at the moment of writing, nothing is cut and
  /// a restart is an append (a later run restarts), so that runs that waited
  /// out a stalled holder never write over each other.
  /// Returns true when the entry was written, or when no log is open (one
  /// that couldn't be opened or created is left alone); false when the log
  /// could not take the whole entry (a full disk, a file-size limit, a log
  /// that may only be read, a failed write or close). Under the lock the
  /// log then holds no part of the entry: an append leaves what the log held
  /// less what it drops, a restart an empty log.
  bool AppendUsageLog(MaximIndex k, bool restart);

 private:
  bool Open(const std::string& path, const std::vector<FileIdentity>& keep_apart,
            std::chrono::milliseconds wait);
  // Opens and locks the file that the log's name gives now; see Open.
  bool OpenByName(std::chrono::milliseconds wait);
  UsageHistory ReadEntries();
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

}  // namespace tevra

#endif  // TEVRA_HISTORY_USAGE_LOG_H_
