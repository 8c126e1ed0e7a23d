// SPDX-License-Identifier: MIT
#include "base/failure.h"

// Turns failed floating-point checks into Failure exceptions with fixed messages, and punctuates
// messages for display.
void RaiseInvalidOperation() {
  throw Failure(std::string(kInvalidOperationMessage));
}
void RaiseDivisionByZero() {
  throw Failure(std::string(kDivisionByZeroMessage));
}
void RaiseOverflow() {
  throw Failure(std::string(kOverflowMessage));
}

std::u16string ErrorBoxText(std::u16string_view message) {
  std::u16string text(message);
  // Empty is tested first because back() needs a character; "!" (0x21) stays bare, "?" (0x3F)
  // gains a stop.
  if (text.empty() || text.back() > u'.')
    text.push_back(u'.');
  return text;
}
