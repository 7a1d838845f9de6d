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
#include "text/line_reader.h"

namespace tevra {

/// The longest a run waits for the others to be done with the usage log.
constexpr std::chrono::seconds kUsageLogWait{10};

/// The longest a run waits for another's change of the log to be done
/// (microseconds, unless that run was stopped in the middle of it).
constexpr std::chrono::seconds kUsageLogChangeWait{10};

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

/// How an update of the usage log ended.
struct LogUpdate {
  bool written = true;  // the entry is in the log and on the disk, or no log is kept
  Causes causes;        // why not, when it is not
};

/// The usage log of one run, kept open from its reading to its update.
/// Runs take turns at it (the turn: the log's lock, held from the reading
/// to the update), so that runs started together each see the entries of
/// those before them; and every change of the log (an append, a cut for a
/// new cycle, a cut or blanking at an end mark) is made under a second,
/// short lock (the change), so that no run's change falls between
/// another's look at the log and its act, whether it holds the turn or
/// not. Its text is log_format.h's.
///
/// States:
///
///   any --LoadUsageLog--> kHolding    (the turn is this run's)
///                         kWaitedOut  (another held the turn past the
///                                      wait: the run goes on without)
///                         kNoLocks    (the file system keeps no locks)
///                         kReadOnly   (the log may only be read; its
///                                      turn is waited for all the same)
///                         kClosed     (no log: none could be opened or
///                                      made, or it is another file of
///                                      the run)
///   any --AppendUsageLog--> kClosed
///
/// A log that the name no longer gives at the update (an editor saved a
/// new one) is opened anew, into any of the open states.
class UsageLog {
 public:
  /// Where the run stands with its log (see the class comment).
  enum class State { kClosed, kHolding, kWaitedOut, kNoLocks, kReadOnly };

  UsageLog() = default;
  UsageLog(const UsageLog&) = delete;
  UsageLog& operator=(const UsageLog&) = delete;
  ~UsageLog() = default;

  /// Opens the regular file at path for reading and, where allowed, writing,
  /// creating it empty when it does not exist, takes the turn and returns
  /// its entries, read up to its size under the turn. It waits at most wait
  /// for other runs, then goes on without the turn (as for a file that can't
  /// be locked); each change waits at most change_wait for another's. A
  /// file that no longer has the name once locked (an editor saved a new
  /// one meanwhile) is let go, and the one the name gives now is opened and
  /// locked instead. A byte-order mark at its start is skipped. A log that
  /// can't be opened or created, or that is one of the files in keep_apart,
  /// is left alone and reads as empty, its load and causes saying why (a
  /// missing directory is kNoLog, anything else kUnusable); a read that
  /// fails is kReadFailed. A log this run had open already is closed first.
  UsageHistory LoadUsageLog(const std::string& path, const std::vector<FileIdentity>& keep_apart,
                            std::chrono::milliseconds wait = kUsageLogWait,
                            std::chrono::milliseconds change_wait = kUsageLogChangeWait);

  /// Where the run stands with its log.
  State state() const { return state_; }

  /// The identity of the open log, or nothing when none is open.
  std::optional<FileIdentity> identity() const {
    return state_ == State::kClosed ? std::nullopt : std::optional<FileIdentity>(identity_);
  }

  /// Adds the entry k (see LogEntryText) to the log that was read, or, when
  /// restart is set, starts the log anew with it; then writes the log out to
  /// the disk (and its name, where this run made the log) and closes it.
  /// Every change is made under the change lock, at the log's end as it is
  /// then (it may have grown, been cut or been replaced by an editor since
  /// it was read). Holding the turn, what PlanAppend says the append drops
  /// (from an end mark on) is cut off first, so that an interrupted append
  /// never brings hidden entries back; a restart drops what this run read
  /// and keeps what others added after it, with the entry last, and only
  /// while the log still holds what was read up to a word's end (else the
  /// entry is appended: a restart never carries a part of an entry). A log
  /// that the name no longer gives (an editor saved a new one) is opened
  /// anew and only ever appended to: nobody read it. A run that waited out
  /// the turn cuts nothing (what an end mark hides is blanked out instead,
  /// the mark with it), and appends where it would restart (a later run
  /// restarts); a run on a file system that keeps no locks restarts as a
  /// holder does, and otherwise writes as a run without the turn.
  /// Returns written when the entry was written and flushed, or when no log
  /// is open (one that couldn't be opened or created is left alone); not
  /// written, with its cause, when the log could not take the whole entry
  /// (a full disk, a file-size limit, a log that may only be read, another
  /// run's change that outlasted the wait, a failed write, flush or close).
  /// The log then holds no part of the entry: one the file-size limit would
  /// cut is not begun, and of one cut short the part is cut off again under
  /// the change lock, or, without it, blanked out (spaces) where the log
  /// still holds it.
  LogUpdate AppendUsageLog(MaximIndex k, bool restart);

 private:
  bool Open(const std::string& path, const std::vector<FileIdentity>& keep_apart,
            std::chrono::milliseconds wait);
  // Opens and takes the turn of the file that the log's name gives now;
  // see Open.
  bool OpenByName(std::chrono::milliseconds wait);
  // Reads the whole log, of one block at most, and keeps its last tail_size
  // bytes as read.
  UsageHistory ReadWhole(std::size_t tail_size);
  // Reads the entries that reader gives.
  UsageHistory ReadEntries(LineReader* reader);
  // Writes the entry to the log under the change lock; see AppendUsageLog.
  // Nothing when it was written, else why not.
  std::optional<Cause> Write(MaximIndex k, bool restart);
  // True when the log, end bytes long, still holds what this run read, up
  // to the end of a word.
  bool StillAsRead(std::uint64_t end) const;
  void TakeBack(std::string_view text, const Appended& appended, bool apart);
  bool Flush();
  // Gives the turn up and closes the log; false when closing failed.
  bool End();

  State state_ = State::kClosed;
  std::string path_;
  std::vector<FileIdentity> keep_apart_;
  std::optional<Cause> unopened_;  // why the last opening failed
  bool no_directory_ = false;      // its directory does not exist
  std::chrono::milliseconds wait_{0};
  std::chrono::milliseconds change_wait_{0};
  File file_;
  FileLock turn_;         // given up before the file is closed
  bool created_ = false;  // this run made the log: its name is flushed too
  FileIdentity identity_;
  std::uint64_t size_ = 0;  // its size once locked (or opened, without the turn)
  // Its last bytes up to size_ as read (kAppendTail at most), when they
  // could be read.
  std::optional<std::string> read_tail_;
};

}  // namespace tevra

#endif  // TEVRA_HISTORY_USAGE_LOG_H_
