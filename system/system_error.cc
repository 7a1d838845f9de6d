/*
 * Makes the text shown for a failed system call, trimming the raw message and falling back to
 * another language or the bare code.
 */
#include "system/system_error.h"

namespace tevra {

std::string ShownMessage(std::string message, SystemError error) {
  // Strips any mix from the end inwards: "Denied. \r\n" becomes "Denied", and "..." becomes empty.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error.code) : message;
}

std::string MessageInEnglishFirst(const std::function<std::string(MessageLanguage)>& message_in) {
  std::string text = message_in(MessageLanguage::kEnglish);
  return text.empty() ? message_in(MessageLanguage::kSystems) : text;
}

std::string SystemErrorText(SystemError error) { return ShownMessage(SystemMessage(error), error); }

}  // namespace tevra
