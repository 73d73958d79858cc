/*
 * Computes how opaque a status notice is at a given age, fading it out at the end of its life.
 */
#include <varnoke/app/shell/status.hpp>

namespace varnoke {

std::optional<float> notice_opacity(std::chrono::nanoseconds age) {
  if (age < std::chrono::nanoseconds::zero()) age = std::chrono::nanoseconds::zero();
  if (age > kNoticeLifetime) return std::nullopt;
  auto whole = std::chrono::duration_cast<std::chrono::seconds>(age);
  float seconds = static_cast<float>(whole.count()) + static_cast<float>((age - whole).count()) / 1e9f;
  // Full until 5.4 s, then fading over 0.6 s: at 5.7 s t is 0.5, giving opacity 0.5.
  float t = (seconds - 5.4f) / 0.6f;
  if (t < 0) t = 0;
  if (t > 1) t = 1;
  return 1.0f - t;
}

}  // namespace varnoke
