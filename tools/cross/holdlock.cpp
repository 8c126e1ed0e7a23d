// SPDX-License-Identifier: MIT
// For the cross-build test under wine: holds a file open for writing with the share mode the program's
// own writers use (others may read, none may write), as another Windows program writing it would, prints
// "locked" and waits until it is ended.
#include <cstdio>
#include <windows.h>

int main(int argc, char **argv) {
  if (argc != 2)
    return 2;
  const HANDLE file = CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return 1;
  std::puts("locked");
  std::fflush(stdout);
  Sleep(600000);
  CloseHandle(file);
  return 0;
}
