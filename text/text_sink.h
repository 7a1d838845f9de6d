#ifndef TEVRA_TEXT_TEXT_SINK_H_
#define TEVRA_TEXT_TEXT_SINK_H_

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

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

  /// A sink that appends to *memory, which must outlive it.
  static TextSink InMemory(std::string* memory);

  /// A sink that writes everything to *first, then to *second, a whole line
  /// at a time for WriteLine (both must outlive it, and may be one sink,
  /// which then gets everything twice).
  /// Each keeps its own failed state: one that fails does not stop the
  /// other. The tee is failed when either is.
  static TextSink Tee(TextSink* first, TextSink* second);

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

  /// Makes the sink fail like a full disk once bytes more have been written:
  /// what fits is written, the rest is not. For tests; not for a tee.
  void FailAfter(std::uint64_t bytes) { room_ = bytes; }

 private:
  std::FILE* file_ = nullptr;
  std::string* memory_ = nullptr;
  TextSink* first_ = nullptr;  // a tee's two sinks
  TextSink* second_ = nullptr;
  std::uint64_t room_ = std::numeric_limits<std::uint64_t>::max();
  bool failed_ = false;
};

}  // namespace tevra

#endif  // TEVRA_TEXT_TEXT_SINK_H_
