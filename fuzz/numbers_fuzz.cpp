// SPDX-License-Identifier: MIT
// ParseNumber and FormatFixed on arbitrary texts and values.
#include "fuzz_support.h"
#include "textio/numbers.h"

#include <cmath>
#include <cstring>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  if (size < 2)
    return 0;
  const int32_t width = static_cast<uint8_t>(bytes[0]) + (bytes[0] & 1) * 40; // 0..295
  const int32_t decimals = static_cast<int8_t>(bytes[1]) + 10;                // -118..137
  const std::u16string text = DecodeText(bytes.substr(2));

  Extended value = 0;
  try {
    const ParsedNumber parsed = ParseNumber(text);
    FUZZ_CHECK(parsed.errorPos >= 0 && static_cast<size_t>(parsed.errorPos) <= text.size() + 1);
    FUZZ_CHECK(!std::isnan(parsed.value));
    FUZZ_CHECK(parsed.errorPos == 0 || !std::signbit(parsed.value)); // a failed parse gives the bare digits
    value = parsed.value;
  } catch (const Failure &failure) {
    FUZZ_CHECK(std::string_view(failure.what()) == kOverflowMessage);
    return 0;
  }

  // The text of any extended value is never shorter than its width (capped at 255) and holds only the
  // characters of a number.
  for (Extended x : {value, -value}) {
    const std::u16string out = FormatFixed(x, width, decimals);
    FUZZ_CHECK(out.size() >= static_cast<size_t>(std::min(width, 255)));
    for (char16_t c : out)
      FUZZ_CHECK(c == u' ' || c == u'-' || c == u'+' || c == u'.' || c == u'E' || (c >= u'0' && c <= u'9') ||
                 c == u'I' || c == u'n' || c == u'f' || c == u'N' || c == u'a');
    // A fixed-form text of a finite value parses back, with the sign of the value (or as zero).
    if (std::isfinite(x) && std::fabs(x) < 1e30L && decimals >= 0) {
      const ParsedNumber back = ParseNumber(out);
      FUZZ_CHECK(back.errorPos == 0);
      FUZZ_CHECK(std::signbit(back.value) == std::signbit(x) || back.value == 0);
    }
    // Below 10, the text with 17 decimals holds every digit FormatFixed reduced the value to: parsed back
    // and written again with 17 decimals, it gives the same text, to the digit.
    if (std::isfinite(x) && std::fabs(x) < 10) {
      const std::u16string digits = FormatFixed(x, 0, 17);
      const ParsedNumber back = ParseNumber(digits);
      FUZZ_CHECK(back.errorPos == 0);
      FUZZ_CHECK(FormatFixed(back.value, 0, 17) == digits);
    }
    // The results line's formats, whose fast path must give FormatFixed's own text, also for the value as
    // a double and a single.
    if (std::isfinite(x) && std::fabs(x) < 1e30L)
      for (Extended y :
           {x, static_cast<Extended>(static_cast<double>(x)), static_cast<Extended>(static_cast<float>(x))})
        for (const auto &[w, d] : {std::pair{11, 5}, std::pair{10, 3}}) {
          char fast[kFormattedCapacity];
          const std::u16string exact = FormatFixed(y, w, d);
          FUZZ_CHECK(std::u16string(fast, fast + FormatFixedTo(fast, y, w, d)) == exact);
        }
  }
  return 0;
}
