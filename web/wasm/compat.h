// SPDX-License-Identifier: MIT
// Included ahead of every engine file of the page's WebAssembly build (emscripten 3.1.6): what its
// libc++ lacks: std::bit_cast, given here as the compiler's builtin, which is what the standard function is.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From> constexpr To bit_cast(const From &from) noexcept {
  return __builtin_bit_cast(To, from);
}
} // namespace std
#endif
