#pragma once

namespace varnoke {

// Stops the program with `message` on standard error. Used for broken
// internal invariants that callers are expected to keep user input away from.
[[noreturn]] void invariant_failed(const char* message);

// Stops the program with `message` when `condition` is false.
inline void require(bool condition, const char* message) {
  if (!condition) invariant_failed(message);
}

}  // namespace varnoke
