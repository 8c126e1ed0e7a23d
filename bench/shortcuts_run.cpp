// SPDX-License-Identifier: MIT
// The long differential run of the interpolation's shortcuts in double against its extended steps, over
// the whole chain from the position's text to the height's text: random "LAT LON" texts parsed
// (ParseNumber, then ToDouble and ToSingle as the console program takes them), the height interpolated by
// every method both ways (InterpolateGridBy, InterpolateMethodBy: Steps::Shortcuts against
// Steps::Extended), and both heights formatted as the results line writes them (FormatFixedTo, 10 and 3)
// and compared byte for byte, the heights bit for bit. The grid: a smooth surface with the noise of
// heights written to three decimals, crossing zero, with no-data nodes here and there, and subnormal and
// huge heights in one corner. Prints the count of each method, its mismatches (the first few) and the
// time it took.
//
//   shortcuts_run [millions of positions, default 20] [seed]
//
// In a build with the software extended type the extended steps are the software type's; in the plain
// x86 build they are the x87 unit's, so the same run also holds the shortcuts to the hardware.
#include "base/failure.h"
#include "grid/interpolate.h"
#include "grid/methods.h"
#include "textio/extended.h"
#include "textio/numbers.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int32_t kRows = 361, kColumns = 721; // 0.5 degree steps over 90 S..90 N, 180 W..180 E

std::u16string Text(const char *ascii) {
  return std::u16string(ascii, ascii + std::strlen(ascii));
}

} // namespace

int main(int argc, char **argv) {
  const double millions = argc > 1 ? std::atof(argv[1]) : 20;
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const long count = static_cast<long>(millions * 1e6);
  std::mt19937_64 random(seed);

  auto store = std::make_unique<GridStore>();
  for (int32_t j = 1; j <= kColumns; ++j)
    for (int32_t i = 1; i <= kRows; ++i) {
      const double smooth = 60 * std::sin(i * 0.037) * std::cos(j * 0.021) - 12.5;
      const double noise = static_cast<double>(random() % 2001) / 1000 - 1;
      // Heights as a grid file holds them: three decimals, read to the nearest single.
      store->at(j, i) = static_cast<float>(std::round((smooth + noise) * 1000) / 1000);
    }
  for (int k = 0; k < 40; ++k)
    store->at(static_cast<int32_t>(2 + random() % (kColumns - 2)),
              static_cast<int32_t>(2 + random() % (kRows - 2))) = -1e10f; // no data
  const float corner[] = {1e-45f, -3e-42f, 0.0f, -0.0f, 3e38f, -3e38f, 1e-38f, 2e-44f};
  for (int k = 0; k < 8; ++k)
    store->at(3 + k % 4, 3 + k / 4) = corner[k];
  const GridAreaRecord area{-90, 90, -180, 180};
  const float lat1 = ToSingle(area.lat1), lat2 = ToSingle(area.lat2), lon1 = ToSingle(area.lon1),
              lon2 = ToSingle(area.lon2);

  long mismatches = 0;
  for (const Method method : {Method::Bilinear, Method::Cubic, Method::Biquadratic}) {
    const auto start = std::chrono::steady_clock::now();
    long bad = 0;
    for (long n = 0; n < count; ++n) {
      // Five decimals, now and then more (up to 9), now and then next to a node or on a grid line.
      char text[64];
      const int decimals = n % 8 == 0 ? 5 + static_cast<int>(random() % 5) : 5;
      double lat = static_cast<double>(random() % 18000001) / 100000 - 90;
      double lon = static_cast<double>(random() % 36000001) / 100000 - 180;
      if (n % 16 == 1)
        lat = std::round(lat * 2) / 2; // a latitude line
      if (n % 16 == 2)
        lon = std::round(lon * 2) / 2 + (n % 32 == 2 ? 1e-6 : -1e-6);
      if (n % 64 == 3) { // the corner of subnormal and huge heights
        lat = -89 + static_cast<double>(random() % 200000) / 100000;
        lon = -179 + static_cast<double>(random() % 200000) / 100000;
      }
      std::snprintf(text, sizeof text, "%.*f", decimals, lat);
      const double latitude = ToDouble(ParseNumber(Text(text)).value);
      std::snprintf(text, sizeof text, "%.*f", decimals, lon);
      const double longitude = ToDouble(ParseNumber(Text(text)).value);

      float heights[2];
      bool raised[2] = {false, false};
      for (int way = 0; way < 2; ++way) {
        const Steps steps = way == 0 ? Steps::Shortcuts : Steps::Extended;
        try {
          heights[way] =
              method == Method::Bilinear
                  ? InterpolateGridBy(steps, *store, kRows, kColumns, lat1, lat2, lon1, lon2,
                                      ToSingle(latitude), ToSingle(longitude))
                  : InterpolateMethodBy(steps, method, *store, kRows, kColumns, area, latitude, longitude);
        } catch (const Failure &) {
          raised[way] = true;
          heights[way] = 0;
        }
      }
      char shortcut[kFormattedCapacity], extended[kFormattedCapacity];
      const std::size_t a = raised[0] ? 0 : FormatFixedTo(shortcut, heights[0], 10, 3);
      const std::size_t b = raised[1] ? 0 : FormatFixedTo(extended, heights[1], 10, 3);
      const bool same = raised[0] == raised[1] &&
                        std::memcmp(&heights[0], &heights[1], sizeof heights[0]) == 0 && a == b &&
                        std::memcmp(shortcut, extended, a) == 0;
      if (!same && ++bad <= 5)
        std::printf("  mismatch: %s %s at %.17g %.17g: shortcuts %a%s, extended %a%s\n",
                    MethodName(method).data(), text, latitude, longitude, heights[0],
                    raised[0] ? " (raised)" : "", heights[1], raised[1] ? " (raised)" : "");
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%-12s %12ld positions %8ld mismatches  %6.1f s\n", MethodName(method).data(), count, bad,
                seconds.count());
    std::fflush(stdout);
    mismatches += bad;
  }
  std::printf("all          %12ld positions %8ld mismatches\n", 3 * count, mismatches);
  return mismatches == 0 ? 0 : 1;
}
