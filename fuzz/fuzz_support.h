// SPDX-License-Identifier: MIT
// Shared pieces of the fuzz targets: inputs turned into files the commands can open by path, and the
// checks every target makes on a failure.
#pragma once

#include "base/failure.h"
#include "state/appstate.h"
#include "textio/codepage.h"
#include "textio/textchannel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

// An in-memory file reachable by a path, refilled for every input.
class MemoryFile {
public:
  explicit MemoryFile(const char *name) : fd_(memfd_create(name, MFD_CLOEXEC)) {
    if (fd_ < 0)
      std::abort();
    path_ = u"/proc/self/fd/" + DecodeText(std::to_string(fd_));
  }
  ~MemoryFile() { close(fd_); }

  void Fill(std::string_view bytes) {
    if (ftruncate(fd_, 0) != 0 ||
        pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
      std::abort();
  }
  std::string Contents() const {
    std::string bytes(static_cast<std::size_t>(lseek(fd_, 0, SEEK_END)), '\0');
    if (pread(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
      std::abort();
    return bytes;
  }
  const std::u16string &path() const { return path_; }

private:
  int fd_;
  std::u16string path_;
};

// Puts a state kept across inputs back to how a fresh program starts: the channels an abandoned command of
// the previous input left open are closed (a new program has none open) and no I/O code is pending, so that
// every input runs alone and a kept input reproduces its run. Then the window's creation handler runs.
inline void StartAsNewProgram(AppState &state) {
  for (TextChannel *channel : {&state.gridFile, &state.pointFile, &state.resultFile})
    if (channel->IsOpen())
      CloseChannel(*channel);
  SetIoError(0);
  initbool(state);
}

// Splits data at the first occurrence of separator; the second part is empty when there is none.
inline std::pair<std::string_view, std::string_view> SplitAt(std::string_view data,
                                                             std::string_view separator) {
  const auto at = data.find(separator);
  if (at == std::string_view::npos)
    return {data, {}};
  return {data.substr(0, at), data.substr(at + separator.size())};
}

// A property that must hold; a violation is reported as a crash so that the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                                \
  do {                                                                                                       \
    if (!(condition)) {                                                                                      \
      std::fprintf(stderr, "property violated: %s (%s:%d)\n", #condition, __FILE__, __LINE__);               \
      std::abort();                                                                                          \
    }                                                                                                        \
  } while (0)
