#ifndef TEVRA_TEXT_TEXT_SINK_H_
#define TEVRA_TEXT_TEXT_SINK_H_

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "system/system_error.h"

namespace tevra {

/// The line end of every line written: CR LF.
constexpr std::string_view kLineEnd = "\r\n";

/// Where written text goes: an open stream, a string in memory, two other
/// sinks, or nowhere. Once a write has failed the sink is failed for good
/// and writes nothing more.
class TextSink {
 public:
  /// A sink that discards everything and never fails.
  TextSink() = default;

  /// A sink that writes to file, which must outlive it.
  static TextSink OnFile(std::FILE* file);

  /// A sink that appends to *memory, which must outlive it; a write that
  /// memory can't take fails the sink, as on a full disk.
  static TextSink InMemory(std::string* memory);

  /// A sink that writes everything to *first, then to *second, a whole line
  /// at a time for WriteLine (both must outlive it, and may be one sink,
  /// which then gets everything twice).
  /// Each keeps its own failed state: one that fails does not stop the
  /// other. The tee is failed when either is.
  static TextSink Tee(TextSink* first, TextSink* second);

  /// Writes text to a wide-text console in one call; returns how many of
  /// its UTF-16 units the console took (0: the call failed).
  using WideWrite = std::size_t (*)(std::u16string_view text);

  /// A sink that writes to *target (which must outlive it) for a terminal
  /// that shows UTF-8: each line that WriteLine writes and that is not UTF-8
  /// is taken for code page 437 and written converted to UTF-8, except a
  /// line of the longest length whose only fault is its last character
  /// cut short, which is UTF-8 cut, written without that character's part.
  /// Write passes bytes on unchanged.
  static TextSink ShowingCodePage437AsUtf8(TextSink* target);

  /// A sink that writes to *target (which must outlive it) for a console
  /// that takes wide text: each line that WriteLine writes and that is
  /// UTF-8 beyond ASCII (or UTF-8 cut, as above, less the cut part) goes
  /// through write_wide (called again for what it did not take), after
  /// what *target holds has been passed on, and its line end to *target;
  /// every other line, and one that write_wide stopped taking, goes as its
  /// bytes (the part it took then shows twice). Write passes bytes on
  /// unchanged.
  static TextSink ShowingUtf8Wide(TextSink* target, WideWrite write_wide);

  /// Writes bytes unchanged; a write that can't be done fails the sink.
  void Write(std::string_view bytes);

  /// Writes line followed by CR LF.
  void WriteLine(std::string_view line);

  /// Passes what the stream holds (a tee's: both streams) on to the
  /// system; returns false, failing the sink, when that fails or the sink
  /// had failed before.
  bool Flush();

  /// True once a write or a flush has failed.
  bool failed() const;

  /// What the system said of the write or flush that failed a stream's
  /// sink; nothing while it has not failed, for memory that could not take
  /// more, or for the room that FailAfter left.
  std::optional<SystemError> error() const;

  /// Makes the sink fail like a full disk once bytes more have been written:
  /// what fits is written, the rest is not. For tests; not for a tee or a
  /// sink that shows lines for a console.
  void FailAfter(std::uint64_t bytes) { room_ = bytes; }

 private:
  std::FILE* file_ = nullptr;
  std::string* memory_ = nullptr;
  TextSink* first_ = nullptr;  // a tee's two sinks
  TextSink* second_ = nullptr;
  // A console's sink: where it writes, and how it shows lines there.
  enum class Shown { kCodePage437AsUtf8, kUtf8Wide };
  void WriteShownLine(std::string_view line);
  bool WriteWide(std::string_view line);
  TextSink* target_ = nullptr;
  Shown shown_ = Shown::kCodePage437AsUtf8;
  WideWrite write_wide_ = nullptr;
  std::uint64_t room_ = std::numeric_limits<std::uint64_t>::max();
  bool failed_ = false;
  std::optional<SystemError> error_;
};

}  // namespace tevra

#endif  // TEVRA_TEXT_TEXT_SINK_H_
