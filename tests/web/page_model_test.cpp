// SPDX-License-Identifier: MIT
// A model opened in the page, whose script hands in the bytes of the file as the engine asks for them,
// against gridinterp-cli --model on the same file: the same Geoid Value after every typed position and the
// same results file, byte for byte, whatever the format; the rounds that wanted bytes leave no trace, and
// the engine holds only the bytes it was asked for.
#include "cli/run_program.h"
#include "support/model_files.h"
#include "support/scratch_folder.h"
#include "textio/codepage.h"
#include "web/page_session.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Raises event until no round wants bytes, handing in the chunks each wanted from bytes (the file); counts
// the rounds that wanted.
template <class Event>
PageOutcome Complete(PageSession &session, const std::string &bytes, int &rounds, Event event) {
  PageOutcome outcome;
  while ((outcome = event()) == PageOutcome::WantsBytes) {
    ++rounds;
    PageModelBytes &model = *session.ModelBytes();
    if (model.WantsWhole()) {
      model.PutWhole();
      continue;
    }
    for (const uint64_t chunk : model.Wanted()) {
      const uint64_t offset = chunk * PageModelBytes::kChunk;
      const std::string part = bytes.substr(offset, PageModelBytes::kChunk);
      model.Put(offset, reinterpret_cast<const unsigned char *>(part.data()), part.size(), true);
    }
  }
  return outcome;
}

// The model chosen, with its first bytes handed in (the page's script hands in 64 KiB).
void Choose(PageSession &session, const std::string &bytes, std::size_t first = 65536) {
  session.ModelChosen(bytes.size());
  const std::string head = bytes.substr(0, first);
  session.ModelBytes()->Put(0, reinterpret_cast<const unsigned char *>(head.data()), head.size(), false);
}

struct Position {
  std::array<std::string, 6> texts; // latitude's degrees, minutes, seconds, then longitude's
};

struct Form {
  const char *name;
  std::string bytes;
  std::vector<Position> positions;
};

// Random positions inside south..north, west..east (and a little around), as degrees, minutes and seconds.
std::vector<Position> Around(std::mt19937 &random, double south, double north, double west, double east) {
  std::uniform_real_distribution<double> lat(south - 0.2, north + 0.2), lon(west - 0.2, east + 0.2);
  std::vector<Position> out;
  for (int k = 0; k < 12; ++k) {
    const double a = lat(random), b = lon(random);
    out.push_back({{DoubleText(a), "0", "0", DoubleText(b), "0", "0"}});
  }
  out.push_back({{"11", "30", "0", "-238", "15", "0"}}); // a longitude taken modulo 360
  return out;
}

std::string PointsText(const std::vector<Position> &positions) {
  std::string text;
  for (std::size_t k = 0; k < positions.size(); ++k)
    text += "P" + std::to_string(k) + " " + positions[k].texts[0] + " " + positions[k].texts[3] + " tail\n";
  return text;
}

} // namespace

