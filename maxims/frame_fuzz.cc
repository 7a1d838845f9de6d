// Expands arbitrary templates and copies arbitrary include files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "maxims/frame.h"
#include "system/fixed_clock_test_util.h"
#include "testing/files.h"
#include "testing/fuzz_support.h"
#include "text/line_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tevra;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Only the first 255 bytes of the input's first part become the template.
  const std::string text(FuzzPart(input, 0).substr(0, 255));
  const std::string_view include = FuzzPart(input, 1);

  std::string out;
  TextSink out_sink = TextSink::InMemory(&out);
  ExpandTemplate(text, FixedClock, &out_sink);
  FUZZ_CHECK(out.size() <= text.size() * 6 + 1);  // "$V" is the longest, 2 for 12
  // Without a "$" no macro can start, so the text has to come out unchanged.
  if (text.find('$') == std::string::npos) FUZZ_CHECK(out == text);

  const std::string path = FuzzDirectory() + "/include";
  WriteFileBytes(path, include);
  // The sink still writes into out, so the template's text is cleared to leave the include's bytes
  // alone for the check.
  out.clear();
  WriteFrame({Frame::Kind::kIncludeFile, path}, FixedClock, &out_sink);
  const std::string_view text_of_include = PastByteOrderMark(include);
  // Without an end mark find gives npos, and substr then keeps the whole text, so one check covers
  // both cases.
  FUZZ_CHECK(out == text_of_include.substr(0, text_of_include.find('\x1A')));
  return 0;
}
