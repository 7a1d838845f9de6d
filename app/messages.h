#ifndef TEVRA_APP_MESSAGES_H_
#define TEVRA_APP_MESSAGES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "system/cause.h"

namespace tevra {

// Every line the run writes to the console of its own, without its CR LF.
// Console text is in code page 437: byte 248 is the degree sign of "N°".

/// The banner line that every run starts with. It says 2.8 where the $V macro
/// says 2.9: the two have always differed, and signatures made with $V keep
/// their text.
constexpr std::string_view kBanner = "Tevra - Tevra Quindal v. 2.8 - una massima a ogni avvio";

/// tevra.cfg held fewer than six settings.
constexpr std::string_view kShortConfiguration = "errore di cfg";

/// Every maxim has been used: a new cycle starts.
constexpr std::string_view kAllUsedMessage = "Tutte le frasi sono state usate almeno una volta..";

/// How the console shows the one character of Tevra's own messages beyond
/// ASCII, the degree sign of "N°": as code page 437's byte 248 (to files,
/// pipes and Windows consoles) or in UTF-8 (to a terminal on Linux).
enum class ConsoleCharset { kCodePage437, kUtf8 };

/// The number of maxims.
std::string CountMessage(std::int32_t MaximCount,
                         ConsoleCharset charset = ConsoleCharset::kCodePage437);

/// The numbers of used and never-used maxims, with the LF CR between the two
/// halves that the line has always had.
std::string UsedCountsMessage(std::int32_t UsedCount, std::int32_t MaximCount,
                              ConsoleCharset charset = ConsoleCharset::kCodePage437);

/// The maxims file name can't be opened; starts with the bell.
std::string MaximsMissingMessage(const std::string& name);

/// The output file name can't be created; starts with the bell.
std::string CannotCreateMessage(const std::string& name);

/// Writing the output file name failed; starts with the bell.
std::string WriteFailedMessage(const std::string& name);

/// The standard-error line of cause, without its CR LF: "tevra: ", the
/// file's name in double quotes (so that spaces show), a colon, a space and
/// what was found. A control character of the name is shown as <CR>, <LF>,
/// <TAB> or <0x> and two hexadecimal digits, so that the line stays one.
std::string CauseLine(const Cause& cause);

}  // namespace tevra

#endif  // TEVRA_APP_MESSAGES_H_
