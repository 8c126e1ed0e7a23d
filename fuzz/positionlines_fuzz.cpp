// SPDX-License-Identifier: MIT
// The line reader of --positions on arbitrary input: the line reader (lines of a descriptor, each at most
// kMaxPositionsLine bytes) against a plain split of the bytes, and the split of each line into a position,
// plain and converting, against the rules of the text counts.
#include "cli/line_reader.h"
#include "cli/positions.h"
#include "fuzz_support.h"

#include <array>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The texts of a line as the rules name them: runs of bytes above 32.
std::vector<std::string_view> Texts(std::string_view line) {
  std::vector<std::string_view> texts;
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && static_cast<unsigned char>(line[k]) <= 32)
      ++k;
    const std::size_t start = k;
    while (k < line.size() && static_cast<unsigned char>(line[k]) > 32)
      ++k;
    if (k > start)
      texts.push_back(line.substr(start, k - start));
  }
  return texts;
}

void CheckSplit(std::string_view line, bool withHeight) {
  using Kind = PositionLine::Kind;
  const PositionLine split = SplitPositionLine(line, withHeight);
  const std::vector<std::string_view> texts = Texts(line);
  const int count = static_cast<int>(texts.size());
  FUZZ_CHECK(split.count == count);
  const bool form = count == 2 || count == 4 || count == 6;
  const bool formAndHeight = count == 3 || count == 5 || count == 7;
  if (count == 0) {
    FUZZ_CHECK(split.kind == Kind::Blank);
    return;
  }
  if (!withHeight) {
    FUZZ_CHECK(split.kind == (form ? Kind::Position : Kind::Malformed));
  } else {
    FUZZ_CHECK(split.kind == (formAndHeight ? Kind::Position : form ? Kind::MissingHeight : Kind::Malformed));
  }
  if (split.kind != Kind::Position)
    return;
  FUZZ_CHECK(split.hasHeight == withHeight);
  if (withHeight)
    FUZZ_CHECK(split.height == texts.back());
  const int fields = count - (withHeight ? 1 : 0);
  // Which field each text fills: LATD LATM LATS LOND LONM LONS, LATD LATM LOND LONM, or LATD LOND.
  static constexpr int kSix[] = {0, 1, 2, 3, 4, 5}, kFour[] = {0, 1, 3, 4}, kTwo[] = {0, 3};
  const int *order = fields == 6 ? kSix : fields == 4 ? kFour : kTwo;
  std::array<std::string_view, 6> expected{};
  for (int k = 0; k < fields; ++k)
    expected[order[k]] = texts[k];
  FUZZ_CHECK(split.texts == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  static MemoryFile file("positions");
  file.Fill(input);
  const int fd = open(EncodeText(file.path()).c_str(), O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);

  // The model: the bytes split at each line feed, a last piece after the last one counted only when it is
  // not empty.
  LineReader reader(fd, nullptr);
  std::size_t start = 0;
  while (true) {
    std::string_view line;
    const LineReader::Result result = reader.Next(line);
    if (start == input.size()) {
      FUZZ_CHECK(result == LineReader::Result::End);
      break;
    }
    const std::size_t feed = input.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? input.size() : feed;
    if (end - start > kMaxPositionsLine) {
      FUZZ_CHECK(result == LineReader::Result::TooLong);
      break;
    }
    FUZZ_CHECK(result == LineReader::Result::Line);
    FUZZ_CHECK(line == input.substr(start, end - start));
    CheckSplit(line, false);
    CheckSplit(line, true);
    start = feed == std::string_view::npos ? input.size() : feed + 1;
  }
  FUZZ_CHECK(reader.error() == 0);
  close(fd);
  return 0;
}
