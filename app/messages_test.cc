/*
 * Pins the exact bytes of the message builders and constants through two tables of cases, each
 * pairing a produced line with a literal written by hand. Changing a message's wording, its bell
 * or its line-break order therefore fails here until the literal is changed too. No console or
 * file is involved, since the functions only return strings.
 */
#include "app/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace tevra {
namespace {

// The console's bytes are what terminals and scripts see, so they are
// written out here byte by byte, never built from the messages themselves.
TEST(MessagesTest, EveryLineHasItsBytes) {
  // The literals break after \x07 because a hexadecimal escape takes in every hex digit that
  // follows: joined to "Attenzione", it would read \x07A, a single byte.
  const struct {
    std::string line;
    std::string bytes;
  } cases[] = {
      {std::string(kBanner), "Tevra - Tevra Quindal v. 2.8 - una massima a ogni avvio"},
      {std::string(kShortConfiguration), "errore di cfg"},
      {MaximsMissingMessage("massime.txt"),
       "\x07"
       "Attenzione!!! Il file delle massime massime.txt non esiste!"},
      {MaximsMissingMessage(""),
       "\x07"
       "Attenzione!!! Il file delle massime  non esiste!"},
      {CountMessage(12), "N\xF8 di frasi disponibili: 12"},
      {CountMessage(0), "N\xF8 di frasi disponibili: 0"},
      {UsedCountsMessage(3, 12),
       "N\xF8 delle frasi usate: 3\x0A\x0D"
       "N\xF8 delle frasi mai usate (esclusa l'attuale): 9"},
      {UsedCountsMessage(5, 2),
       "N\xF8 delle frasi usate: 5\x0A\x0D"
       "N\xF8 delle frasi mai usate (esclusa l'attuale): -3"},
      // A terminal on Linux gets the degree sign in UTF-8.
      {CountMessage(12, ConsoleCharset::kUtf8), "N\xC2\xB0 di frasi disponibili: 12"},
      {UsedCountsMessage(3, 12, ConsoleCharset::kUtf8),
       "N\xC2\xB0 delle frasi usate: 3\x0A\x0D"
       "N\xC2\xB0 delle frasi mai usate (esclusa l'attuale): 9"},
      {std::string(kAllUsedMessage), "Tutte le frasi sono state usate almeno una volta.."},
      {CannotCreateMessage("/home/anna/.signature"),
       "\x07"
       "Attenzione!! Non riesco a creare/home/anna/.signature"},
      {WriteFailedMessage("/home/anna/.signature"),
       "\x07"
       "Attenzione!! Errore di scrittura su /home/anna/.signature"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.line, c.bytes);
  }
}

// The last case covers both sides of the escaping rule: 0x1A is below 32 and 0x7F is the one
// higher byte escaped, while 0xF8 passes unchanged. Backslashes are not doubled either.
TEST(MessagesTest, ACauseLineQuotesTheNameAndShowsItsControlCharacters) {
  const struct {
    Cause cause;
    std::string bytes;
  } cases[] = {
      {{"/home/anna/tevra /tevra.log", "a trap"}, "tevra: \"/home/anna/tevra /tevra.log\": a trap"},
      {{"", "no name"}, "tevra: \"\": no name"},
      {{"C:\\tevra\\new.txt", "x"}, "tevra: \"C:\\tevra\\new.txt\": x"},
      {{"a\nb\rc\td\x1A\x7F\xF8", "x"}, "tevra: \"a<LF>b<CR>c<TAB>d<0x1A><0x7F>\xF8\": x"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every differing case.
  for (const auto& c : cases) EXPECT_EQ(CauseLine(c.cause), c.bytes);
}

}  // namespace
}  // namespace tevra
