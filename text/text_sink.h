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

/// Where written text goes: an open stream, a string in memory, or nowhere.
/// Once a write has failed the sink is failed for good and writes nothing
/// more.
class TextSink {
 public:
  /// A sink that discards everything and never fails.
  TextSink() = default;

  /// A sink that writes to file, which must outlive it.
  static TextSink OnFile(std::FILE* file);

  /// A sink that appends to *memory, which must outlive it.
  static TextSink InMemory(std::string* memory);

  /// Writes bytes unchanged; a write that can't be done fails the sink.
  void Write(std::string_view bytes);

  /// Writes line followed by CR LF.
  void WriteLine(std::string_view line);

  /// Passes what the stream holds on to the system; returns false, failing
  /// the sink, when that fails or the sink had failed before.
  bool Flush();

  /// True once a write or a flush has failed.
  bool failed() const { return failed_; }

  /// Makes the sink fail like a full disk once bytes more have been written:
  /// what fits is written, the rest is not. For tests.
  void FailAfter(std::uint64_t bytes) { room_ = bytes; }

 private:
  std::FILE* file_ = nullptr;
  std::string* memory_ = nullptr;
  std::uint64_t room_ = std::numeric_limits<std::uint64_t>::max();
  bool failed_ = false;
};

}  // namespace tevra

#endif  // TEVRA_TEXT_TEXT_SINK_H_
