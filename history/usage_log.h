#ifndef TEVRA_HISTORY_USAGE_LOG_H_
#define TEVRA_HISTORY_USAGE_LOG_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/used_index_list.h"
#include "maxims/maxim_index.h"
#include "system/cause.h"
#include "system/file.h"
#include "system/file_identity.h"
#include "system/file_lock.h"

namespace tevra {

/// The longest a run waits for the others to be done with the usage log.
constexpr std::chrono::seconds kUsageLogWait{10};

/// How reading the usage log went.
enum class LogLoad {
  kRead,        // the log was read whole (or made empty)
  kNoLog,       // its directory does not exist: no log is kept
  kUnusable,    // it can't be made or opened where its directory exists
  kReadFailed,  // a read of it failed: what it holds is not known
};

/// What the usage log held when it was read.
struct UsageHistory {
  UsedIndexList UsedIndices;   // its entries, finished: ready to be asked
  std::int32_t UsedCount = 0;  // how many entries it had
  LogLoad load = LogLoad::kRead;
  Causes causes;  // why it was not read whole, for any load but kRead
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
  /// is opened and locked instead. A byte-order mark at its start is
  /// skipped. A log that can't be opened or created, or that is one of the
  /// files in keep_apart, is left alone and reads as empty, its load and
  /// causes saying why (a missing directory is kNoLog, anything else
  /// kUnusable); a read that fails is kReadFailed.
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
  /// restart is set, starts the log anew with it; then writes the log out to
  /// the disk (and its directory, where this run made the log) and closes
  /// it. Under the lock the entry goes at the log's end as it is then (it
  /// may have grown, been cut or been replaced by an editor since it was
  /// read), after what PlanAppend says the append drops (from an end mark
  /// on) has been cut off, so that an interrupted append never brings hidden
  /// entries back. A restart drops what this run read and keeps what others
  /// added after it, with the entry last. A log that the name no longer
  /// gives (an editor saved a new one) is opened anew and only ever appended
  /// to: nobody read it. A run that waited out a busy lock adds its entry at
  /// the end as it is at the moment of writing, cuts nothing (what an end
  /// mark hides is blanked out instead, the mark with it), and appends
  /// where it would restart (a later run restarts), so that runs that waited
  /// out a stalled holder never write over each other; a run on a file
  /// system that keeps no locks restarts as a holder does, and otherwise
  /// writes as a run without the lock.
  /// Returns true when the entry was written and flushed, or when no log is
  /// open (one that couldn't be opened or created is left alone); false when
  /// the log could not take the whole entry (a full disk, a file-size limit,
  /// a log that may only be read, a failed write, flush or close). The log
  /// then holds no part of the entry: one the file-size limit would cut is
  /// not begun, and of one cut short the part is cut off again under the
  /// lock, blanked out (spaces) without it.
  bool AppendUsageLog(MaximIndex k, bool restart);

 private:
  bool Open(const std::string& path, const std::vector<FileIdentity>& keep_apart,
            std::chrono::milliseconds wait);
  // Opens and locks the file that the log's name gives now; see Open.
  bool OpenByName(std::chrono::milliseconds wait);
  UsageHistory ReadEntries();
  // Writes the entry to the log, whose end is at end; see AppendUsageLog.
  bool Write(MaximIndex k, bool restart, std::uint64_t end);
  void TakeBack(std::string_view text, const Appended& appended);
  bool Flush();

  std::string path_;
  std::vector<FileIdentity> keep_apart_;
  std::optional<Cause> unopened_;  // why the last opening failed
  bool no_directory_ = false;      // its directory does not exist
  std::chrono::milliseconds wait_{0};
  File file_;
  FileLock lock_;  // given up before the file is closed
  bool writable_ = false;
  bool locked_ = false;
  bool refused_ = false;  // the file system keeps no locks
  bool created_ = false;  // this run made the log
  FileIdentity identity_;
  std::uint64_t size_ = 0;  // its size once locked (or opened, without the lock)
};

}  // namespace tevra

#endif  // TEVRA_HISTORY_USAGE_LOG_H_