TEST(PageModel, EveryFormShowsWhatTheConsoleProgramPrints) {
  ScratchFolder folder;
  std::mt19937 random(71);
  NodeWindow w{10, 120, 0.25, 0.5, 13, 11, {}};
  std::uniform_real_distribution<float> height(-40, 60);
  for (int k = 0; k < w.rows * w.columns; ++k)
    w.nodes.push_back(height(random));
  const std::vector<Position> window = Around(random, 10, 13, 120, 125);

  // A whole globe of 0.5 degrees: the seam and the poles.
  const int width = 720, rows = 361;
  std::vector<uint16_t> raw;
  std::uniform_int_distribution<int> value(0, 65535);
  for (int k = 0; k < width * rows; ++k)
    raw.push_back(static_cast<uint16_t>(value(random)));
  std::vector<Position> globe = Around(random, -90, 90, -180, 180);
  for (const Position &p : std::vector<Position>{{{"89", "59", "59", "17", "0", "0"}},
                                                 {{"-90", "0", "0", "0", "0", "0"}},
                                                 {{"51", "28", "40", "359", "59", "54.7"}},
                                                 {{"0", "0", "0", "-180", "0", "0"}}})
    globe.push_back(p);

  const Form forms[] = {
      {"window.gtx", GtxBytes(w), window},
      {"window.bin", NgsBinBytes(w, false), window},
      {"window.gsb", Ntv2Bytes(w, true), window}, // a parent sub-grid, then the window
      {"grid-as-model.txt", GridText(w), window},
      {"globe.pgm", PgmBytes(width, rows, raw, "-108", "0.003"), globe},
  };
  for (const Form &form : forms) {
    SCOPED_TRACE(form.name);
    const std::string model = folder.Write(form.name, form.bytes);
    const std::string points = folder.Write("points.txt", PointsText(form.positions));
    PageSession session;
    int rounds = 0;
    // Only the first chunk: the headers of an NTv2 file's sub-grids take a round each.
    Choose(session, form.bytes, PageModelBytes::kChunk);
    ASSERT_EQ(
        Complete(session, form.bytes, rounds, [&] { return session.OpenModelClicked(DecodeText(model)); }),
        PageOutcome::Ran);
    EXPECT_EQ(EncodeText(session.Window().Text(LabelId::Label7)), model);
    EXPECT_EQ(session.Window().Text(LabelId::Label8), u"");
    for (const Position &p : form.positions) {
      constexpr int kOrder[6] = {1, 3, 5, 2, 4, 6};
      for (int k = 0; k < 6; ++k)
        ASSERT_NE(Complete(session, form.bytes, rounds,
                           [&] {
                             return session.FieldChanged(static_cast<EditId>(kOrder[k]),
                                                         DecodeText(p.texts[static_cast<std::size_t>(k)]));
                           }),
                  PageOutcome::WantsBytes);
      std::vector<std::string> args = {"--model", model, "--position"};
      args.insert(args.end(), p.texts.begin(), p.texts.end());
      const ProgramResult cli = RunProgram(CLI_PROGRAM, args);
      EXPECT_EQ(EncodeText(session.Window().Text(LabelId::Label15)) + "\n", cli.out)
          << p.texts[0] << " " << p.texts[3];
    }
    const std::string results = folder.File("results.txt"), theirs = folder.File("cli.txt");
    ASSERT_EQ(Complete(session, form.bytes, rounds,
                       [&] { return session.SelectPointFileClicked(DecodeText(points)); }),
              PageOutcome::Ran);
    ASSERT_EQ(Complete(session, form.bytes, rounds,
                       [&] { return session.OutputToFileClicked(DecodeText(results)); }),
              PageOutcome::Ran);
    ASSERT_EQ(RunProgram(CLI_PROGRAM, {"--model", model, "--points", points, "--output", theirs}).status, 0);
    EXPECT_EQ(ScratchFolder::Read(results), ScratchFolder::Read(theirs));
    EXPECT_GT(rounds, 0);
  }
}

