#include "system/system_error.h"

namespace tevra {

std::string ShownMessage(std::string message, SystemError error) {
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error.code) : message;
}

std::string SystemErrorText(SystemError error) { return ShownMessage(SystemMessage(error), error); }

}  // namespace tevra
