#ifndef TEVRA_OUTPUT_OUTPUT_FILE_H_
#define TEVRA_OUTPUT_OUTPUT_FILE_H_

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "system/cause.h"
#include "system/file.h"
#include "system/file_identity.h"
#include "system/new_file.h"
#include "system/target_file.h"
#include "text/text_sink.h"

namespace tevra {

/// The destination of the framed maxim: nothing (what is written is
/// discarded), standard output, or a file, as the system lets this user
/// write it. What is done with a file is decided when it is committed, by
/// what its name leads to at that moment (see Close): what the run found
/// when it started only says where to write meanwhile.
///
/// States:
///
///   kIdle    --Open-->              kOpened: opened_ holds what the name led
///                                   to (a FIFO has waited for its reader),
///                                   or nothing (a file kept apart)
///   kIdle, kOpened --Create-->      kWriting, into_ one of: kNewFile (new_file_
///                                   in the place of the name), kMemory
///                                   (memory_; the place refuses new files),
///                                   kThrough (through_: the file opened
///                                   itself, a device, a FIFO, or a copy of
///                                   one of the program's own descriptors),
///                                   kStandardOutput (sink_ is the one
///                                   given); or kClosed, false, nothing made
///   kIdle    --UseStandardOutput--> kWriting, kStandardOutput
///   kWriting --Close-->             kClosed: kNewFile and kMemory committed
///                                   to what the name leads to then; kWritten,
///                                   kNameNotFlushed or kFailed
///   other    --Close-->             kClosed: kWritten where nothing was
///                                   written (no output file), else kFailed
class OutputFile {
 public:
  /// How often a commit decides again when the name changes under it (runs
  /// at once replace it again and again) before it gives up.
  static constexpr int kDecisions = 16;
  /// How long a commit waits, at most, for another program that holds the
  /// file to replace open without sharing its deletion (a reader on
  /// Windows) to let it go, before the file is written in place under it;
  /// it looks again after each pause.
  static constexpr std::chrono::milliseconds kHeldPause{50};
  static constexpr int kHeldPauses = 20;
  /// What standard error says of an output file that is one of the files
  /// kept apart.
  static constexpr const char* kKeptApart =
      "is tevra.cfg, the maxims file, the usage log or the program itself, which the output "
      "must not be";

  /// No output file: writes are discarded.
  OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  /// Opens the file at path for writing, changing nothing in it, so that
  /// a FIFO waits for its reader here, before the run takes any lock; one
  /// of the files in keep_apart is not opened.
  void Open(const std::string& path, const std::vector<FileIdentity>& keep_apart);

  /// Makes the output the file at path (opened by Open, or now). Returns
  /// false, making nothing, when the system refuses to let it be written
  /// (an empty name or one with a control character, a directory,
  /// permission, a link it won't follow, a missing directory), when it is
  /// one of the files in keep_apart, or when a new file can't be made in
  /// its place for a reason other than a place that refuses new files (no
  /// room, no inodes). A name that leads to one of the program's own open
  /// descriptors (see TargetFile::OwnDescriptor) is written through it,
  /// where the shell put it, never replaced, never cut: standard output
  /// through *standard_output, when that is given.
  bool Create(const std::string& path, const std::vector<FileIdentity>& keep_apart,
              TextSink* standard_output = nullptr);

  /// Makes the output standard output, written through *standard_output.
  void UseStandardOutput(TextSink* standard_output);

  /// Where the output is written.
  TextSink* sink() { return sink_; }

  /// How Close ended: kNameNotFlushed, the new file took the name but the
  /// directory's names could not be written out to the disk after (the
  /// signature is there, and a power cut may take the name back).
  enum class Closed { kWritten, kNameNotFlushed, kFailed };

  /// Ends the output. A file is opened again through its name, and the
  /// file it leads to now is what counts, with its place, kind, links,
  /// owner, mode, group, ACL and attributes as they are now: a regular file
  /// of this user's with one link, in a place that lets names change, is
  /// replaced by the new file (which gets exactly those), as is nothing at
  /// all (where the name is still free) and a link to nothing (the file is
  /// made where it leads, at the end); anything else is written in place
  /// (see InPlaceFile); one of the files in keep_apart is never written.
  /// kFailed when a write, a flush, the close or the replacement failed:
  /// then the file the name leads to is as it was, and nothing the run made
  /// is left.
  Closed Close();

  /// Why the last Create or Close failed, for standard error: one cause,
  /// with the system's own text where the system said why; none while
  /// neither has.
  const Causes& causes() const { return causes_; }

 private:
  enum class State { kIdle, kOpened, kWriting, kClosed };
  enum class Into { kNothing, kStandardOutput, kNewFile, kMemory, kThrough };
  enum class Decided { kDone, kDoneNameNotFlushed, kFailed, kAgain, kAgainAfterPause };

  static bool Replaceable(const TargetFile& file);
  bool WriteThroughDescriptor(int descriptor, TextSink* standard_output);
  bool WriteThroughFile(File file);
  Closed Commit();
  TargetFile* LookAgain(TargetFile* fresh);
  Decided CommitTo(TargetFile* now);
  void OpenUnlessKeptApart(TargetFile* target, bool wait) const;
  Decided Place(TargetFile* now, NewFile::Naming naming);
  Decided MoveBeside(TargetFile* now);
  Decided WriteInPlace(TargetFile* now);
  Decided WriteThrough(TargetFile* now);
  template <typename Put>
  bool Copy(Put put);
  bool Refused(std::string what);
  Decided NotWritten(const std::string& why);
  Decided KeptApart();

  State state_ = State::kIdle;
  Into into_ = Into::kNothing;
  std::string path_;
  std::vector<FileIdentity> keep_apart_;
  int held_pauses_ = 0;                // the commit's pauses for a file held open
  TargetFile opened_;                  // what the name led to when opened
  std::unique_ptr<NewFile> new_file_;  // kNewFile
  std::string memory_;                 // kMemory
  File through_;                       // kThrough
  TextSink file_sink_;
  TextSink* sink_ = &file_sink_;
  Causes causes_;
};

}  // namespace tevra

#endif  // TEVRA_OUTPUT_OUTPUT_FILE_H_
