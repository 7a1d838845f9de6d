/*
 * Builds the console lines that carry a count or a file name, by plain concatenation.
 */
#include "app/messages.h"

namespace tevra {

namespace {

// "N°" in the console's characters.
std::string Number(ConsoleCharset charset) {
  return charset == ConsoleCharset::kUtf8 ? "N\xC2\xB0" : "N\xF8";
}

}  // namespace

std::string CountMessage(std::int32_t MaximCount, ConsoleCharset charset) {
  return Number(charset) + " di frasi disponibili: " + std::to_string(MaximCount);
}

std::string UsedCountsMessage(std::int32_t UsedCount, std::int32_t MaximCount,
                              ConsoleCharset charset) {
  // The subtraction is done in 64 bits, so no pair of counts overflows; 5 used of 2 gives -3.
  return Number(charset) + " delle frasi usate: " + std::to_string(UsedCount) + "\n\r" +
         Number(charset) + " delle frasi mai usate (esclusa l'attuale): " +
         std::to_string(std::int64_t{MaximCount} - UsedCount);
}

std::string MaximsMissingMessage(const std::string& name) {
  // \a is complete in itself, while \x07 would take the following A as another hex digit.
  return "\aAttenzione!!! Il file delle massime " + name + " non esiste!";
}

std::string CannotCreateMessage(const std::string& name) {
  return "\aAttenzione!! Non riesco a creare" + name;
}

std::string WriteFailedMessage(const std::string& name) {
  return "\aAttenzione!! Errore di scrittura su " + name;
}

}  // namespace tevra
