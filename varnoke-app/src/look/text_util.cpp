#include <varnoke/app/look/text_util.hpp>

#include <varnoke/core/text_format.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace varnoke {
namespace {

// Length of the well-formed UTF-8 sequence starting at `i`, or 0.
std::size_t sequence_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t len;
  uint32_t min;
  uint32_t cp;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Splits a path's text into its components the way the shell shows them:
// trailing separators and "." are not components.
std::string trimmed_path_text(const std::filesystem::path& path) {
  std::string text = path.string();
  while (text.size() > 1 && (text.back() == '/' || (text.size() >= 2 && text.ends_with("/.")))) {
    if (text.back() == '/')
      text.pop_back();
    else
      text.resize(text.size() - 2);
  }
  return text;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  return valid_utf8(bytes);
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = sequence_length(bytes, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const std::size_t len = sequence_length(text, i);
    i += len == 0 ? 1 : len;
  }
  return count;
}

std::string utf8_tail(std::string_view text, std::size_t count) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size();) {
    starts.push_back(i);
    const std::size_t len = sequence_length(text, i);
    i += len == 0 ? 1 : len;
  }
  if (count >= starts.size()) return std::string(text);
  return std::string(text.substr(starts[starts.size() - count]));
}

std::string path_text(const std::filesystem::path& path) {
  return lossy_utf8(path.string());
}

std::string path_display_name(const std::filesystem::path& path) {
  const std::filesystem::path trimmed(trimmed_path_text(path));
  const std::string name = trimmed.filename().string();
  if (name.empty() || name == "..") return path_text(path);
  return lossy_utf8(name);
}

std::string material_display_name(std::string_view name, Lang lang) {
  if (lang == Lang::En) return std::string(name);
  static constexpr std::pair<std::string_view, std::string_view> kSpanish[] = {
      {"Drywall", "Tablaroca / yeso"},
      {"Wood", "Madera"},
      {"Glass", "Vidrio"},
      {"Brick", "Ladrillo"},
      {"Concrete", "Concreto"},
      {"Metal", "Metal"},
      {"Concrete block", "Block de concreto"},
      {"Low-E glass", "Vidrio Low-E (térmico)"},
      {"Wood door", "Puerta de madera"},
      {"Metal door", "Puerta metálica"},
      {"Elevator shaft", "Cubo de elevador"},
      {"Cubicle partition", "Mampara de oficina"},
  };
  for (const auto& [stored, spanish] : kSpanish)
    if (name == stored) return std::string(spanish);
  return std::string(name);
}

std::string recent_entry_name(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "..") return {};
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return lossy_utf8(name);
  return lossy_utf8(name.substr(0, dot));
}

std::string recent_entry_folder(const std::filesystem::path& path) {
  if (!path.has_parent_path()) return {};
  return path_text(path.parent_path());
}

std::size_t folder_char_budget(float room) {
  const float chars = std::floor((room - 24.0f) / 6.5f);
  if (!(chars > 8.0f)) return 8;
  if (chars > 1e6f) return 1000000;
  return static_cast<std::size_t>(chars);
}

std::string shorten_folder(std::string_view folder, std::size_t budget) {
  if (utf8_length(folder) <= budget) return std::string(folder);
  const std::size_t keep = budget == 0 ? 0 : budget - 1;
  return "\u2026" + utf8_tail(folder, keep);
}

std::string fit_with_ellipsis(std::string_view text, std::string_view suffix, float max_width,
                              const std::function<float(std::string_view)>& width) {
  std::string whole = std::string(text) + std::string(suffix);
  if (width(whole) <= max_width) return whole;
  std::vector<std::size_t> ends;  // byte length of each start of whole code points
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = sequence_length(text, i);
    i += len == 0 ? 1 : len;
    ends.push_back(i);
  }
  const std::string tail = "\u2026" + std::string(suffix);
  // Widths grow with the length: the longest start that fits is found by
  // halving, not by measuring every length.
  std::size_t lo = 0, hi = ends.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (width(std::string(text.substr(0, ends[mid - 1])) + tail) <= max_width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return (lo == 0 ? std::string() : std::string(text.substr(0, ends[lo - 1]))) + tail;
}

std::vector<std::string> header_lines(std::string_view text, float max_width,
                                      const std::function<float(std::string_view)>& width) {
  if (width(text) <= max_width || text.find(' ') == std::string_view::npos)
    return {fit_with_ellipsis(text, "", max_width, width)};
  std::size_t cut = text.find(' ');
  for (std::size_t at = cut; at != std::string_view::npos; at = text.find(' ', at + 1))
    if (width(text.substr(0, at)) <= max_width) cut = at;
  return {fit_with_ellipsis(text.substr(0, cut), "", max_width, width),
          fit_with_ellipsis(text.substr(cut + 1), "", max_width, width)};
}

float start_screen_top_space(float available_height) {
  float space = 0.07f * available_height;
  if (!(space > 24.0f)) space = 24.0f;
  return std::round(space * 32.0f) / 32.0f;
}

std::string visible_marks(std::string_view text) {
  // A zero-width space between two marks keeps every character visible; one
  // after a final mark keeps it from joining an id appended later.
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == '#' && i + 1 < text.size() && text[i + 1] == '#') out += "\u200B";
  }
  if (!out.empty() && out.back() == '#') out += "\u200B";
  return out;
}

std::string label_with_id(std::string_view text, std::string_view id) {
  std::string out = visible_marks(text);
  out += "###";
  out.append(id);
  return out;
}

}  // namespace varnoke
