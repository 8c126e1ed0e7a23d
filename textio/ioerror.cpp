// SPDX-License-Identifier: MIT
#include "textio/ioerror.h"

#include "base/failure.h"
#include "textio/codepage.h"

#include <string>

namespace {

// Code and path are both per thread, so a failure is seen only by a CheckIO on the thread that
// recorded it.
constinit thread_local int32_t pendingCode = IoCode::kNone;

// The path of the opening that set the pending code, for the message of IoCode::kPathNotFound.
thread_local std::u16string pendingPath;

std::string Message(int32_t code) {
  switch (code) {
  case IoCode::kFileNotFound:
    return "The specified file was not found";
  case IoCode::kPathNotFound:
    return "Invalid file name - " + EncodeText(pendingPath);
  case IoCode::kTooManyOpenFiles:
    return "Too many open files";
  case IoCode::kAccessDenied:
    return "File access denied";
  case IoCode::kReadBeyondEnd:
    return "Read beyond end of file";
  case IoCode::kDiskFull:
    return "Disk full";
  case IoCode::kInvalidNumber:
    return "Invalid numeric input";
  default:
    // Codes 103 to 105 end here as well as the offset system errors.
    return "I/O error " + std::to_string(code);
  }
}

} // namespace

int32_t PendingIoError() {
  return pendingCode;
}

void SetIoError(int32_t code) {
  pendingCode = code;
  // Without this, a later kPathNotFound set here would name the path of an earlier opening.
  pendingPath.clear();
}

void SetIoErrorForPath(int32_t code, std::u16string_view path) {
  pendingCode = code;
  pendingPath.assign(path);
}

void CheckIO() {
  const int32_t code = pendingCode;
  if (code == IoCode::kNone)
    return;
  // Reset before the throw, so a handler starts with nothing pending. The path must outlive the
  // call to Message, which reads it, and is cleared only afterwards.
  pendingCode = IoCode::kNone;
  const std::string message = Message(code);
  pendingPath.clear();
  throw IoFailure(code, message);
}
