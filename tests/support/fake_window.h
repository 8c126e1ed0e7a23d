// SPDX-License-Identifier: MIT
// A scripted window for driving commands in tests: labels and fields are plain texts, starting as the real
// windows' do (base/memorywindow.h), each dialog call takes the next scripted answer (a path, or nothing
// for Cancel), and error boxes are recorded. The benchmarks drive the commands through it too, with the log
// of label changes switched off.
#pragma once

#include "base/memorywindow.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class FakeWindow : public InMemoryWindow {
public:
  struct DialogCall {
    DialogId dialog;
    std::u16string fileName;
  };

  // A field's text: the one the test gave in fields, else the one typed (SetFieldText), empty at first.
  std::u16string FieldText(EditId field) const override {
    const auto it = fields.find(field);
    return it == fields.end() ? InMemoryWindow::FieldText(field) : it->second;
  }
  std::optional<std::u16string> RunDialog(DialogId dialog, std::u16string_view fileName) override {
    dialogCalls.push_back({dialog, std::u16string(fileName)});
    if (dialogAnswers.empty())
      return std::nullopt;
    auto answer = std::move(dialogAnswers.front());
    dialogAnswers.pop_front();
    return answer;
  }
  void ShowError(std::u16string_view text) override { errors.emplace_back(text); }

protected:
  void LabelSet(LabelId label, std::u16string_view text) override {
    labels[label] = text;
    if (logSets)
      setLog.emplace_back(label, std::u16string(text));
  }

public:
  // The label's text, or nothing if no command has set it (Text: the text shown, the initial one before).
  std::optional<std::u16string> Label(LabelId label) const {
    const auto it = labels.find(label);
    if (it == labels.end())
      return std::nullopt;
    return it->second;
  }

  void Choose(std::u16string path) { dialogAnswers.emplace_back(std::move(path)); }
  void Cancel() { dialogAnswers.emplace_back(std::nullopt); }

  std::map<LabelId, std::u16string> labels;
  std::vector<std::pair<LabelId, std::u16string>> setLog; // every SetText in order, while logSets
  bool logSets = true;
  std::map<EditId, std::u16string> fields;
  std::deque<std::optional<std::u16string>> dialogAnswers;
  std::vector<DialogCall> dialogCalls;
  std::vector<std::u16string> errors;
};
