// SPDX-License-Identifier: MIT
// The per-value costs on the hot paths: parsing a number token, formatting a result column and one
// interpolation, as the batch run and the live field do them for every point.
#include "grid/interpolate.h"
#include "textio/numbers.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void BM_ParseNumber(benchmark::State &state) {
  const std::u16string text = u"-12.345";
  for (auto _ : state) {
    std::u16string_view view = text;
    benchmark::DoNotOptimize(view);
    ParsedNumber parsed = ParseNumber(view);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseNumber);

void BM_ParseNumberLong(benchmark::State &state) {
  const std::u16string text = u"  121.01562500000000000001e-2";
  for (auto _ : state) {
    std::u16string_view view = text;
    benchmark::DoNotOptimize(view);
    ParsedNumber parsed = ParseNumber(view);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseNumberLong);

void BM_FormatFixed(benchmark::State &state) {
  Extended x = -12.345L;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    std::u16string text = FormatFixed(x, 10, 3);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FormatFixed);

void BM_FormatFixedLargeValue(benchmark::State &state) {
  Extended x = 123456789012.5L;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    std::u16string text = FormatFixed(x, 11, 5);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FormatFixedLargeValue);

void BM_InterpolateGrid(benchmark::State &state) {
  // A 61 x 61 grid over one degree square; the point moves so the cell changes between calls.
  auto store = std::make_unique<GridStore>();
  const int32_t n = 61;
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= n; ++i)
      store->at(j, i) = static_cast<float>(j * 0.37 + i * 0.11);
  float lat = 10.0f, lon = 120.0f;
  for (auto _ : state) {
    lat += 0.0173f;
    lon += 0.0119f;
    if (lat > 11.0f)
      lat -= 1.0f;
    if (lon > 121.0f)
      lon -= 1.0f;
    float height = InterpolateGrid(*store, n, n, 10.0f, 11.0f, 120.0f, 121.0f, lat, lon);
    benchmark::DoNotOptimize(height);
  }
}
BENCHMARK(BM_InterpolateGrid);

} // namespace
