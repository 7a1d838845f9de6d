#include "history/usage_log.h"

#include <algorithm>
#include <string_view>

#include "history/log_format.h"
#include "text/line_reader.h"

namespace tevra {

bool UsageLog::Open(const std::string& path, const std::vector<FileIdentity>& keep_apart,
                    std::chrono::milliseconds wait) {
  path_ = path;
  keep_apart_ = keep_apart;
  wait_ = wait;
  return OpenByName(wait);
}

bool UsageLog::OpenByName(std::chrono::milliseconds wait) {
  // An editor that keeps saving the log is followed a few times only.
  for (int attempt = 0;; ++attempt) {
    lock_.Unlock();
    locked_ = false;
    FileFacts facts;
    if (OpenForUpdate(path_, &file_, &writable_, &facts) != OpenStatus::kOpened) return false;
    identity_ = facts.identity;
    size_ = facts.size;
    if (IsOneOf(identity_, keep_apart_)) {
      file_.Close();
      return false;
    }
    locked_ = lock_.Lock(file_.get(), wait);
    if (!locked_ || attempt == 3) return true;
    // What the name gives now also tells the size it has under the lock.
    FileFacts now;
    if (FactsOfPath(path_, &now) && now.identity == identity_) {
      size_ = now.size;
      return true;
    }
  }
}

UsageHistory UsageLog::LoadUsageLog(const std::string& path,
                                    const std::vector<FileIdentity>& keep_apart,
                                    std::chrono::milliseconds wait) {
  if (!Open(path, keep_apart, wait)) return UsageHistory();
  return ReadEntries();
}

// Reads to the size the log has under the lock, which takes in what other
// runs added while this one waited.
UsageHistory UsageLog::ReadEntries() {
  UsageHistory history;
  LineReader reader(file_.get(), size_);
  EntryScanner scanner(&history.UsedIndices);
  for (std::string_view block = reader.ReadBlock(); !block.empty(); block = reader.ReadBlock()) {
    scanner.Scan(block);
  }
  history.UsedCount = scanner.Finish();
  return history;
}

bool UsageLog::AppendUsageLog(MaximIndex k, bool restart) {
  if (file_.get() == nullptr) return true;
  // The name must still give the file read: an editor may have saved the
  // log as a new file since, and that one is the log now. Nobody read that
  // one, so it only ever gets the entry added, never a restart.
  FileFacts now;
  if (FactsOfPath(path_, &now) && now.identity == identity_) {
    size_ = now.size;
  } else if (OpenByName(locked_ ? wait_ : std::chrono::milliseconds(0))) {
    restart = false;
  } else {
    return false;
  }
  if (!writable()) return false;
  const bool written = locked_ ? WriteLocked(k, restart) : WriteUnlocked(k);
  lock_.UnlockForClose();
  return file_.Close() && written;
}

// Under the lock nobody else writes: the entry goes where the plan says,
// after what it drops has been cut off, so that an interrupted append never
// brings hidden entries back. A restart cuts first too: a run stopped in
// between leaves an empty log, the start of a cycle, never old entries
// behind the new one.
bool UsageLog::WriteLocked(MaximIndex k, bool restart) {
  std::FILE* file = file_.get();
  AppendPlan plan;
  if (!restart) {
    std::string tail(static_cast<std::size_t>(std::min<std::uint64_t>(size_, kAppendTail)), '\0');
    if (!ReadAt(file, size_ - tail.size(), tail.data(), tail.size())) return false;
    plan = PlanAppend(tail, size_);
  }
  if (plan.offset < size_ && !TruncateFile(file, plan.offset)) return false;
  const std::string entry = LogEntryText(k, plan.line_end_first);
  if (!WriteAt(file, plan.offset, entry.data(), entry.size())) {
    TruncateFile(file, plan.offset);  // a part of an entry would be another number
    return false;
  }
  return true;
}

// Without the lock others may be writing too (they waited out the same
// stalled holder): the entry is added at the end as it is when written,
// and nothing is cut, restarted or taken back, which could drop theirs.
bool UsageLog::WriteUnlocked(MaximIndex k) {
  char last = '\n';
  if (size_ > 0 && !ReadAt(file_.get(), size_ - 1, &last, 1)) return false;
  const std::string entry = LogEntryText(k, static_cast<unsigned char>(last) > 32);
  return AppendToFile(file_.get(), entry.data(), entry.size());
}

}  // namespace tevra
