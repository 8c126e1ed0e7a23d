// SPDX-License-Identifier: MIT
// A process that behaves as on a file system that cannot hold unnamed files, for the tests of the named
// temporary files written instead: a seccomp filter (x86-64 Linux).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

// The bit of the open flags that asks for an unnamed file (O_TMPFILE is it with O_DIRECTORY).
inline constexpr uint32_t kUnnamedFileBit = 020000000;
static_assert((O_TMPFILE & kUnnamedFileBit) != 0 && (O_TMPFILE & ~kUnnamedFileBit) == O_DIRECTORY);

// Makes every later open that asks for an unnamed file, in this process and in the programs it starts, fail
// with EOPNOTSUPP, as on a file system that cannot hold one: a seccomp filter on open and openat. False
// when the kernel refuses the filter.
inline bool RefuseUnnamedFiles() {
  constexpr uint32_t kAllow = SECCOMP_RET_ALLOW;
  constexpr uint32_t kRefuse = SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA);
  // The low halves of the flags arguments (little-endian): openat's third, open's second.
  constexpr uint32_t kOpenatFlags = offsetof(seccomp_data, args) + 2 * sizeof(uint64_t);
  constexpr uint32_t kOpenFlags = offsetof(seccomp_data, args) + 1 * sizeof(uint64_t);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, kAllow),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kOpenatFlags),
      BPF_STMT(BPF_JMP | BPF_JA, 2),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kOpenFlags),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedFileBit, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, kRefuse),
      BPF_STMT(BPF_RET | BPF_K, kAllow),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}
