#include "history/usage_log.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "history/log_format.h"
#include "text/line_reader.h"

namespace tevra {
namespace {

// True when the log still holds bytes at offset: it may have been cut or
// written anew in place since they were read.
bool Holds(std::FILE* file, std::uint64_t offset, std::string_view bytes) {
  std::string now(bytes.size(), '\0');
  return ReadAt(file, offset, now.data(), now.size()) && now == bytes;
}

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

constexpr const char* kNotWritten = "the run's entry could not be written: the log is as it was";

// The update that did not write the entry, for why.
LogUpdate NotWritten(Cause why) {
  why.failure = true;
  return {false, {std::move(why)}};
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
  created_ = false;
  return OpenByName(wait);
}

bool UsageLog::OpenByName(std::chrono::milliseconds wait) {
  // An editor that keeps saving the log is followed a few times only.
  for (int attempt = 0;; ++attempt) {
    turn_.Unlock();
    state_ = State::kClosed;
    bool writable = false;
    FileFacts facts;
    const OpenStatus status = OpenForUpdate(path_, &file_, &writable, &facts);
    if (status != OpenStatus::kOpened) {
      no_directory_ = status == OpenStatus::kMissing;
      unopened_ = Unopened(path_, status, facts);
      return false;
    }
    identity_ = facts.identity;
    size_ = facts.size;
    if (IsOneOf(identity_, keep_apart_)) {
      file_.Close();
      unopened_ = {path_, "is tevra.cfg or the maxims file, which the log must not be", true};
      return false;
    }
    created_ = created_ || facts.created;
    const bool locked = turn_.Lock(file_.get(), wait);
    state_ = !writable         ? State::kReadOnly
             : locked          ? State::kHolding
             : turn_.refused() ? State::kNoLocks
                               : State::kWaitedOut;
    if (!locked || attempt == 3) return true;
    // What the name gives now also tells the size it has under the turn.
    FileFacts now;
    if (FactsOfPath(path_, &now) && now.identity == identity_) {
      size_ = now.size;
      return true;
    }
  }
}

UsageHistory UsageLog::LoadUsageLog(const std::string& path,
                                    const std::vector<FileIdentity>& keep_apart,
                                    std::chrono::milliseconds wait,
                                    std::chrono::milliseconds change_wait) {
  if (state_ != State::kClosed) End();
  change_wait_ = change_wait;
  if (!Open(path, keep_apart, wait)) {
    UsageHistory history;
    history.load = no_directory_ ? LogLoad::kNoLog : LogLoad::kUnusable;
    if (unopened_) history.causes.push_back(*unopened_);
    return history;
  }
  read_tail_.reset();
  const auto tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(size_, kAppendTail));
  if (size_ <= LineReader::kBlockSize) return ReadWhole(tail_size);
  LineReader reader(file_.get(), size_);
  UsageHistory history = ReadEntries(&reader);
  // What a restart keeps is checked against the last bytes read.
  std::string tail(tail_size, '\0');
  const ReadResult read = ReadFully(file_.get(), size_ - tail.size(), tail.data(), tail.size());
  if (read.error && history.load == LogLoad::kRead) {
    history.load = LogLoad::kReadFailed;
    history.causes.push_back(FailedCall(path_, "can't be read", *read.error));
  } else if (read.bytes == tail.size()) {
    read_tail_ = tail;
  }
  return history;
}

// A log of one block is read once, and its last bytes are taken from what
// was read.
UsageHistory UsageLog::ReadWhole(std::size_t tail_size) {
  std::string bytes(static_cast<std::size_t>(size_), '\0');
  const ReadResult read = ReadFully(file_.get(), 0, bytes.data(), bytes.size());
  bytes.resize(read.bytes);
  LineReader reader(bytes);
  UsageHistory history = ReadEntries(&reader);
  if (read.error) {
    history.load = LogLoad::kReadFailed;
    history.causes.push_back(FailedCall(path_, "can't be read", *read.error));
  } else if (bytes.size() == size_) {
    read_tail_ = bytes.substr(bytes.size() - tail_size);
  }
  return history;
}

// Reads to the size the log has under the turn, which takes in what other
// runs added while this one waited.
UsageHistory UsageLog::ReadEntries(LineReader* reader) {
  UsageHistory history;
  // Editors that save "UTF-8 with BOM" put these bytes first, which would
  // run into the first entry and make it no number.
  reader->SkipIfNext(kByteOrderMark);
  EntryScanner scanner(&history.UsedIndices);
  for (std::string_view block = reader->ReadBlock(); !block.empty(); block = reader->ReadBlock()) {
    scanner.Scan(block);
  }
  history.UsedCount = scanner.Finish();
  // A log cut meanwhile is read as far as it goes: a run that went on
  // without the lock reads while its holder may start the log anew.
  if (reader->failure()) {
    history.load = LogLoad::kReadFailed;
    history.causes.push_back(FailedCall(path_, "can't be read", *reader->failure()));
  }
  return history;
}

LogUpdate UsageLog::AppendUsageLog(MaximIndex k, bool restart) {
  if (state_ == State::kClosed) return {};
  // The name must still give the file read: an editor may have saved the
  // log as a new file since, and that one is the log now. Nobody read that
  // one, so it only ever gets the entry added, never a restart.
  FileFacts now;
  if (!FactsOfPath(path_, &now) || now.identity != identity_) {
    restart = false;
    if (!OpenByName(state_ == State::kHolding ? wait_ : std::chrono::milliseconds(0))) {
      End();
      return NotWritten({path_, kNotWritten});
    }
  }
  if (state_ == State::kReadOnly) {
    End();
    return NotWritten({path_, "may only be read: the run's entry could not be written"});
  }
  // A run that waited out the turn may not restart: the holder will, and
  // the entries of others would go. Where no lock is ever had, every run
  // does what a holder would.
  const bool restarts = restart && (state_ == State::kHolding || state_ == State::kNoLocks);
  std::optional<Cause> why = Write(k, restarts);
  if (!why && !Flush()) why = Cause{path_, "the run's entry could not be written out to the disk"};
  if (!End() && !why) why = Cause{path_, kNotWritten};
  return why ? NotWritten(*why) : LogUpdate();
}

bool UsageLog::StillAsRead(std::uint64_t end) const {
  if (!read_tail_ || end < size_) return false;
  const std::string& tail = *read_tail_;
  if (!Holds(file_.get(), size_ - tail.size(), tail)) return false;
  if (end == size_ || tail.empty() || IsSeparator(tail.back())) return true;
  char next = 0;
  return ReadAt(file_.get(), size_, &next, 1) && IsSeparator(next);
}

// Under the change lock no other run changes the log between this run's
// look at it and its act. Holding the turn, what the append drops is cut
// off first, so that an interrupted append never brings hidden entries
// back, and the entry goes at the end, after whatever runs that waited out
// this one added meanwhile. A restart drops what this run read and keeps
// what came after it (the entries of runs that went on without the turn
// while this one stalled: they were shown after this run's read, so they
// belong to the new cycle, and before this run's entry, which is written
// last). Without the turn nothing is cut (nor restarted, unless no lock is
// ever had here): the holder's reading must stay where it was. What an end
// mark hides is blanked out instead, the mark with it, as an entry behind
// the mark would not be read. An entry that the file-size limit would cut
// is not begun; one cut short anyway is taken back.
std::optional<Cause> UsageLog::Write(MaximIndex k, bool restart) {
  std::FILE* file = file_.get();
  const Cause not_written{path_, kNotWritten};
  FileLock change(FileLock::Which::kChange);
  // A change that outlasts the wait is another run's stopped in the middle
  // of it: writing now could be undone by its act.
  const bool apart = change.Lock(file, change_wait_);
  if (!apart && !change.refused()) {
    return Cause{path_,
                 "another run was held up in the middle of its change of the log: the run's entry "
                 "was not written"};
  }
  FileFacts facts;
  if (!FactsOfFile(file, &facts)) return not_written;
  const std::uint64_t end = facts.size;
  std::uint64_t cut = end;  // where the log is cut first, when before its end
  std::string hidden;       // what an end mark hides at its end
  std::string text;
  if (restart && StillAsRead(end)) {
    std::string kept(static_cast<std::size_t>(end - size_), '\0');
    if (!ReadAt(file, size_, kept.data(), kept.size())) return not_written;
    const std::size_t tail = std::min(kept.size(), kAppendTail);
    const AppendPlan plan =
        PlanAppend(std::string_view(kept).substr(kept.size() - tail), kept.size());
    kept.resize(static_cast<std::size_t>(plan.offset));
    text = kept + LogEntryText(k, plan.line_end_first);
    cut = 0;
  } else {
    std::string tail(static_cast<std::size_t>(std::min<std::uint64_t>(end, kAppendTail)), '\0');
    if (!ReadAt(file, end - tail.size(), tail.data(), tail.size())) return not_written;
    const AppendPlan plan = PlanAppend(tail, end);
    hidden = tail.substr(tail.size() - static_cast<std::size_t>(end - plan.offset));
    // Only what the log still holds is cut off or blanked out: an editor,
    // which takes no lock, may have written it anew since the look at its
    // end, and what comes before the entry is then not known either.
    const bool changed = !hidden.empty() && !Holds(file, plan.offset, hidden);
    if (changed) hidden.clear();
    if (state_ == State::kHolding && !hidden.empty()) cut = plan.offset;
    text = LogEntryText(k, plan.line_end_first || changed);
  }
  const std::optional<std::uint64_t> limit = FileSizeLimit();
  if (limit && cut + text.size() > *limit) {
    return Cause{path_, "the run's entry would pass the file-size limit: it was not begun"};
  }
  if (cut == end && !hidden.empty() && !BlankAt(file, end - hidden.size(), hidden.size())) {
    return not_written;
  }
  const Appended appended = cut < end ? CutAndAppend(file, cut, text.data(), text.size())
                                      : AppendToFile(file, text.data(), text.size());
  if (appended.written == text.size()) return std::nullopt;
  TakeBack(text, appended, apart);
  if (!appended.error) return not_written;
  return FailedCall(path_, "the run's entry could not be written", *appended.error);
}

// Of a text cut short, what ends at its last space or line end is whole;
// the rest would read as another number. Under the change lock nobody
// wrote behind it, and the log is cut back to it; without it others may
// have, so it is only blanked out, and only where the log still holds it.
void UsageLog::TakeBack(std::string_view text, const Appended& appended, bool apart) {
  if (appended.written == 0 || appended.end < appended.written) return;
  std::size_t whole = appended.written;
  while (whole > 0 && !IsSeparator(text[whole - 1])) --whole;
  const std::string_view part = text.substr(whole, appended.written - whole);
  const std::uint64_t at = appended.end - part.size();
  FileFacts facts;
  if (apart && FactsOfFile(file_.get(), &facts) && facts.size == appended.end) {
    TruncateFile(file_.get(), at);
  } else if (Holds(file_.get(), at, part)) {
    BlankAt(file_.get(), at, part.size());
  }
  FlushFileData(file_.get());
}

// What the run reports written is on the disk: the entry, and the log's
// name where the run made the log. A directory that may be searched but
// not read can't be opened to flush it: the whole file system is, which
// writes its names too.
bool UsageLog::Flush() {
  if (!FlushFileData(file_.get())) return false;
  if (!created_) return true;
  switch (FlushDirectoryOf(path_)) {
    case DirectoryFlush::kFlushed: return true;
    case DirectoryFlush::kFailed: return false;
    case DirectoryFlush::kUnopened: return FlushFileSystemOf(file_.get());
  }
  return false;
}

bool UsageLog::End() {
  turn_.UnlockForClose();
  state_ = State::kClosed;
  return file_.Close();
}

}  // namespace tevra
