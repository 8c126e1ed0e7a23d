// SPDX-License-Identifier: MIT
// gridinterp-cli --table: angles in one field (ReadAngle), the SHA-256 of --provenance and its lines, the
// documented examples, a table streamed from standard input, and the heights of random tables against
// --positions typing the same angles, bit for bit in the printed text. The runs that need nothing but
// their arguments, input and files (rows written back line by line, exit statuses and summaries,
// delimiters and columns, --table-to and its same-file rules) are end-to-end cases, tests/cases/cli/table-*.
#include "cli/angle.h"
#include "cli/cli_support.h"
#include "cli/readme_example.h"
#include "cli/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

namespace {

// ReadAngle's three texts, joined by "|", or "refused".
std::string Angle(std::string_view text, AngleAxis axis, AngleSyntax syntax = {}) {
  // Nothing reads these after a refusal, so the cases say nothing about what a refused text leaves
  // in them.
  std::array<std::string, 3> texts;
  if (!ReadAngle(text, axis, syntax, texts))
    return "refused";
  return texts[0] + "|" + texts[1] + "|" + texts[2];
}

// The cases compare texts, not numbers, so the digits must survive as written: 014.50 keeps its
// leading zero, while a plus sign is dropped. With degrees alone only the first field takes the
// sign, as in -14.504|0|0. Once minutes are written, all three fields take it, so 5 30 0 S gives
// -5|-30|-0.
TEST(TableAngle, FormsGiveTheTextsPositionTypes) {
  // The axis decides which hemisphere letters are accepted: N and S for a latitude, E and W for a
  // longitude, in either case.
  const auto lat = AngleAxis::Latitude, lon = AngleAxis::Longitude;
  const struct {
    const char *text;
    AngleAxis axis;
    // Either the three texts joined by bars or the word refused. Zeros carry their sign here, so 0
    // and -0 are different results.
    const char *expected;
  } cases[] = {
      // Decimal degrees: the number as written, zero minutes and seconds.
      {"-14.504", lat, "-14.504|0|0"},
      {"14.504S", lat, "-14.504|0|0"},
      {"S14.504", lat, "-14.504|0|0"},
      {"s 14.504", lat, "-14.504|0|0"},
      {"14.504 n", lat, "14.504|0|0"},
      {"  121.25E ", lon, "121.25|0|0"},
      {"121.25w", lon, "-121.25|0|0"},
      {"+7", lon, "7|0|0"},
      {"014.50°S", lat, "-014.50|0|0"},
      {"0S", lat, "-0|0|0"},
      // Degrees, minutes, seconds: a minus or S/W negates all three fields.
      {"14°30'15.2\"S", lat, "-14|-30|-15.2"},
      {"14\u00B0 30\u2032 15.2\u2033 S", lat, "-14|-30|-15.2"},
      {"14º30’15.2”S", lat, "-14|-30|-15.2"},
      {"14°30'15.2''", lat, "14|30|15.2"},
      {"14d30m15.2sS", lat, "-14|-30|-15.2"},
      {"14d30m15.2s", lat, "14|30|15.2"},
      {"14D30M15.2S", lat, "-14|-30|-15.2"},
      {"14:30:15.2S", lat, "-14|-30|-15.2"},
      {"14 30 15.2 S", lat, "-14|-30|-15.2"},
      {"-5 30 0", lat, "-5|-30|-0"},
      {"5 30 0 S", lat, "-5|-30|-0"},
      {"W 121 0 36", lon, "-121|-0|-36"},
      // Degrees and decimal minutes; missing seconds are zeros of the angle's sign.
      {"14°30.253'S", lat, "-14|-30.253|-0"},
      {"14:30.253S", lat, "-14|-30.253|-0"},
      {"14:30.253", lat, "14|30.253|0"},
      {"14d30", lat, "14|30|0"},
      {"59 59 59.999", lat, "59|59|59.999"},
      {"1 05 09", lat, "1|05|09"},
      // Not angles.
      {"", lat, "refused"},
      {"N", lat, "refused"},
      {"-14.5S", lat, "refused"}, // a minus and a hemisphere
      {"+14.5N", lat, "refused"}, // a sign and a hemisphere
      {"-14.5N", lat, "refused"},
      {"14.5E", lat, "refused"},    // a longitude letter on a latitude
      {"121N", lon, "refused"},     // a latitude letter on a longitude
      {"N14.5N", lat, "refused"},   // letters before and after
      {"14 60 0", lat, "refused"},  // minutes of 60
      {"14 30 60", lat, "refused"}, // seconds of 60
      {"14 59 60.0", lat, "refused"},
      {"14 075 0", lat, "refused"},
      {"14.5 30 0", lat, "refused"}, // a fraction before the last number
      {"14 30.5 10", lat, "refused"},
      {"14 30 15 16", lat, "refused"}, // four numbers
      {"14:30:15:16", lat, "refused"},
      {"30'", lat, "refused"},    // minutes without degrees
      {"14°30°", lat, "refused"}, // units out of order
      {"1e3", lat, "refused"},    // no exponent
      {"14,5", lat, "refused"},   // a comma only where the table allows it
      {"14.5.5", lat, "refused"},
      {"--14", lat, "refused"},
      {"S-14", lat, "refused"},
      {".", lat, "refused"},
      {"14 30 x", lat, "refused"},
  };
  // The quotes in the failure message make leading and trailing blanks of a case visible.
  for (const auto &c : cases)
    EXPECT_EQ(Angle(c.text, c.axis), c.expected) << "'" << c.text << "'";
}

// The first case turns both flags off and the others turn both on. The default syntax used by the
// cases above accepts blanks between numbers and refuses a decimal comma.
TEST(TableAngle, SyntaxOfTheTable) {
  // A table delimited by blanks has no blanks inside a field; a comma is a decimal point where it is not
  // the delimiter.
  EXPECT_EQ(Angle("14 30", AngleAxis::Latitude, {false, false}), "refused");
  // The comma comes back as a point, so the texts have one form whatever the table's own decimal
  // sign is.
  EXPECT_EQ(Angle("14,5S", AngleAxis::Latitude, {true, true}), "-14.5|0|0");
  // The comma also works in the last number of a longer angle, here the minutes. The seconds are
  // then filled in as 0.
  EXPECT_EQ(Angle("14°30,5'", AngleAxis::Latitude, {true, true}), "14|30.5|0");
  // A number may hold one decimal sign, so a comma followed by a point is refused just as 14.5.5
  // is.
  EXPECT_EQ(Angle("14,5.5", AngleAxis::Latitude, {true, true}), "refused");
  // Allowing the comma does not take the point away: both spellings are read in the same table.
  EXPECT_EQ(Angle("14.5", AngleAxis::Latitude, {true, true}), "14.5|0|0");
}

// Hashes known messages in pieces of several sizes, because the digest must depend on the bytes
// alone and not on how they were divided among the calls to Add.
TEST(TableSha256, KnownDigests) {
  // Takes the bytes in steps of piece. The last substr is cut short at the end of the text, so the
  // length need not be a multiple of the step.
  const auto digest = [](std::string_view bytes, std::size_t piece) {
    Sha256 sha;
    // For empty input the loop body never runs, so the digest is taken from an object that was
    // never given a byte.
    for (std::size_t k = 0; k < bytes.size(); k += piece)
      sha.Add(bytes.substr(k, piece));
    return sha.HexDigest();
  };
  EXPECT_EQ(digest("", 1), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest("abc", 1), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // SHA-256 padding adds at least nine bytes, one marker and eight of length. 56 + 9 = 65 is more
  // than a block of 64, so the padding spills into a second block.
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"; // 56 bytes: two blocks
  // Single bytes, eight pieces of exactly seven, and one call holding all 56 bytes must agree.
  for (std::size_t piece : {1, 7, 64})
    EXPECT_EQ(digest(two, piece), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // 244 pieces of 4096 bytes and a last one of 576. The million bytes fill 15625 blocks exactly,
  // so the padding needs a block of its own.
  EXPECT_EQ(digest(std::string(1000000, 'a'), 4096),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// The sample grid's height at 14 30 0 N, 121 0 0 E is 46.758; beyond 17 N it is outside.
class CliTable : public CliTest {
protected:
  // Kept apart from the fixture's own grid, which the same-file and streaming tests use and which
  // has other heights.
  std::string samples = std::string(SAMPLES_DIR) + "/grid.txt";
};

TEST_F(CliTable, ProvenanceLinesComeFirst) {
  const std::string gridBytes = ScratchFolder::Read(samples);
  Sha256 sha;
  sha.Add(gridBytes);
  const ProgramResult result =
      Cli({"--grid", samples, "--to-orthometric", "--method", "cubic", "--provenance", "--table", "-"},
          "lat,lon,h\r\n14.5,121,95.5\r\n");
  EXPECT_EQ(result.status, 0);
  const std::string expected =
      "# gridinterp-cli " GRIDINTERP_VERSION "\r\n# grid: " + samples + " (" +
      std::to_string(gridBytes.size()) + " bytes, SHA-256 " + sha.HexDigest() +
      ")\r\n# grid header: south 14 north 17 west 120 east 123 spacing 0.25 0.25, 13 "
      "rows of 13 nodes\r\n# method: cubic\r\n# conversion: ellipsoidal to "
      "orthometric, H = h - N\r\n# columns: latitude 1 (lat), longitude 2 (lon), height 3 (h)\r\n# time: ";
  ASSERT_EQ(result.out.substr(0, expected.size()), expected);
  const std::string rest = result.out.substr(expected.size());
  // The time (UTC, to the second), then the table.
  ASSERT_GE(rest.size(), 22u);
  EXPECT_EQ(rest[4], '-');
  EXPECT_EQ(rest[10], 'T');
  EXPECT_EQ(rest.substr(19, 3), "Z\r\n");
  EXPECT_EQ(rest.substr(22).substr(0, 10), "lat,lon,h,");
}

// A grid over all four hemispheres (30 S..30 N, 40 W..40 E, 2 degrees) with heights that vary from node to
// node, so that every bit of a position shows in its height.
std::string HemispheresGrid() {
  std::ostringstream grid;
  // South, north, west, east and the two spacings. They fix the loops below: 60 / 2 + 1 = 31 rows
  // and 80 / 2 + 1 = 41 nodes in a row, and a change to one needs a change to the other.
  grid << "-30 30 -40 40 2 2\n";
  // A fixed seed makes a failure repeatable. Other standard libraries may draw other heights from
  // it, which does no harm, as both commands under comparison read the same file.
  std::mt19937 random(7);
  // Up to 60 metres either way. Divided by 1000 a height has at most five significant digits,
  // which the stream's default of six prints in full.
  std::uniform_int_distribution<int> millimetres(-60000, 60000);
  for (int row = 0; row < 31; ++row) {
    for (int column = 0; column < 41; ++column)
      grid << millimetres(random) / 1000.0 << ' ';
    grid << '\n';
  }
  return grid.str();
}

// One random angle written the ways a table may write it, with the six-field texts --positions types for
// it (the rule of the table: the sign or hemisphere negates every field of the angle).
struct WrittenAngle {
  // Goes between quotes in the table, so a quote character inside it is already doubled.
  std::string field;
  std::string typed; // "D M S"
};
// Draws the numbers once and builds both texts from them, so field and typed denote the same angle
// by construction and not through the code under test. Each draw is a statement of its own, which
// fixes their order.
WrittenAngle RandomAngle(std::mt19937 &random, bool latitude, bool semicolon) {
  const int limit = latitude ? 32 : 42; // a little beyond the grid too
  const int degrees = std::uniform_int_distribution<int>(0, limit)(random);
  const int minutes = std::uniform_int_distribution<int>(0, 59)(random);
  // Hundredths of a second from 0.00 to 59.99, staying below the 60 that would be refused.
  const int centiseconds = std::uniform_int_distribution<int>(0, 5999)(random);
  // Used as six digits after the point of the degrees, and its last three digits again as decimals
  // of the minutes. With 14 degrees, 30 minutes and 123456 the texts are 14.123456 and 30.456.
  const int millidegrees = std::uniform_int_distribution<int>(0, 999999)(random);
  const bool negative = random() % 2 == 0;
  const char letter = latitude ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E');
  const std::string minus = negative ? "-" : "";
  char seconds[16], fraction[24], decimalMinutes[16];
  // The zero padding keeps the value: 5 hundredths must print as 0.05, not 0.5. The same holds for
  // the two texts below.
  std::snprintf(seconds, sizeof seconds, "%d.%02d", centiseconds / 100, centiseconds % 100);
  std::snprintf(fraction, sizeof fraction, "%d.%06d", degrees, millidegrees);
  std::snprintf(decimalMinutes, sizeof decimalMinutes, "%d.%03d", minutes, millidegrees % 1000);
  const std::string d = std::to_string(degrees), m = std::to_string(minutes);
  // A negative angle has its minus on all three fields, as in -14 -30 -15.20, because --positions
  // takes each field with a sign of its own.
  const std::string dms = minus + d + " " + minus + m + " " + minus + seconds;
  // Forms without seconds still need a third field, a zero with the sign of the angle.
  const std::string dm = minus + d + " " + minus + decimalMinutes + " " + minus + "0";
  // Only the table's copy gets a decimal comma; fraction keeps its point for --positions. Seconds
  // and decimal minutes keep the point even in semicolon tables, which therefore mix both signs.
  std::string decimal = fraction;
  if (semicolon)
    decimal[decimal.find('.')] = ',';
  switch (random() % 9) {
  case 0:
    return {minus + decimal, minus + fraction + " 0 0"};
  case 1:
    return {decimal + letter, minus + fraction + " 0 0"};
  case 2:
    // Adding 32 turns an ASCII capital into its small letter, S (83) into s (115).
    return {std::string(1, static_cast<char>(letter + 32)) + " " + decimal, minus + fraction + " 0 0"};
  case 3:
    return {d + "°" + m + "'" + seconds + "\"\"" + letter, dms}; // quoted in the file: "" is one quote
  case 4:
    return {d + "d" + m + "m" + seconds + "s" + letter, dms};
  case 5:
    return {d + ":" + m + ":" + seconds + letter, dms};
  case 6:
    // The table writes the minus once, before the degrees, while the typed text repeats it on each
    // field.
    return {minus + d + " " + m + " " + seconds, dms};
  case 7:
    return {d + "°" + decimalMinutes + "'" + letter, dm};
  default:
    // The blank is made a std::string first, since adding a char to a literal would move a pointer
    // instead of joining text.
    return {letter + std::string(" ") + d + ":" + decimalMinutes, dm};
  }
}

// Random rows of every form: the table's N (and H) fields against --positions typing the same angles,
// byte for byte once the positions' padding is taken off.
TEST_F(CliTable, HeightsAreThoseOfPositionsBitForBit) {
  const std::string grid = folder.Write("hemispheres.txt", HemispheresGrid());
  for (const char *method : {"bilinear", "cubic", "biquadratic"}) {
    for (const bool semicolon : {false, true}) {
      // Seeded again for each method, so all three methods see the same rows. The two delimiters
      // get different ones.
      std::mt19937 random(semicolon ? 11 : 5);
      std::string table = semicolon ? "lat;lon;h\n" : "lat,lon,h\n";
      std::string positions;
      for (int row = 0; row < 1500; ++row) {
        // Latitude and longitude are drawn in separate statements, so their order is fixed; within
        // one expression it could vary by compiler.
        const WrittenAngle lat = RandomAngle(random, true, semicolon);
        const WrittenAngle lon = RandomAngle(random, false, semicolon);
        const int height = std::uniform_int_distribution<int>(-500000, 5000000)(random);
        char h[24];
        // The sign is printed apart from the digits because integer division would lose it for
        // small heights: -500 / 1000 is 0, yet the text has to be -0.500.
        std::snprintf(h, sizeof h, "%s%d.%03d", height < 0 ? "-" : "", std::abs(height) / 1000,
                      std::abs(height) % 1000);
        std::string hField = h;
        // Copied before the comma goes in, as --positions gets the height with a point.
        const std::string typedHeight = hField;
        if (semicolon)
          hField[hField.find('.')] = ',';
        // Both angles are quoted because some forms contain doubled quotes. Every round adds one
        // line to each file, so the two outputs can be read side by side.
        table += "\"" + lat.field + "\"" + (semicolon ? ";" : ",") + "\"" + lon.field + "\"" +
                 (semicolon ? ";" : ",") + hField + "\n";
        positions += lat.typed + " " + lon.typed + " " + typedHeight + "\n";
      }
      const std::string tablePath = folder.Write("random.csv", table);
      const std::string positionsPath = folder.Write("random.txt", positions);
      // The two commands differ only in the last option and its file, so a difference in the
      // heights must come from how the angles were read or the results written.
      const ProgramResult tabled =
          Cli({"--grid", grid, "--to-orthometric", "--method", method, "--table", tablePath});
      const ProgramResult typed =
          Cli({"--grid", grid, "--to-orthometric", "--method", method, "--positions", positionsPath});
      // Without a successful reference run there would be nothing to compare against.
      ASSERT_EQ(typed.status, 0) << typed.err;
      std::istringstream tableLines(tabled.out), typedLines(typed.out);
      std::string tableLine, typedLine;
      // The table's output starts with its header, which the positions' output lacks. Skipping it
      // brings both to the same row.
      std::getline(tableLines, tableLine); // the header
      int compared = 0, outside = 0;
      while (std::getline(typedLines, typedLine)) {
        // Both outputs advance one line per turn. A table that ends early stops the test here,
        // before a stale line can be compared.
        ASSERT_TRUE(std::getline(tableLines, tableLine));
        // N and H: the table's last two fields; the positions' line without its padding.
        const char delimiter = semicolon ? ';' : ',';
        // Searching from the end avoids parsing the quoted fields. For a line ending in
        // ;20,500;79,500 last is the delimiter before 79,500 and before is the one before 20,500.
        // In comma tables the numbers have points, so their commas are delimiters only.
        const std::size_t last = tableLine.rfind(delimiter), before = tableLine.rfind(delimiter, last - 1);
        std::string n = tableLine.substr(before + 1, last - before - 1), h = tableLine.substr(last + 1);
        if (semicolon) {
          std::replace(n.begin(), n.end(), ',', '.');
          std::replace(h.begin(), h.end(), ',', '.');
        }
        // Reading by words drops the blanks that pad the numbers.
        std::istringstream words(typedLine);
        std::string typedN, typedH;
        words >> typedN >> typedH;
        if (typedLine == "point outside grid") {
          // A row outside must have two empty fields, so only the joining bar is left.
          EXPECT_EQ(n + "|" + h, "|") << tableLine;
          ++outside;
          continue;
        }
        EXPECT_EQ(n + "|" + h, typedN + "|" + typedH) << method << ": " << tableLine;
        ++compared;
      }
      // Keeps the loop from passing without having compared much. About 30/33 of the latitudes and
      // 40/43 of the longitudes fall inside, so roughly 1270 of the 1500 rows are expected here
      // and some 230 outside.
      EXPECT_GT(compared, 1000);
      EXPECT_GT(outside, 10);
    }
  }
}

} // namespace

namespace {

// The examples of docs/console.md, run as printed: the sample table named in the command holds the block
// shown after it, and the output is the block after that.
TEST_F(CliTable, DocumentedExamples) {
  const struct {
    const char *heading;
    const char *file; // in samples/
    bool crlf;
    const char *err;
    int status;
  } examples[] = {
      {"## Tables", "receiver.csv", false,
       "gridinterp-cli: --table " SAMPLES_DIR
       "/receiver.csv: rows outside the grid or on no data: 1 (first on line 6)\n",
       0},
      {"### A European semicolon file", "hoehen.csv", true, "", 0},
  };
  for (const auto &e : examples) {
    const auto example = ReadReadmeExample("docs/console.md", e.heading, {}, 2);
    ASSERT_TRUE(example) << e.heading;
    const auto lineEnds = [&](std::string text) {
      if (e.crlf)
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
          text.insert(at, "\r");
      return text;
    };
    EXPECT_EQ(ScratchFolder::Read(std::string(SAMPLES_DIR) + "/" + e.file), lineEnds(example->blocks[0]))
        << e.heading;
    const ProgramResult result = CliAfter("cd '" + folder.File("") + "' &&", example->args);
    EXPECT_EQ(result.out, lineEnds(example->blocks[1])) << e.heading;
    EXPECT_EQ(result.err, e.err) << e.heading;
    EXPECT_EQ(result.status, e.status) << e.heading;
  }
}

} // namespace

namespace {

// From standard input each row's answer arrives before the next row is written: the table streams.
TEST_F(CliTable, TableFromStandardInputStreams) {
  // The program stays alive with its input open while the test talks to it, unlike Cli, which is
  // given the whole input at once.
  RunningProgram running(CLI_PROGRAM, {"--grid", grid, "--table", "-"});
  // Each input line is paired with its answer. They cover a header, a row, a comment, a row ending
  // in CR LF and a row outside the grid, so none of these may be held back.
  const char *lines[][2] = {{"lat,lon\n", "lat,lon,N\n"},
                            {"10.5,120.5\n", "10.5,120.5,2.500\n"},
                            {"# a comment\n", "# a comment\n"},
                            {"11N,121E\r\n", "11N,121E,4.000\r\n"},
                            {"9,120\n", "9,120,\n"}};
  for (const auto &line : lines) {
    running.Write(line[0]);
    // Waits for the answer before sending more. A program that collected its output until the end
    // of input would have nothing to give here.
    EXPECT_EQ(running.ReadLine(20000), line[1]);
  }
  const ProgramResult rest = running.Finish();
  EXPECT_EQ(rest.status, 0);
  EXPECT_EQ(rest.out, "");
  EXPECT_EQ(
      rest.err,
      "gridinterp-cli: --table standard input: rows outside the grid or on no data: 1 (first on line 5)\n");
}

} // namespace
