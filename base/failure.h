// SPDX-License-Identifier: MIT
// The one failure type of the system. A command that meets an error raises a Failure; it unwinds to the
// command runner (command.h), which abandons the command and shows the message in the error box.
//
// Not for: expected conditions such as an invalid header or a point outside the grid; those set flags and
// status texts instead.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// A failure with its message as UTF-8 text.
class Failure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A failure raised by CheckIO: the message of its code, and the code itself.
class IoFailure : public Failure {
public:
  IoFailure(int32_t code, const std::string &message) : Failure(message), code_(code) {}
  int32_t code() const { return code_; }

private:
  int32_t code_;
};

inline constexpr std::string_view kInvalidOperationMessage = "Invalid floating point operation";
inline constexpr std::string_view kDivisionByZeroMessage = "Floating point division by zero";
inline constexpr std::string_view kOverflowMessage = "Floating point overflow";
// A command that cannot get the memory it asks for (std::bad_alloc) ends with this message.
inline constexpr std::string_view kOutOfMemoryMessage = "Out of memory";

// The three floating-point failures, raised by explicit checks where an x87 unit with these exceptions
// unmasked would trap: 0/0, inf - inf, 0 x inf and NaN-to-integer (invalid); x/0 (division by zero); a
// result beyond the range of its destination format (overflow).
[[noreturn]] void RaiseInvalidOperation();
[[noreturn]] void RaiseDivisionByZero();
[[noreturn]] void RaiseOverflow();

// The error box's text for a failure message: the message, followed by a full stop unless its last
// character is already at or below "." in code order (an empty message gets the full stop).
std::u16string ErrorBoxText(std::u16string_view message);