// A world model of 2' (13 MB): the engine holds the chunks its positions and points asked for, not the
// file, and a round that wanted bytes changed nothing that shows.
TEST(PageModel, HoldsOnlyWhatItWasAskedFor) {
  ScratchFolder folder;
  const int width = 10800, rows = 5401;
  std::string bytes =
      "P5\n# Offset -108\n# Scale 0.003\n" + std::to_string(width) + " " + std::to_string(rows) + "\n65535\n";
  bytes.reserve(bytes.size() + static_cast<std::size_t>(width) * rows * 2);
  for (int64_t k = 0; k < int64_t{width} * rows; ++k) {
    bytes += static_cast<char>(k * 7 >> 8);
    bytes += static_cast<char>(k * 13);
  }
  const std::string model = folder.Write("world.pgm", bytes);
  PageSession session;
  int rounds = 0;
  Choose(session, bytes);
  ASSERT_EQ(Complete(session, bytes, rounds, [&] { return session.OpenModelClicked(DecodeText(model)); }),
            PageOutcome::Ran);
  ASSERT_EQ(session.FieldChanged(EditId::Edit1, u"47"), PageOutcome::Ran);
  ASSERT_EQ(Complete(session, bytes, rounds, [&] { return session.FieldChanged(EditId::Edit2, u"8"); }),
            PageOutcome::Ran);
  EXPECT_EQ(EncodeText(session.Window().Text(LabelId::Label15)) + "\n",
            RunProgram(CLI_PROGRAM, {"--model", model, "--position", "47", "", "", "8", "", ""}).out);
  // The first round of a keystroke far away wants its nodes, and the window still shows the last height.
  const std::u16string shown = session.Window().Text(LabelId::Label15);
  ASSERT_EQ(session.FieldChanged(EditId::Edit2, u"-100"), PageOutcome::WantsBytes);
  EXPECT_EQ(session.Window().Text(LabelId::Label15), shown);
  EXPECT_EQ(session.Window().TakeError(), std::nullopt);
  ASSERT_EQ(Complete(session, bytes, rounds, [&] { return session.FieldChanged(EditId::Edit2, u"-100"); }),
            PageOutcome::Ran);
  EXPECT_NE(session.Window().Text(LabelId::Label15), shown);

  std::string points;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> lat(-90, 90), lon(-180, 180);
  for (int k = 0; k < 200; ++k)
    points += "P" + std::to_string(k) + " " + DoubleText(lat(random)) + " " + DoubleText(lon(random)) + "\n";
  const std::string pointFile = folder.Write("points.txt", points);
  ASSERT_EQ(
      Complete(session, bytes, rounds, [&] { return session.SelectPointFileClicked(DecodeText(pointFile)); }),
      PageOutcome::Ran);
  ASSERT_EQ(Complete(session, bytes, rounds,
                     [&] { return session.OutputToFileClicked(DecodeText(folder.File("out.txt"))); }),
            PageOutcome::Ran);
  ASSERT_EQ(
      RunProgram(CLI_PROGRAM, {"--model", model, "--points", pointFile, "--output", folder.File("cli.txt")})
          .status,
      0);
  EXPECT_EQ(ScratchFolder::Read(folder.File("out.txt")), ScratchFolder::Read(folder.File("cli.txt")));
  // 200 points of two rows each, a chunk or two a row, and the header's 64 KiB at most.
  EXPECT_LT(session.ModelBytes()->HeldBytes(), std::size_t{1} << 20);
  EXPECT_LE(rounds, 4);

  // A second model whose open is given up half way (its file could not be read): the first stays the
  // grid, read from its own bytes, and nothing of the second shows.
  const std::u16string area = session.Window().Text(LabelId::Label4);
  session.ModelChosen(1 << 20);
  ASSERT_EQ(session.OpenModelClicked(u"unreadable.gtx"), PageOutcome::WantsBytes);
  session.ModelOpenAbandoned();
  EXPECT_EQ(EncodeText(session.Window().Text(LabelId::Label7)), model);
  EXPECT_EQ(session.Window().Text(LabelId::Label4), area);
  ASSERT_EQ(Complete(session, bytes, rounds, [&] { return session.FieldChanged(EditId::Edit2, u"150"); }),
            PageOutcome::Ran);
  EXPECT_EQ(EncodeText(session.Window().Text(LabelId::Label15)) + "\n",
            RunProgram(CLI_PROGRAM, {"--model", model, "--position", "47", "", "", "150", "", ""}).out);

  // A grid in place of the model: its bytes are let go.
  const std::string grid = folder.Write("grid.txt", "10 12 120 123 1 1\n1 2 3 4\n5 6 7 8\n9 10 11 12\n");
  ASSERT_EQ(session.SelectGridClicked(DecodeText(grid)), PageOutcome::Ran);
  EXPECT_EQ(session.ModelBytes(), nullptr);
}

// Not a model: the file is read whole, as a grid file, and refused as Select grid refuses it.
TEST(PageModel, ANonModelIsRefusedAsAGridFile) {
  ScratchFolder folder;
  const std::string bytes = "20 10 115 125 0.5 0.5\n1 2 3\n";
  const std::string model = folder.Write("notes.txt", bytes);
  PageSession session;
  int rounds = 0;
  Choose(session, bytes);
  EXPECT_EQ(Complete(session, bytes, rounds, [&] { return session.OpenModelClicked(DecodeText(model)); }),
            PageOutcome::Abandoned);
  EXPECT_EQ(rounds, 1);
  EXPECT_TRUE(session.Window().TakeError().has_value());
  EXPECT_EQ(session.Window().Text(LabelId::Label8), u"not a valid grid file");
}
