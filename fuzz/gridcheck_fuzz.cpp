// SPDX-License-Identifier: MIT
// The --info check of grid files (import/gridcheck) on arbitrary bytes. The first byte of the input sets the
// size of the pieces the scanner is handed (1 to 256 bytes), the rest is the file. The scanner must give the
// same tokens, lines, columns and end-of-file mark whatever the pieces, the same as a plain scan of the whole
// file; the check must never fail other than with its report, and must exit with 0 exactly when its report
// says Select grid loads every node.
#include "fuzz_support.h"
#include "import/gridcheck.h"

#include <cstring>
#include <vector>

namespace {

struct Scanned {
  std::vector<GridToken> tokens;
  bool mark = false;
};

// The tokens of the whole file, scanned in one piece the plain way.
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
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) > 32 &&
           pos - start < GridFileScanner::kTokenLimit)
      ++pos;
    result.tokens.push_back(
        {std::string(text.substr(start, pos - start)), line, static_cast<int64_t>(start - lineStart + 1)});
  }
  return result;
}

// The same file through the scanner, in pieces of the given size.
Scanned Pieces(std::string_view bytes, std::size_t piece) {
  GridFileScanner scanner([&bytes, piece](char *buffer, std::size_t capacity) {
    const std::size_t n = std::min({capacity, piece, bytes.size()});
    std::memcpy(buffer, bytes.data(), n);
    bytes.remove_prefix(n);
    return n;
  });
  Scanned result;
  GridToken token;
  while (scanner.Next(token))
    result.tokens.push_back(token);
  result.mark = scanner.MarkSeen();
  return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
  const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);

  const Scanned plain = Plain(bytes), pieces = Pieces(bytes, piece);
  FUZZ_CHECK(pieces.mark == plain.mark);
  FUZZ_CHECK(pieces.tokens.size() == plain.tokens.size());
  for (std::size_t k = 0; k < plain.tokens.size(); ++k) {
    FUZZ_CHECK(pieces.tokens[k].text == plain.tokens[k].text);
    FUZZ_CHECK(pieces.tokens[k].line == plain.tokens[k].line);
    FUZZ_CHECK(pieces.tokens[k].column == plain.tokens[k].column);
  }

  static MemoryFile file("grid");
  file.Fill(bytes);
  char *report = nullptr, *errors = nullptr;
  std::size_t reportSize = 0, errorsSize = 0;
  std::FILE *out = open_memstream(&report, &reportSize);
  std::FILE *err = open_memstream(&errors, &errorsSize);
  const int status = CheckOwnGridFile(EncodeText(file.path()), out, err);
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
