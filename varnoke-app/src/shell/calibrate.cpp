#include <varnoke/app/shell/calibrate.hpp>

#include <cctype>
#include <charconv>
#include <cmath>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/project_texts.hpp>
#include <varnoke/core/text_format.hpp>

namespace varnoke {
namespace {

// Length in bytes of a white-space code point starting at `s`, else 0.
std::size_t space_at(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  auto starts = [&](std::string_view p) { return s.starts_with(p) ? p.size() : 0; };
  // U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
  for (std::string_view p : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                             "\xE2\x81\x9F", "\xE3\x80\x80"})
    if (std::size_t n = starts(p)) return n;
  if (s.size() >= 3 && static_cast<unsigned char>(s[0]) == 0xE2 && static_cast<unsigned char>(s[1]) == 0x80 &&
      static_cast<unsigned char>(s[2]) >= 0x80 && static_cast<unsigned char>(s[2]) <= 0x8A)
    return 3;
  return 0;
}

std::string_view trim_spaces(std::string_view s) {
  while (std::size_t n = space_at(s)) s.remove_prefix(n);
  for (;;) {
    bool trimmed = false;
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
      std::string_view tail = s.substr(s.size() - len);
      if (space_at(tail) == len) {
        s.remove_suffix(len);
        trimmed = true;
        break;
      }
    }
    if (!trimmed) return s;
  }
}

std::string one_decimal(double value) {
  return fixed_text(value, 1);
}

double points_apart(Vec2 a, Vec2 b) {
  return std::hypot(double{a.x} - double{b.x}, double{a.y} - double{b.y});
}

}  // namespace

std::optional<float> parse_distance_text(std::string_view text) {
  std::string s(trim_spaces(text));
  for (char& c : s)
    if (c == ',') c = '.';
  std::string_view digits = s;
  // from_chars takes a minus sign but not a plus sign.
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
    if (digits.empty() || digits[0] == '-' || digits[0] == '+') return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  // Only decimal forms: no "inf", "nan" or hexadecimal.
  for (char c : digits)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return std::nullopt;
  float value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<float> accepted_distance(std::string_view text, Vec2 point_a, Vec2 point_b) {
  const std::optional<float> value = parse_distance_text(text);
  if (!value || !std::isfinite(*value) || !(*value > 0.0f)) return std::nullopt;
  if (!(points_apart(point_a, point_b) > 1.0)) return std::nullopt;
  if (!calibration_usable(Calibration{point_a, point_b, *value})) return std::nullopt;
  return value;
}

void handle_calibrate_action(AppState& state, std::string working_text, CalibrateAction action) {
  if (!state.pending_calibration) return;
  PendingCalibration& pending = *state.pending_calibration;
  switch (action) {
    case CalibrateAction::None: pending.distance_text = std::move(working_text); return;
    case CalibrateAction::Cancel: state.pending_calibration.reset(); return;
    case CalibrateAction::Apply: break;
  }
  const std::optional<float> distance = accepted_distance(working_text, pending.point_a, pending.point_b);
  if (!distance) {
    set_status(state, tr(texts::kCalibrationRefused), true);
    pending.distance_text = std::move(working_text);
    return;
  }
  const Calibration calibration{pending.point_a, pending.point_b, *distance};
  state.pending_calibration.reset();
  if (!state.document) return;
  Document& doc = *state.document;
  push_plain_undo(doc);
  set_calibration(doc.project, calibration);
  const std::size_t others = propagate_calibration(doc.project);
  state.tool = Tool::Select;
  std::string text = format_text(
      tr(texts::kScaleSet), {one_decimal(points_apart(calibration.a_px, calibration.b_px) / double{*distance})});
  if (others > 0) text += format_text(tr(texts::kScaleAlsoApplied), {std::to_string(others)});
  set_status(state, std::move(text), false);
}

}  // namespace varnoke
