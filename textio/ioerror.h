// SPDX-License-Identifier: MIT
// The pending I/O error code: the one code the channel operations leave behind, its names and messages,
// and CheckIO, which turns it into an IoFailure.
//
// The channel operations (textchannel.h) never raise an I/O failure themselves: they record a code (the
// last one wins) and carry on. A command checks with CheckIO where it wants the failure.
//
// Not for: the floating-point failures, which are raised at once (base/failure.h).
#pragma once

#include "base/platform.h"

#include <cstdint>
#include <string_view>

// The codes by name. An opening refused for another reason than these leaves SystemErrorCode of the
// system's error number, as does a failed read, write or close.
namespace IoCode {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kFileNotFound = 2;       // "The specified file was not found"
inline constexpr int32_t kPathNotFound = 3;       // "Invalid file name - " and the path
inline constexpr int32_t kTooManyOpenFiles = 4;   // "Too many open files"
inline constexpr int32_t kAccessDenied = 5;       // "File access denied"
inline constexpr int32_t kReadBeyondEnd = 100;    // "Read beyond end of file"
inline constexpr int32_t kDiskFull = 101;         // "Disk full"
inline constexpr int32_t kFileNotOpen = 103;      // an operation on a closed channel
inline constexpr int32_t kNotOpenForInput = 104;  // reading from a channel not open for reading
inline constexpr int32_t kNotOpenForOutput = 105; // writing to a channel not open for writing
inline constexpr int32_t kInvalidNumber = 106;    // "Invalid numeric input"
} // namespace IoCode

// Any error number of the operating system that the codes 2, 3, 4 and 5 do not name becomes this code: the
// number plus 1000. So no system number can read as one of the codes 2..5 or 100..106 (EIO, 5, would
// otherwise say "File access denied"); the message is "I/O error N" with the offset number. The number is
// Linux's for the failure (platform::LinuxErrorNumber), so the message is the same on every platform.
inline constexpr int32_t kSystemErrorOffset = 1000;
inline int32_t SystemErrorCode(int error) {
  return kSystemErrorOffset + platform::LinuxErrorNumber(error);
}

// The pending code of this thread (IoCode::kNone: none).
int32_t PendingIoError();

// Sets the pending code; a later code replaces an earlier one.
void SetIoError(int32_t code);

// Sets the pending code of an opening, keeping the path for the message of IoCode::kPathNotFound.
void SetIoErrorForPath(int32_t code, std::u16string_view path);

// Raises IoFailure for a pending code and resets the code; does nothing when none is pending.
// Messages: 2 "The specified file was not found", 3 "Invalid file name - " and the path, 4 "Too many open
// files", 5 "File access denied", 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid numeric
// input", any other "I/O error N" (system errors as SystemErrorCode gives them).
void CheckIO();
