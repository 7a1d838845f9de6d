#include "output/output_file.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "output/in_place_file.h"

namespace tevra {
namespace {

constexpr const char* kCantBeMade = "can't be made or written";
constexpr const char* kFolderTakesNoFiles = "its folder takes no new files";

// what, and the system's text for error where it said something.
std::string WithReason(std::string what, SystemError error) {
  if (error.code == 0) return what;
  return what + ": " + SystemErrorText(error);
}

// The system's text for error; empty where it said nothing.
std::string Text(SystemError error) {
  return error.code == 0 ? std::string() : SystemErrorText(error);
}

// The system's text for the call that just failed.
std::string Said() { return Text(LastSystemError()); }

// A put for OutputFile::Copy that writes the bytes to stream.
auto WritingTo(std::FILE* stream) {
  return [stream](const char* bytes, std::size_t size) {
    return std::fwrite(bytes, 1, size, stream) == size;
  };
}

}  // namespace

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() = default;

void OutputFile::Open(const std::string& path, const std::vector<FileIdentity>& keep_apart) {
  if (state_ != State::kIdle && state_ != State::kOpened) return;
  path_ = path;
  keep_apart_ = keep_apart;
  OpenUnlessKeptApart(&opened_, true);
  state_ = State::kOpened;
}

// A file kept apart is known by its identity before anything opens it to be
// written: that open alone changes some file systems (overlayfs copies the
// file up). Should the name change in between, the identity of the file
// opened is checked again.
void OutputFile::OpenUnlessKeptApart(TargetFile* target, bool wait) const {
  if (IsOneOf(IdentityOf(path_), keep_apart_)) {
    target->Close();
    return;
  }
  target->Open(path_, wait);
}

bool OutputFile::Create(const std::string& path, const std::vector<FileIdentity>& keep_apart,
                        TextSink* standard_output) {
  if (state_ == State::kIdle || (state_ == State::kOpened && path != path_)) {
    Open(path, keep_apart);
  }
  if (state_ != State::kOpened) return Refused(kCantBeMade);
  state_ = State::kClosed;
  keep_apart_ = keep_apart;
  causes_.clear();
  switch (opened_.found()) {
    case TargetFile::Found::kClosed: return Refused(kKeptApart);
    case TargetFile::Found::kRefused:
      return Refused(IsUsablePath(path_) ? WithReason(kCantBeMade, opened_.error())
                                         : "names no file: it holds a control character");
    case TargetFile::Found::kAbsent:
      // A link to nothing whose place is known gets its file at the end, as
      // a new name does (the system followed it to find nothing there).
      // Where the place is known only once the file is made (Windows), or
      // refuses new files, the system makes it now; what it makes is the
      // run's, and goes should the run not end well.
      if (opened_.through_link() && !opened_.place_open() &&
          opened_.MakeThroughLink() != TargetFile::Made::kMade) {
        return Refused(WithReason(kCantBeMade, LastSystemError()));
      }
      break;
    case TargetFile::Found::kExisting:
      if (IsOneOf(opened_.identity(), keep_apart_)) return Refused(kKeptApart);
      if (const int descriptor = opened_.OwnDescriptor(); descriptor != -1) {
        return WriteThroughDescriptor(descriptor, standard_output);
      }
      if (!opened_.regular()) return WriteThroughFile(opened_.TakeForWriting().value_or(File()));
      break;
  }
  new_file_ = std::make_unique<NewFile>();
  const NewFile::Made made = new_file_->Make(opened_);
  const SystemError error = LastSystemError();
  switch (made) {
    case NewFile::Made::kMade:
      into_ = Into::kNewFile;
      file_sink_ = TextSink::OnFile(new_file_->stream());
      break;
    case NewFile::Made::kRefused:
      // Nothing can be made there; an existing file is written in place.
      if (opened_.found() != TargetFile::Found::kExisting) {
        return Refused(opened_.place_open()
                           ? WithReason(kCantBeMade, error)
                           : std::string(kCantBeMade) + ": " + kFolderTakesNoFiles);
      }
      into_ = Into::kMemory;
      file_sink_ = TextSink::InMemory(&memory_);
      break;
    case NewFile::Made::kFailed:
    case NewFile::Made::kMisused: return Refused(WithReason(kCantBeMade, error));
  }
  state_ = State::kWriting;
  return true;
}

// Standard output is written through its sink, where the console lines go
// too, so that the two keep their order; another descriptor through a copy.
bool OutputFile::WriteThroughDescriptor(int descriptor, TextSink* standard_output) {
  if (descriptor != 1 || standard_output == nullptr) {
    return WriteThroughFile(opened_.OpenOwnDescriptor());
  }
  into_ = Into::kStandardOutput;
  sink_ = standard_output;
  state_ = State::kWriting;
  return true;
}

// Writes through file, just opened (a null stream: the system refused it).
bool OutputFile::WriteThroughFile(File file) {
  if (file.get() == nullptr) return Refused(WithReason(kCantBeMade, LastSystemError()));
  through_ = std::move(file);
  std::setvbuf(through_.get(), nullptr, _IOFBF, std::size_t{16} * 1024);
  into_ = Into::kThrough;
  file_sink_ = TextSink::OnFile(through_.get());
  state_ = State::kWriting;
  return true;
}

void OutputFile::UseStandardOutput(TextSink* standard_output) {
  if (state_ != State::kIdle) return;
  into_ = Into::kStandardOutput;
  sink_ = standard_output;
  state_ = State::kWriting;
}

OutputFile::Closed OutputFile::Close() {
  const State state = state_;
  state_ = State::kClosed;
  if (state == State::kIdle || state == State::kOpened) return Closed::kWritten;  // no output file
  if (state != State::kWriting) return Closed::kFailed;
  causes_.clear();
  const bool written = sink_->Flush();
  Closed closed = written ? Closed::kWritten : Closed::kFailed;
  if (!written) {
    const std::optional<SystemError> error = sink_->error();
    NotWritten(into_ == Into::kMemory ? "it is too large to be held in memory"
               : error                ? SystemErrorText(*error)
                                      : std::string());
  }
  switch (into_) {
    case Into::kNothing:
    case Into::kStandardOutput: break;
    case Into::kThrough:
      if (!through_.Close()) {
        if (written) NotWritten(Said());
        closed = Closed::kFailed;
      }
      break;
    case Into::kNewFile:
    case Into::kMemory:
      if (written) closed = Commit();
      break;
  }
  new_file_.reset();
  opened_.Close();
  if (closed == Closed::kFailed && causes_.empty()) NotWritten("");
  return closed;
}

bool OutputFile::Refused(std::string what) {
  causes_ = {{path_, std::move(what), true}};
  return false;
}

// A failure that keeps the file as it was (or, for a device, writes what it
// took), why it failed being the system's text where it said.
OutputFile::Decided OutputFile::NotWritten(const std::string& why) {
  std::string what = "could not be written whole: ";
  if (!why.empty()) what += why + ": ";
  causes_ = {{path_, what + "the old one is kept", true}};
  return Decided::kFailed;
}

OutputFile::Decided OutputFile::KeptApart() {
  causes_ = {{path_, kKeptApart, true}};
  return Decided::kFailed;
}

OutputFile::Closed OutputFile::Commit() {
  // Pauses for a file held open are bounded apart, by kHeldPauses.
  for (int decision = 0; decision < kDecisions;) {
    TargetFile looked_again;
    TargetFile* now = LookAgain(&looked_again);
    const Decided decided = CommitTo(now);
    switch (decided) {
      case Decided::kDone:
      case Decided::kDoneNameNotFlushed:
        // A file made through the link when the run began is kept only
        // where it is what got the content; where the name led elsewhere
        // by now, it goes (while still there, empty).
        if (now->found() == TargetFile::Found::kExisting && now->identity() == opened_.identity()) {
          opened_.KeepMade();
        } else {
          opened_.RemoveMade();
        }
        return decided == Decided::kDone ? Closed::kWritten : Closed::kNameNotFlushed;
      case Decided::kFailed: return Closed::kFailed;
      case Decided::kAgain: ++decision; break;
      case Decided::kAgainAfterPause: break;
    }
  }
  NotWritten("its name kept leading to another file while it was written");
  return Closed::kFailed;
}

// What the name leads to now, for the end to act on: the file opened at
// the start where a look at the name and at its place show that nothing
// moved (that file was not one kept apart, or the run would have stopped),
// else the name opened again into fresh, unless it is kept apart.
TargetFile* OutputFile::LookAgain(TargetFile* fresh) {
  if (opened_.LeadsThereStill()) return &opened_;
  OpenUnlessKeptApart(fresh, false);
  return fresh;
}

// A regular file of this user's with one link, not marked to stay what it
// is, in a place that lets its names change: a new file can take its place
// and be all it was. Anything else keeps what it is by being written in
// place: a file of several links (all its names get the signature), one of
// another user's (whose owner a new file can't have).
bool OutputFile::Replaceable(const TargetFile& file) {
  return file.regular() && file.links() == 1 && file.owned() && !file.marked() && file.place_open();
}

OutputFile::Decided OutputFile::CommitTo(TargetFile* now) {
  switch (now->found()) {
    case TargetFile::Found::kClosed: return KeptApart();
    case TargetFile::Found::kRefused: return NotWritten(Text(now->error()));
    case TargetFile::Found::kAbsent:
      if (!now->through_link() || now->place_open()) {
        return Place(now, NewFile::Naming::kNotReplacing);
      }
      if (now->MakeThroughLink() != TargetFile::Made::kMade) return NotWritten(Said());
      break;
    case TargetFile::Found::kExisting: break;
  }
  if (IsOneOf(now->identity(), keep_apart_)) return KeptApart();
  if (!now->regular()) return WriteThrough(now);
  // A second name that a crash left a new file with makes no file of two
  // links: it goes, and the name is looked at again. Only named new files
  // are ever linked so: where this run's is unnamed, the folder is not
  // looked through.
  // (Some systems remove a name only once no handle holds the file.)
  const bool unnamed_here = into_ == Into::kNewFile && new_file_->UnnamedIn(*now);
  if (now->links() == 2 && now->owned() && !unnamed_here && NewFile::RemoveSecondName(*now)) {
    now->Close();
    return Decided::kAgain;
  }
  if (Replaceable(*now)) return Place(now, NewFile::Naming::kReplacing);
  return WriteInPlace(now);
}

// What the new file can't be given of the old one, the old one keeps by
// being written in place.
OutputFile::Decided OutputFile::Place(TargetFile* now, NewFile::Naming naming) {
  const bool replacing = naming == NewFile::Naming::kReplacing;
  if (into_ == Into::kMemory) {
    if (!now->place_open()) {
      return replacing ? WriteInPlace(now) : NotWritten(kFolderTakesNoFiles);
    }
    return MoveBeside(now);
  }
  if (replacing && !new_file_->TakeAttributesOf(*now)) {
    return WriteInPlace(now);
  }
  switch (new_file_->TakeName(*now, naming)) {
    case NewFile::Placed::kPlaced: now->KeepMade(); return Decided::kDone;
    case NewFile::Placed::kPlacedNameNotFlushed:
      now->KeepMade();
      return Decided::kDoneNameNotFlushed;
    case NewFile::Placed::kTaken: return Decided::kAgain;
    case NewFile::Placed::kElsewhere: return MoveBeside(now);
    case NewFile::Placed::kHeld:
      // A reader that let go of the file a moment later gets the old
      // signature whole, and the new one is a new file as usual.
      if (held_pauses_ < kHeldPauses) {
        ++held_pauses_;
        std::this_thread::sleep_for(kHeldPause);
        return Decided::kAgainAfterPause;
      }
      return replacing ? WriteInPlace(now) : NotWritten(Said());
    case NewFile::Placed::kRefusedThere: return replacing ? WriteInPlace(now) : NotWritten(Said());
    case NewFile::Placed::kFailed:
    case NewFile::Placed::kMisused: return NotWritten(Said());
  }
  return NotWritten("");
}

// The name now leads to another directory (a link pointed elsewhere), or
// the content waits in memory: a new file is made in the place of now and
// given the content, and the commit decides again.
OutputFile::Decided OutputFile::MoveBeside(TargetFile* now) {
  auto moved = std::make_unique<NewFile>();
  switch (moved->Make(*now)) {
    case NewFile::Made::kMade: break;
    case NewFile::Made::kRefused:
      if (now->found() == TargetFile::Found::kExisting) return WriteInPlace(now);
      return NotWritten(now->place_open() ? Said() : kFolderTakesNoFiles);
    case NewFile::Made::kFailed:
    case NewFile::Made::kMisused: return NotWritten(Said());
  }
  if (!Copy(WritingTo(moved->stream()))) return NotWritten(Said());
  new_file_ = std::move(moved);
  into_ = Into::kNewFile;
  memory_.clear();
  return Decided::kAgain;
}

// A failed write puts the old content back; so does a copy that can't
// read what it copies. The name is looked at again once the lock is held
// (or could not be): while the run waited for it, another run's
// replacement, an editor's save or a link pointed elsewhere may have put
// another file there, and then the commit decides again, nothing written.
OutputFile::Decided OutputFile::WriteInPlace(TargetFile* now) {
  std::uint64_t content = 0;
  if (!Copy([&content](const char*, std::size_t part) {
        content += part;
        return true;
      })) {
    return NotWritten(Said());
  }
  InPlaceFile in_place;
  const bool begun = in_place.Begin(now, content) == InPlaceFile::Step::kDone;
  if (IdentityOf(path_) != now->identity()) {
    in_place.Abandon();
    return Decided::kAgain;
  }
  if (!begun) return NotWritten(in_place.why());
  if (!Copy([&in_place](const char* bytes, std::size_t size) {
        return in_place.Write(bytes, size) == InPlaceFile::Step::kDone;
      })) {
    // A write that failed said why; a read of the content, the system.
    const std::string why = in_place.why().empty() ? Said() : in_place.why();
    in_place.Abandon();
    return NotWritten(why);
  }
  return in_place.Finish() == InPlaceFile::Step::kDone ? Decided::kDone
                                                       : NotWritten(in_place.why());
}

// The name leads to a device or a FIFO by now: written as it is.
OutputFile::Decided OutputFile::WriteThrough(TargetFile* now) {
  File file = now->TakeForWriting().value_or(File());
  if (file.get() == nullptr) return NotWritten(Said());
  const bool copied = Copy(WritingTo(file.get()));
  const std::string why = copied ? std::string() : Said();
  if (!file.Close() && copied) return NotWritten(Said());
  return copied ? Decided::kDone : NotWritten(why);
}

// Hands put the content written, a block at a time; false when put or a
// read fails.
template <typename Put>
bool OutputFile::Copy(Put put) {
  if (into_ == Into::kMemory) return put(memory_.data(), memory_.size());
  std::FILE* stream = new_file_->stream();
  if (stream != nullptr && std::fflush(stream) != 0) return false;
  std::array<char, std::size_t{64} * 1024> block;
  for (std::uint64_t offset = 0;;) {
    const std::optional<std::size_t> got = new_file_->ReadAt(offset, block.data(), block.size());
    if (!got) return false;
    if (*got == 0) return true;
    if (!put(block.data(), *got)) return false;
    offset += *got;
  }
}

}  // namespace tevra
