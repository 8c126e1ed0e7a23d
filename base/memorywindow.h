// SPDX-License-Identifier: MIT
// A window held in memory: the labels' texts (each starting as the window's initial text, kInitialLabelTexts)
// and the six fields' texts, for the front ends without a screen (the console program's window, the page's)
// and the tests' fake, so that each starts as the real window does. What a front end does besides storing
// a label's text (print it, mark it changed, log it) is its LabelSet.
#pragma once

#include "base/texts.h"
#include "base/window.h"

#include <array>
#include <string>
#include <string_view>

class InMemoryWindow : public Window {
public:
  InMemoryWindow() {
    for (std::size_t k = 0; k < labels_.size(); ++k)
      labels_[k] = kInitialLabelTexts[k];
  }

  void SetText(LabelId label, std::u16string_view text) override {
    labels_[static_cast<int>(label)] = text;
    LabelSet(label, text);
  }
  std::u16string FieldText(EditId field) const override { return fields_[static_cast<int>(field)]; }

  void SetFieldText(EditId field, std::u16string_view text) { fields_[static_cast<int>(field)] = text; }
  // The label's text as the window shows it now (the initial text until a command sets it).
  const std::u16string &Text(LabelId label) const { return labels_[static_cast<int>(label)]; }

  // Every text the window holds, to be put back as it was (with no LabelSet).
  struct Texts {
    std::array<std::u16string, 21> labels;
    std::array<std::u16string, 7> fields;
  };
  Texts Held() const { return {labels_, fields_}; }
  void PutBack(const Texts &texts) {
    labels_ = texts.labels;
    fields_ = texts.fields;
  }

protected:
  // Called after each SetText, with the text now shown.
  virtual void LabelSet(LabelId, std::u16string_view) {}

private:
  std::array<std::u16string, 21> labels_; // indexed by label number
  std::array<std::u16string, 7> fields_;  // indexed by field number
};
