#pragma once

#include <chrono>
#include <optional>
#include <string>

// The one status notice: outcomes of user actions, successes and failures.
namespace varnoke {

using SteadyTime = std::chrono::steady_clock::time_point;

struct StatusMessage {
  std::string text;  // already in the interface language of the moment
  bool is_error = false;
  SteadyTime shown_at{};
};

inline constexpr std::chrono::nanoseconds kNoticeLifetime = std::chrono::seconds(6);
inline constexpr std::chrono::milliseconds kNoticeRepaint{50};

// Opacity of a notice of this age: 1 up to 5.4 s, then linear down to 0 at
// exactly 6 s; none once the age is over 6 s (the notice is removed). A
// negative age counts as 0.
std::optional<float> notice_opacity(std::chrono::nanoseconds age);

}  // namespace varnoke
