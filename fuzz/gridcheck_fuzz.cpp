// SPDX-License-Identifier: MIT
// The --info check of grid files (import/gridcheck) on arbitrary bytes. The first byte of the input chooses
// the nodata fill the check counts apart (0: the default -1e30, otherwise the byte's value), the rest is the
// file. The check reads the file through the text channel's tokens (ReadToken with its line and column), so
// those must be the tokens, lines, columns and end-of-file mark of a plain scan of the whole file, and
// ReadNumber on the same file must give for each token the value and code the number syntax gives for its
// text; the check must never fail other than with its report, and must exit with 0 exactly when its report
// says Select grid loads every node.
#include "fuzz_support.h"
#include "import/gridcheck.h"
#include "textio/numbers.h"

#include <cstring>
#include <vector>

namespace {

struct Token {
  std::string text;
  int64_t line = 0, column = 0;
  bool operator==(const Token &) const = default;
};

struct Scanned {
  std::vector<Token> tokens;
  bool mark = false;
};

// The tokens of the whole file, scanned in one piece the plain way: blanks 0..32, a byte 26 ends the file,
// at most 64 bytes a token.
Scanned Plain(std::string_view bytes) {
  Scanned result;
  const std::size_t mark = bytes.find('\x1a');
  result.mark = mark != std::string_view::npos;
  const std::string_view text = bytes.substr(0, mark);
  int64_t line = 1;
  std::size_t lineStart = 0, pos = 0;
  while (pos < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c <= 32) {
      if (c == '\n') {
        ++line;
        lineStart = pos + 1;
      }
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) > 32 && pos - start < 64)
      ++pos;
    result.tokens.push_back(
        {std::string(text.substr(start, pos - start)), line, static_cast<int64_t>(start - lineStart + 1)});
  }
  return result;
}

bool SameBits(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;
}

// The file's tokens through the text channel, each checked against ReadNumber on a second channel.
Scanned ThroughChannel(const std::u16string &path) {
  Scanned result;
  TextChannel tokens, numbers;
  OpenForReading(tokens, path);
  OpenForReading(numbers, path);
  FUZZ_CHECK(PendingIoError() == IoCode::kNone);
  CountLines(tokens);
  for (;;) {
    const std::string text = ReadToken(tokens);
    long double value = 0;
    try {
      value = ReadNumber(numbers);
    } catch (const Failure &) { // beyond the extended range: the number syntax raises it too
      FUZZ_CHECK(!text.empty());
      bool raised = false;
      try {
        ParseNumber(DecodeText(text));
      } catch (const Failure &) {
        raised = true;
      }
      FUZZ_CHECK(raised);
      result.tokens.push_back(
          {text, LineNumber(tokens), ColumnNumber(tokens) - static_cast<int64_t>(text.size())});
      continue;
    }
    const int32_t code = PendingIoError();
    SetIoError(IoCode::kNone);
    if (text.empty()) {
      FUZZ_CHECK(code == IoCode::kNone && value == 0);
      break;
    }
    const ParsedNumber parsed = ParseNumber(DecodeText(text));
    FUZZ_CHECK(SameBits(value, parsed.value));
    FUZZ_CHECK(code == (parsed.errorPos == 0 ? IoCode::kNone : IoCode::kInvalidNumber));
    result.tokens.push_back(
        {text, LineNumber(tokens), ColumnNumber(tokens) - static_cast<int64_t>(text.size())});
  }
  result.mark = AtEndOfFileMark(tokens);
  CloseChannel(tokens);
  CloseChannel(numbers);
  FUZZ_CHECK(PendingIoError() == IoCode::kNone);
  return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const float fill = data[0] == 0 ? -1e30f : static_cast<float>(data[0]);
  const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);

  static MemoryFile file("grid");
  file.Fill(bytes);
  SetIoError(IoCode::kNone);
  const Scanned plain = Plain(bytes), channel = ThroughChannel(file.path());
  FUZZ_CHECK(channel.mark == plain.mark);
  FUZZ_CHECK(channel.tokens == plain.tokens);

  char *report = nullptr, *errors = nullptr;
  std::size_t reportSize = 0, errorsSize = 0;
  std::FILE *out = open_memstream(&report, &reportSize);
  std::FILE *err = open_memstream(&errors, &errorsSize);
  const int status = CheckOwnGridFile(EncodeText(file.path()), out, err, fill);
  std::fclose(out);
  std::fclose(err);
  const std::string_view text(report, reportSize), problems(errors, errorsSize);
  const bool loads = text.find("\nSelect grid:       loads every node\n") != std::string_view::npos;
  FUZZ_CHECK(status == 0 || status == 1);
  FUZZ_CHECK((status == 0) == loads);
  FUZZ_CHECK((status == 0) == problems.empty());
  std::free(report);
  std::free(errors);
  return 0;
}
