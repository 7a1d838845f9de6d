#include "app/messages.h"

namespace tevra {

std::string CountMessage(std::int32_t MaximCount) {
  return "N\xF8 di frasi disponibili: " + std::to_string(MaximCount);
}

std::string UsedCountsMessage(std::int32_t UsedCount, std::int32_t MaximCount) {
  return "N\xF8 delle frasi usate: " + std::to_string(UsedCount) + "\n\r" +
         "N\xF8 delle frasi mai usate (esclusa l'attuale): " +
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

}  // namespace tevra
