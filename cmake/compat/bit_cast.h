// SPDX-License-Identifier: MIT
// std::bit_cast for a standard library that lacks it (the libc++ of Debian's emscripten 3.1): the
// compiler's built-in, which is what std::bit_cast is where the library has it. The WebAssembly build
// includes this before every file (CMakeLists.txt); elsewhere it is never included.
#pragma once

#include <bit>
#include <version>

#ifndef __cpp_lib_bit_cast
namespace std {
template <class To, class From> [[nodiscard]] constexpr To bit_cast(const From &from) noexcept {
  return __builtin_bit_cast(To, from);
}
} // namespace std
#endif
