/*
 * Builds the texts of the run's console lines and of a standard-error cause line as plain strings,
 * leaving the writing and the closing CR LF to the caller. Both count messages take their prefix
 * from Number, so one line never mixes two charsets. CauseLine escapes only the file name, through
 * Quoted; the cause's own text goes in as it stands.
 */
#include "app/messages.h"

namespace tevra {

namespace {

// "N°" in the console's characters.
std::string Number(ConsoleCharset charset) {
  return charset == ConsoleCharset::kUtf8 ? "N\xC2\xB0" : "N\xF8";
}

// name as CauseLine shows it.
std::string Quoted(const std::string& name) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (const char c : name) {
    // Where char is signed, a byte such as 0xF8 would be negative: it would fail the test against
    // 32 and index kDigits out of range.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte != 127) {
      quoted += c;
    } else if (c == '\r') {
      quoted += "<CR>";
    } else if (c == '\n') {
      quoted += "<LF>";
    } else if (c == '\t') {
      quoted += "<TAB>";
    } else {
      quoted += std::string("<0x") + kDigits[byte >> 4] + kDigits[byte & 15] + ">";
    }
  }
  return quoted + "\"";
}

}  // namespace

std::string CountMessage(std::int32_t MaximCount, ConsoleCharset charset) {
  return Number(charset) + " di frasi disponibili: " + std::to_string(MaximCount);
}

std::string UsedCountsMessage(std::int32_t UsedCount, std::int32_t MaximCount,
                              ConsoleCharset charset) {
  // Widening to 64 bits keeps the subtraction from overflowing, and the result may be negative: 2
  // maxims with 5 used give -3.
  return Number(charset) + " delle frasi usate: " + std::to_string(UsedCount) + "\n\r" +
         Number(charset) + " delle frasi mai usate (esclusa l'attuale): " +
         std::to_string(std::int64_t{MaximCount} - UsedCount);
}

std::string MaximsMissingMessage(const std::string& name) {
  return "\aAttenzione!!! Il file delle massime " + name + " non esiste!";
}

std::string CannotCreateMessage(const std::string& name) {
  return "\aAttenzione!! Non riesco a creare" + name;
}

std::string WriteFailedMessage(const std::string& name) {
  return "\aAttenzione!! Errore di scrittura su " + name;
}

std::string CauseLine(const Cause& cause) {
  return "tevra: " + Quoted(cause.file) + ": " + cause.what;
}

}  // namespace tevra
