// SPDX-License-Identifier: MIT
#include "batch_fixture.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using PointFileTest = BatchTest;

constexpr const char *kInvalid = "not a valid point file";

struct Record {
  std::string name; // as stored, UTF-8 (byte escapes come back as their bytes)
  float lat, lon;
  std::string tail;
};

TEST_F(PointFileTest, RecordsNamesAndTails) {
  const std::string spaces253(253, ' ');
  const struct {
    const char *what;
    std::string bytes;
    bool valid;
    int32_t count;
    std::vector<Record> records; // checked when valid
  } cases[] = {
      {"a record with free text",
       "P1 14.5 121.0 benchmark\r\n",
       true,
       1,
       {{"        P1", 14.5f, 121, " benchmark"}}},
      {"empty tail", "P1 14.5 121.0\r\n", true, 1, {{"        P1", 14.5f, 121, ""}}},
      {"LF line ends, none after the last line",
       "A 1 2 x\nB -3 4",
       true,
       2,
       {{"         A", 1, 2, " x"}, {"         B", -3, 4, ""}}},
      {"names of 1, 10, 11 and 12 characters",
       "A 1 2\r\nABCDEFGHIJ 3 4\r\nABCDEFGHIJK 5 6\r\nABCDEFGHIJKL 7 8\r\n",
       true,
       4,
       {{"         A", 1, 2, ""},
        {"ABCDEFGHIJ", 3, 4, ""},
        {"ABCDEFGHIJK", 5, 6, ""},
        {"ABCDEFGHIJKL", 7, 8, ""}}},
      {"253 leading spaces", spaces253 + "A 1 2\r\n", true, 1, {{"         A", 1, 2, ""}}},
      {"254 leading spaces", " " + spaces253 + "A 1 2\r\n", false, 1, {}},
      {"trailing empty line", "A 1 2\r\n\r\n", false, 2, {}},
      {"trailing line of spaces", "A 1 2\r\n   ", false, 2, {}},
      {"a name running into the end of the file", "A", false, 1, {}},
      {"empty file", "", false, 0, {}},
      {"empty line between records: the line end joins the next name",
       "A 1 2\r\n\r\nB 3 4\r\n",
       true,
       2,
       {{"         A", 1, 2, ""}, {"       \r\nB", 3, 4, ""}}},
      {"a tab is no separator", "A\t1 2 3 t\r\n", true, 1, {{"       A\t1", 2, 3, " t"}}},
      {"names counted in 16-bit code units",
       "\xC3\xA9 1 2\r\n\xF0\x9D\x84\x9E 3 4\r\n\xFF 5 6\r\n",
       true,
       3,
       {{"         \xC3\xA9", 1, 2, ""},
        {"        \xF0\x9D\x84\x9E", 3, 4, ""},
        {"         \xFF", 5, 6, ""}}},
      {"the tail is kept verbatim, invalid bytes included",
       "A 1 2 \xFF\xFE\tz \xC3\xA9 \r\n",
       true,
       1,
       {{"         A", 1, 2, " \xFF\xFE\tz \xC3\xA9 "}}},
      {"the end-of-file mark ends the file",
       "A 1 2\r\n\x1A"
       "B 3 4\r\n",
       true,
       1,
       {{"         A", 1, 2, ""}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SelectPoints(c.bytes)) << LastError();
    EXPECT_EQ(Label(LabelId::Label11), Utf8(PathOf("points.txt")));
    EXPECT_EQ(state->PointsValid, c.valid);
    EXPECT_FALSE(state->PointFileOpen);
    EXPECT_FALSE(state->pointFile.IsOpen());
    EXPECT_EQ(state->PointList.pointCount, c.count);
    EXPECT_EQ(Label(LabelId::Label18), c.valid ? "" : kInvalid);
    if (c.valid) {
      EXPECT_EQ(Label(LabelId::Label17), "");
    }
    for (std::size_t k = 0; k < c.records.size(); ++k) {
      const Record &r = c.records[k];
      const auto i = static_cast<int32_t>(k + 1);
      EXPECT_EQ(Utf8(state->PointList.pointName[i]), r.name) << "record " << i;
      EXPECT_EQ(Bits(state->PointList.pointLat[i]), Bits(r.lat)) << "record " << i;
      EXPECT_EQ(Bits(state->PointList.pointLon[i]), Bits(r.lon)) << "record " << i;
      EXPECT_EQ(Utf8(state->PointList.pointTail[i]), r.tail) << "record " << i;
    }
    window.labels.clear();
  }
  EXPECT_TRUE(window.errors.empty());
}

// The line on which each record's free text begins, counted by line feeds as the reader consumes them:
// wherever the name and numbers lie, and across refills of the read window.
TEST_F(PointFileTest, RecordsTheLineOnWhichEachFreeTextBegins) {
  const std::string manyLineEnds(300000, '\n'); // more than the read window holds
  const struct {
    const char *what;
    std::string bytes;
    std::vector<int64_t> lines;
  } cases[] = {
      {"one record per line, LF and CR LF", "A 1 2 x\nB 3 4\r\nC 5 6", {1, 2, 3}},
      {"numbers on the lines after the name", "A \n1\r\n\r\n 2 t\nB 3 4\n", {4, 5}},
      {"an empty line joins the next name", "A 1 2\r\n\r\nB 3 4\r\n", {1, 3}},
      {"a line end inside a name", "A\nB 1 2\n", {2}},
      {"a lone CR ends no line", "A 1 2 a\rb\rc\nB 3\r4\n", {1, 2}},
      {"line ends beyond the read window", "A 1" + manyLineEnds + "2 t\nB 3 4", {300001, 300002}},
      {"a tail beyond the read window", "A 1 2 " + std::string(300000, 'x') + "\n\nB 3 4", {1, 3}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SelectPoints(c.bytes)) << LastError();
    ASSERT_EQ(state->PointList.pointCount, static_cast<int32_t>(c.lines.size()));
    for (std::size_t k = 0; k < c.lines.size(); ++k)
      EXPECT_EQ(state->PointList.pointLine[k + 1], c.lines[k]) << "record " << k + 1;
  }
}

TEST_F(PointFileTest, CancelKeepsTheListAndReportsOnlyAnInvalidOne) {
  window.Cancel();
  ASSERT_TRUE(RunCommand(window, [&] { Button2Click(*state, window); }));
  EXPECT_TRUE(window.setLog.empty());
  EXPECT_TRUE(state->PointsValid);
  ASSERT_EQ(window.dialogCalls.size(), 1u);
  EXPECT_EQ(window.dialogCalls[0].dialog, DialogId::OpenDialog2);
  EXPECT_EQ(Utf8(window.dialogCalls[0].fileName), "*.*");

  ASSERT_TRUE(SelectPoints(""));
  window.labels.clear();
  window.Cancel();
  ASSERT_TRUE(RunCommand(window, [&] { Button2Click(*state, window); }));
  EXPECT_EQ(Label(LabelId::Label18), kInvalid);
  EXPECT_FALSE(state->PointsValid);
}

TEST_F(PointFileTest, MissingFileKeepsThePreviousPathShown) {
  ASSERT_TRUE(SelectPoints("A 1 2\r\n"));
  window.Choose(PathOf("missing.txt"));
  EXPECT_FALSE(RunCommand(window, [&] { Button2Click(*state, window); }));
  EXPECT_EQ(LastError(), "The specified file was not found.");
  EXPECT_EQ(Label(LabelId::Label18), kInvalid);
  EXPECT_EQ(Label(LabelId::Label11), Utf8(PathOf("points.txt")));
  EXPECT_FALSE(state->PointsValid);
  EXPECT_TRUE(state->PointFileOpen);
  EXPECT_FALSE(state->pointFile.IsOpen());
}

TEST_F(PointFileTest, MalformedNumberLeavesTheFileOpenUntilSelectGrid) {
  ASSERT_TRUE(SelectPoints("A 1 2\r\nB 3 4\r\n"));
  EXPECT_FALSE(SelectPoints("C 1 2\r\nD 14.5,121.0\r\nE 5 6\r\n"));
  EXPECT_EQ(LastError(), "Invalid numeric input.");
  EXPECT_EQ(Label(LabelId::Label18), kInvalid);
  EXPECT_FALSE(state->PointsValid);
  EXPECT_EQ(state->PointList.pointCount, 2); // unchanged
  EXPECT_TRUE(state->PointFileOpen);
  EXPECT_TRUE(state->pointFile.IsOpen());

  window.Cancel(); // Select grid closes the file before it asks for a grid
  ASSERT_TRUE(RunCommand(window, [&] { Button1Click(*state, window); })) << LastError();
  EXPECT_FALSE(state->pointFile.IsOpen());
}

// Leading spaces and name characters share the limit of 255 passes: a name is complete when spaces and
// characters add up to at most 254. A name that reaches the limit keeps the characters taken within it
// (unpadded, the file being invalid), and the character that reached the limit is consumed. Each case also
// runs with the name crossing the reader's 256 KiB window, so that the name is taken partly from one filling
// of the window and partly from the next.
TEST_F(PointFileTest, NamePassLimitWithLeadingSpaces) {
  const std::string filler = "F 1 2 " + std::string(90, 'x') + "\r\n"; // 100 bytes a record
  for (const int spaces : {0, 1, 9, 100, 200, 253, 254})
    for (const int length : {1, 2, 9, 10, 11, 100, 253 - spaces, 254 - spaces, 255 - spaces, 256 - spaces}) {
      // A name cut by the limit leaves its last character, if any, to be consumed by the limit's pass:
      // longer ones would leave characters for the latitude.
      const bool complete = spaces + length <= 254;
      if (length < 1 || spaces + length > 256)
        continue;
      std::string name;
      for (int k = 0; k < length; ++k)
        name += static_cast<char>('A' + k % 26);
      const std::string kept = complete ? name : name.substr(0, static_cast<std::size_t>(255 - spaces));
      for (const int fillers : {0, 2621}) { // 2621 fillers end 100 bytes before 256 KiB
        std::string bytes;
        for (int k = 0; k < fillers; ++k)
          bytes += filler;
        bytes += std::string(static_cast<std::size_t>(spaces), ' ') + name + " 3 4 t\r\n";
        SCOPED_TRACE(std::to_string(spaces) + " spaces, " + std::to_string(length) + " characters, " +
                     std::to_string(fillers) + " records before");
        ASSERT_TRUE(SelectPoints(bytes)) << LastError();
        EXPECT_EQ(state->PointsValid, complete);
        ASSERT_EQ(state->PointList.pointCount, fillers + 1);
        const std::string stored = Utf8(state->PointList.pointName[fillers + 1]);
        const std::string padding(complete && length < 10 ? static_cast<std::size_t>(10 - length) : 0, ' ');
        EXPECT_EQ(stored, padding + kept);
        if (complete) {
          EXPECT_EQ(state->PointList.pointLat[fillers + 1], 3);
          EXPECT_EQ(Utf8(state->PointList.pointTail[fillers + 1]), " t");
        }
      }
    }
}

TEST_F(PointFileTest, CoordinateBeyondSingleRangeOverflowsAndKeepsTheEntry) {
  state->PointList.pointLat[1] = 7;
  EXPECT_FALSE(SelectPoints("A 1e39 2\r\n"));
  EXPECT_EQ(LastError(), "Floating point overflow.");
  EXPECT_EQ(state->PointList.pointLat[1], 7);
  EXPECT_TRUE(state->PointFileOpen);
}

TEST_F(PointFileTest, AtMostOneHundredThousandRecords) {
  std::string bytes;
  char line[64];
  for (int i = 1; i <= PointListRecord::kCapacity; ++i) {
    std::snprintf(line, sizeof line, "P%d 10.5 120.5 t%d\r\n", i, i);
    bytes += line;
  }
  ASSERT_TRUE(SelectPoints(bytes));
  EXPECT_TRUE(state->PointsValid);
  EXPECT_EQ(state->PointList.pointCount, 100000);
  EXPECT_EQ(Utf8(state->PointList.pointName[100000]), "   P100000");
  EXPECT_EQ(Utf8(state->PointList.pointTail[100000]), " t100000");

  // One record more makes the file invalid; the reader stops before it, so its malformed number is
  // never seen.
  ASSERT_TRUE(SelectPoints(bytes + "X 1,5 2\r\n")) << LastError();
  EXPECT_FALSE(state->PointsValid);
  EXPECT_EQ(Label(LabelId::Label18), kInvalid);
  EXPECT_EQ(state->PointList.pointCount, 100000);
  EXPECT_EQ(Utf8(state->PointList.pointName[100000]), "P100000");
  EXPECT_FALSE(state->PointFileOpen);
  EXPECT_FALSE(state->pointFile.IsOpen());
}

} // namespace
