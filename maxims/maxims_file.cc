#include "maxims/maxims_file.h"

#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "maxims/frame.h"
#include "text/path.h"

namespace tevra {
namespace {

bool IsSeparator(const std::string& line) { return !line.empty() && line[0] == '@'; }

bool NoOutputFile(const Settings& settings) {
  return !settings.OutputFile.empty() && settings.OutputFile[0] == '0';
}

// A directory is never an output file, whatever fopen makes of it.
std::FILE* CreateOutputFile(const std::string& path) {
  std::error_code error;
  if (!IsUsablePath(path) || std::filesystem::is_directory(path, error)) return nullptr;
  return std::fopen(path.c_str(), "wb");
}

void ReportFatal(TextSink* console, const std::string& message) {
  WriteLine(console, "\a" + message);
}

}  // namespace

bool CountMaxims(const Settings& settings, TextSink* console, std::int32_t* count) {
  *count = 0;
  LineReader reader;
  if (OpenLineReader(settings.MaximsFile, &reader) != OpenStatus::kOpened) {
    ReportFatal(console,
                "Attenzione!!! Il file delle massime " + settings.MaximsFile + " non esiste!");
    return false;
  }
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
  *count = static_cast<std::int32_t>(SkipPastLinesStartingWith(&reader, '@', kMost));
  return true;
}

void SkipToMaxim(LineReader* reader, std::int32_t k) { SkipPastLinesStartingWith(reader, '@', k); }

void CopyMaxim(LineReader* reader, TextSink* console, TextSink* out) {
  std::string line;
  while (!AtEnd(reader)) {
    ReadLine(reader, &line);
    if (IsSeparator(line)) return;
    if (AtEnd(reader) && line.empty()) return;
    WriteLine(console, line);
    WriteLine(out, line);
  }
}

WriteStatus WriteMaxim(std::int32_t k, const Settings& settings, Clock clock, TextSink* console) {
  LineReader reader;
  OpenLineReader(settings.MaximsFile, &reader);
  SkipToMaxim(&reader, k);

  TextSink out;  // discards, for no output file
  std::FILE* file = nullptr;
  if (settings.OutputFile.empty()) {
    out = *console;
  } else if (!NoOutputFile(settings)) {
    file = CreateOutputFile(settings.OutputFile);
    if (file == nullptr) {
      ReportFatal(console, "Attenzione!! Non riesco a creare" + settings.OutputFile);
      return WriteStatus::kCannotCreate;
    }
    out.file = file;
  }

  WriteFrame(settings.Header, clock, &out, console);
  CopyMaxim(&reader, console, &out);
  WriteFrame(settings.Footer, clock, &out, console);

  bool failed = false;
  if (file != nullptr) {
    failed = std::ferror(file) != 0;
    failed = std::fclose(file) != 0 || failed;
  } else if (out.file != nullptr) {
    failed = std::fflush(out.file) != 0 || std::ferror(out.file) != 0;
  }
  if (failed) {
    ReportFatal(console, "Attenzione!! Errore di scrittura su " + settings.OutputFile);
    return WriteStatus::kWriteFailed;
  }
  return WriteStatus::kWritten;
}

}  // namespace tevra
