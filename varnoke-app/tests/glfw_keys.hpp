#pragma once

// The window system's key numbers, as the program's backend maps them.
namespace varnoke::test {

inline constexpr int kEscape = 256, kEnter = 257, kPageUp = 266, kLeftShift = 340, kLeftControl = 341;

}  // namespace varnoke::test
