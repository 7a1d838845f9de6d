#include "history/usage_log.h"

#include <algorithm>
#include <string_view>

#include "history/log_format.h"
#include "text/line_reader.h"

namespace tevra {
namespace {

// True when the log still holds bytes at offset: it may have been cut or
// written anew in place since they were read.
bool Holds(std::FILE* file, std::uint64_t offset, const std::string& bytes) {
  std::string now(bytes.size(), '\0');
  return ReadAt(file, offset, now.data(), now.size()) && now == bytes;
}

// Why the log at path could not be opened, as status and facts tell.
Cause Unopened(const std::string& path, OpenStatus status, const FileFacts& facts) {
  if (status == OpenStatus::kMissing) {
    return {path, IsUsablePath(path) ? "no usage log is kept: its folder does not exist"
                                     : "no usage log is kept: the name holds a control character"};
  }
  if (facts.error.code != 0) return FailedCall(path, "can't be made or opened", facts.error);
  return {path, "is not a regular file", true};
}

}  // namespace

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
    refused_ = false;
    FileFacts facts;
    const OpenStatus status = OpenForUpdate(path_, &file_, &writable_, &facts);
    if (status != OpenStatus::kOpened) {
      no_directory_ = status == OpenStatus::kMissing;
      unopened_ = Unopened(path_, status, facts);
      return false;
    }
    created_ = created_ || facts.created;
    identity_ = facts.identity;
    size_ = facts.size;
    if (IsOneOf(identity_, keep_apart_)) {
      file_.Close();
      unopened_ = {path_, "is tevra.cfg or the maxims file, which the log must not be", true};
      return false;
    }
    locked_ = lock_.Lock(file_.get(), wait);
    refused_ = lock_.refused();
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
  if (!Open(path, keep_apart, wait)) {
    UsageHistory history;
    history.load = no_directory_ ? LogLoad::kNoLog : LogLoad::kUnusable;
    if (unopened_) history.causes.push_back(*unopened_);
    return history;
  }
  return ReadEntries();
}

// Reads to the size the log has under the lock, which takes in what other
// runs added while this one waited.
UsageHistory UsageLog::ReadEntries() {
  UsageHistory history;
  LineReader reader(file_.get(), size_);
  // Editors that save "UTF-8 with BOM" put these bytes first, which would
  // run into the first entry and make it no number.
  reader.SkipIfNext(kByteOrderMark);
  EntryScanner scanner(&history.UsedIndices);
  for (std::string_view block = reader.ReadBlock(); !block.empty(); block = reader.ReadBlock()) {
    scanner.Scan(block);
  }
  history.UsedCount = scanner.Finish();
  // A log cut meanwhile is read as far as it goes: a run that went on
  // without the lock reads while its holder may start the log anew.
  if (reader.failure()) {
    history.load = LogLoad::kReadFailed;
    history.causes.push_back(FailedCall(path_, "can't be read", *reader.failure()));
  }
  return history;
}

bool UsageLog::AppendUsageLog(MaximIndex k, bool restart) {
  if (file_.get() == nullptr) return true;
  // The name must still give the file read: an editor may have saved the
  // log as a new file since, and that one is the log now. Nobody read that
  // one, so it only ever gets the entry added, never a restart.
  FileFacts now;
  std::uint64_t end = 0;
  if (FactsOfPath(path_, &now) && now.identity == identity_) {
    end = now.size;
  } else if (OpenByName(locked_ ? wait_ : std::chrono::milliseconds(0))) {
    end = size_;
    restart = false;
  } else {
    return false;
  }
  if (!writable()) return false;
  // A run that waited for a busy lock may not restart: the holder will, and
  // the entries of others would go. Where no lock is ever had, every run
  // does what a holder would.
  const bool written = Write(k, restart && (locked_ || refused_), end) && Flush();
  lock_.UnlockForClose();
  return file_.Close() && written;
}

// Under the lock nobody else cuts: what the append drops is cut off first,
// so that an interrupted append never brings hidden entries back, and the
// entry goes at the end as it is then (O_APPEND), after whatever runs that
// waited out this one added meanwhile. A restart drops what this run read
// and keeps what came after it (the entries of runs that went on without
// the lock while this one stalled: they were shown after this run's read,
// so they belong to the new cycle, and before this run's entry, which is
// written last). Without the lock nothing is cut, which could drop the
// entries of others writing too (nor restarted, unless no lock is ever had
// here); what an end mark hides is blanked out instead, the mark with it,
// as an entry behind the mark would not be read, and others' entries go
// after it. An entry that the file-size limit would cut is not begun; one
// cut short anyway is taken back.
bool UsageLog::Write(MaximIndex k, bool restart, std::uint64_t end) {
  std::FILE* file = file_.get();
  std::uint64_t cut = end;  // where the log is cut first, when before its end
  std::string hidden;       // what an end mark hides at its end
  std::string text;
  if (restart && end >= size_) {
    std::string kept(static_cast<std::size_t>(end - size_), '\0');
    if (!ReadAt(file, size_, kept.data(), kept.size())) return false;
    const std::size_t tail = std::min(kept.size(), kAppendTail);
    const AppendPlan plan =
        PlanAppend(std::string_view(kept).substr(kept.size() - tail), kept.size());
    kept.resize(static_cast<std::size_t>(plan.offset));
    text = kept + LogEntryText(k, plan.line_end_first);
    cut = 0;
  } else {
    std::string tail(static_cast<std::size_t>(std::min<std::uint64_t>(end, kAppendTail)), '\0');
    if (!ReadAt(file, end - tail.size(), tail.data(), tail.size())) return false;
    const AppendPlan plan = PlanAppend(tail, end);
    hidden = tail.substr(tail.size() - static_cast<std::size_t>(end - plan.offset));
    // Only what the log still holds is cut off or blanked out: another run
    // or an editor may have written entries there since the look at its
    // end, and what comes before the entry is then not known either.
    const bool changed = !hidden.empty() && !Holds(file, plan.offset, hidden);
    if (changed) hidden.clear();
    if (locked_ && !hidden.empty()) cut = plan.offset;
    text = LogEntryText(k, plan.line_end_first || changed);
  }
  const std::optional<std::uint64_t> limit = FileSizeLimit();
  if (limit && cut + text.size() > *limit) return false;
  if (!locked_ && !hidden.empty() && !BlankAt(file, end - hidden.size(), hidden.size())) {
    return false;
  }
  const Appended appended = cut < end ? CutAndAppend(file, cut, text.data(), text.size())
                                      : AppendToFile(file, text.data(), text.size());
  if (appended.written == text.size()) return true;
  TakeBack(text, appended);
  return false;
}

// Of a text cut short, what ends at its last space or line end is whole;
// the rest would read as another number. Under the lock the log is cut back
// to it; without the lock others may have written behind it, so it is only
// blanked out.
void UsageLog::TakeBack(std::string_view text, const Appended& appended) {
  if (appended.written == 0 || appended.end < appended.written) return;
  std::size_t whole = appended.written;
  while (whole > 0 && static_cast<unsigned char>(text[whole - 1]) > 32) --whole;
  const std::uint64_t part = appended.end - (appended.written - whole);
  if (locked_) {
    TruncateFile(file_.get(), part);
  } else {
    BlankAt(file_.get(), part, appended.written - whole);
  }
  FlushFileData(file_.get());
}

// What the run reports written is on the disk: the entry, and the log's
// name where the run made the log.
bool UsageLog::Flush() {
  return FlushFileData(file_.get()) && (!created_ || FlushDirectoryOf(path_));
}

}  // namespace tevra
