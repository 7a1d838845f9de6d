/*
 * Opens a maxims file, counts its maxims and places a reader at a chosen one. A file that fits one
 * block is served from memory, a larger one by seeking. CountMaxims fills the marks from which
 * ReadFromMaxim takes its start.
 */
#include "maxims/maxims_file.h"

#include <limits>

#include "system/processor.h"

namespace tevra {
namespace {

bool IsSeparator(const std::string& line) { return !line.empty() && line[0] == '@'; }

}  // namespace

OpenStatus MaximsFile::Open(const std::string& path) {
  const OpenStatus status = OpenForReading(path, &file_, &facts_);
  if (status != OpenStatus::kOpened) return status;
  if (facts_.size > block_size_) return status;
  // Small enough for one block: read once, and both passes go over memory.
  text_ = AlignedBuffer(static_cast<std::size_t>(facts_.size));
  // The count fread returns is kept, so a short read leaves the buffer's unread tail out.
  text_size_ = facts_.size == 0 ? 0 : std::fread(text_.data(), 1, text_.size(), file_.get());
  in_memory_ = true;
  file_.Close();
  return status;
}

LineReader MaximsFile::ReadFrom(const LineMark& mark) {
  // Returned without a source when no file is open or the seek fails.
  LineReader reader;
  // In memory the count passes one block, so its only mark is the start.
  if (in_memory_) {
    reader = LineReader(std::string_view(text_.data(), text_size_));
  } else if (file_.get() != nullptr && SeekFile(file_.get(), mark.offset)) {
    reader = LineReader(file_.get(), facts_.size, block_size_, mark.offset);
    reader.ResumeAfter(mark);
  }
  reader.UseAvx2(facts_.size >= kVectorsFrom && HasAvx2());
  return reader;
}

std::int32_t MaximsFile::CountMaxims() {
  LineReader reader = ReadFrom(LineMark());
  // This limit keeps the cast below from overflowing.
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(reader.SkipPastLinesStartingWith('@', kMost, &marks_));
}

LineReader MaximsFile::ReadFromMaxim(MaximIndex k) {
  const LineMark mark = marks_.LastBefore(k);
  LineReader reader = ReadFrom(mark);
  // Separators before the mark are already passed: for k = 250 and 200 passed, 50 remain.
  reader.SkipPastLinesStartingWith('@', k - mark.passed);
  return reader;
}

void CopyMaxim(LineReader* reader, TextSink* out) {
  std::string line;
  while (!reader->AtEnd()) {
    reader->ReadLine(&line);
    if (IsSeparator(line)) return;
    // An empty last line is not written; empty lines within a maxim are.
    if (reader->AtEnd() && line.empty()) return;
    out->WriteLine(line);
  }
}

}  // namespace tevra
