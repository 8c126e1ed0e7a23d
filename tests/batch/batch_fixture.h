// SPDX-License-Identifier: MIT
// Shared setup for the point file and result file tests: a fresh state, a scripted window, a private
// folder for the files, and helpers that run the commands as the window would.
#pragma once

#include "batch/pointfile.h"
#include "batch/resultfile.h"
#include "grid/gridfile.h"
#include "state/appstate.h"
#include "state/command.h"
#include "support/fake_window.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

class BatchTest : public ::testing::Test {
protected:
  BatchTest() {
    initbool(*state);
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("gridinterp-" + std::string(info->test_suite_name()) + "-" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~BatchTest() override { std::filesystem::remove_all(dir); }

  std::u16string PathOf(const std::string &name) const { return U16((dir / name).string()); }
  std::u16string WriteFile(const std::string &name, const std::string &bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return PathOf(name);
  }
  std::string ReadFile(const std::string &name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool Exists(const std::string &name) const { return std::filesystem::exists(dir / name); }

  // A loaded grid of 2 x 2 nodes over the area (by default 10..11 N, 120..121 E): south row 1, 2; north
  // row 3, 4.
  void UseGrid(const GridAreaRecord &area = {10, 11, 120, 121, 1, 1}) {
    state->GridArea = area;
    state->nlat = 2;
    state->nlon = 2;
    state->GridValues.at(1, 1) = 1;
    state->GridValues.at(2, 1) = 2;
    state->GridValues.at(1, 2) = 3;
    state->GridValues.at(2, 2) = 4;
    state->GridValid = true;
  }

  // Each returns false when the command was abandoned with an error box.
  bool SelectGrid(const std::string &bytes) {
    window.Choose(WriteFile("grid.txt", bytes));
    return RunCommand(window, [&] { Button1Click(*state, window); });
  }
  bool SelectPoints(const std::string &bytes) {
    window.Choose(WriteFile("points.txt", bytes));
    return RunCommand(window, [&] { Button2Click(*state, window); });
  }
  bool Output(const std::string &name = "result.txt") {
    window.Choose(PathOf(name));
    return RunCommand(window, [&] { Button3Click(*state, window); });
  }

  std::string Label(LabelId label) const { return Utf8(window.Label(label).value_or(u"<unset>")); }
  std::string LastError() const { return window.errors.empty() ? "<none>" : Utf8(window.errors.back()); }

  std::unique_ptr<AppState> state = CreateAppState();
  FakeWindow window;
  std::filesystem::path dir;
};
