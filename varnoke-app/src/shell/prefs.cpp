/*
 * Loads and stores the user's interface settings as a JSON file and keeps the list of recent
 * projects in them. Reading goes from load_ui_prefs through the path lookup to parse_ui_prefs,
 * where PrefsReader fills a UiPrefs event by event; a single bad value rejects the whole file and
 * the defaults are used. Writing serializes the same keys and replaces the file by way of a
 * temporary one. A key added to the writer must also be known to classify and handled by the
 * reader, or it is skipped as unknown.
 */
#include <varnoke/app/shell/prefs.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

#include <varnoke/app/look/text_util.hpp>

namespace varnoke {

const char* theme_key(Theme theme) {
  switch (theme) {
    case Theme::System: return "system";
    case Theme::Light: return "light";
    case Theme::Dark: return "dark";
  }
  return "system";
}

std::optional<Theme> read_theme(std::string_view key) {
  if (key == "system") return Theme::System;
  if (key == "light") return Theme::Light;
  if (key == "dark") return Theme::Dark;
  return std::nullopt;
}

// Gives nullopt when no settings folder can be found; loading then yields the defaults and saving
// does nothing.
std::optional<std::filesystem::path> ui_prefs_path() {
  auto folder = settings_folder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (!folder) return std::nullopt;
  return *folder / "ui.json";
}

// [SECTION] Reading

namespace {

using json = nlohmann::json;

// Reads the file through the parser's event interface, so that a repeated
// key and a value of the wrong type are seen (a DOM would keep the last
// duplicate silently).
class PrefsReader final : public nlohmann::json_sax<json> {
 public:
  // The numeric values serve as bit positions in seen_, so there can be no more keys than bits in
  // an unsigned.
  enum class Key { None, English, Theme, Recent, AutoDetect, CheckUpdates, Skipped, LastCheck, Unknown };

  UiPrefs prefs;
  bool failed = false;

  bool null() override { return scalar_kind(Kind::Other); }
  bool boolean(bool v) override {
    if (!top_value()) return skip_or_fail();
    if (key_ == Key::English)
      prefs.english = v;
    else if (key_ == Key::AutoDetect)
      prefs.auto_detect_walls = v;
    else if (key_ == Key::CheckUpdates)
      prefs.check_updates = v;
    else
      return fail();
    return done_value();
  }
  // The parser reports only negative integers here, so a negative last_update_check rejects the
  // file; zero and above arrive in number_unsigned.
  bool number_integer(number_integer_t) override { return scalar_kind(Kind::Other); }
  bool number_unsigned(number_unsigned_t v) override {
    if (!top_value()) return skip_or_fail();
    if (key_ != Key::LastCheck) return fail();
    prefs.last_update_check = v;
    return done_value();
  }
  bool number_float(number_float_t, const string_t&) override { return scalar_kind(Kind::Other); }
  bool string(string_t& v) override {
    // Entries of "recent" come first because top_value() is false at depth 2 and would send them
    // to skip_or_fail, which rejects the file.
    if (depth_ == 2 && in_recent_) {
      // The start screen checks every entry each frame: a file holding
      // thousands keeps only the list's own six (the rest is still parsed).
      if (prefs.recent.size() < kMaxRecentProjects) prefs.recent.emplace_back(v);
      return true;
    }
    if (!top_value()) return skip_or_fail();
    if (key_ == Key::Theme) {
      // An unknown theme name fails the file instead of falling back to the system theme.
      auto theme = read_theme(v);
      if (!theme) return fail();
      prefs.theme = *theme;
    } else if (key_ == Key::Skipped) {
      prefs.skipped_version = v;
    } else {
      return fail();
    }
    return done_value();
  }
  bool binary(binary_t&) override { return fail(); }
  bool start_object(std::size_t) override {
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    return open_nested();
  }
  bool end_object() override { return close_nested(); }
  bool start_array(std::size_t) override {
    // The top level must be an object, so an array there is refused.
    if (depth_ == 0) return fail();
    if (depth_ == 1 && key_ == Key::Recent) {
      in_recent_ = true;
      depth_ = 2;
      return true;
    }
    return open_nested();
  }
  bool end_array() override {
    if (in_recent_ && depth_ == 2) {
      in_recent_ = false;
      depth_ = 1;
      return done_value();
    }
    return close_nested();
  }
  bool key(string_t& k) override {
    // Without this, a "theme" inside an unknown object would be taken for the real setting.
    if (depth_ != 1) return true;  // keys inside skipped values
    key_ = classify(k);
    if (key_ == Key::Unknown) return true;
    // Each known key owns one bit: Theme has value 2, so its bit is 4, and a second "theme" finds
    // it set and fails. Unknown keys may repeat.
    const auto bit = 1u << static_cast<unsigned>(key_);
    if (seen_ & bit) return fail();
    seen_ |= bit;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return fail();
  }

 private:
  enum class Kind { Other };

  static Key classify(const std::string& k) {
    if (k == "english") return Key::English;
    if (k == "theme") return Key::Theme;
    if (k == "recent") return Key::Recent;
    if (k == "auto_detect_walls") return Key::AutoDetect;
    if (k == "check_updates") return Key::CheckUpdates;
    if (k == "skipped_version") return Key::Skipped;
    if (k == "last_update_check") return Key::LastCheck;
    return Key::Unknown;
  }

  // A scalar directly under the top object, for a key that is ours.
  bool top_value() const { return depth_ == 1 && key_ != Key::Unknown && key_ != Key::None; }
  // Scalars inside an unknown key's value are skipped; anything else that is
  // not ours (a scalar at the top level, a stray value in "recent") fails.
  bool skip_or_fail() {
    // The unknown key's own scalar ends it here; deeper ones leave key_ alone until close_nested
    // returns to depth 1.
    if (depth_ == 1 && key_ == Key::Unknown) return done_value();
    if (depth_ > 1 && !in_recent_) return true;
    return fail();
  }
  // For types that no setting uses: under a known key they fail, inside an unknown key's value
  // they are skipped.
  bool scalar_kind(Kind) {
    if (top_value()) return fail();
    return skip_or_fail();
  }
  // Containers are allowed only under an unknown key. For {"x":{"y":[1]}} the depth goes 1, 2, 3,
  // the 1 is skipped, and the two closes lead back to 1, where done_value ends "x".
  bool open_nested() {
    if (in_recent_) return fail();
    if (depth_ == 1 && key_ != Key::Unknown) return fail();
    ++depth_;
    return true;
  }
  bool close_nested() {
    if (depth_ == 0) return fail();
    --depth_;
    if (depth_ == 1) return done_value();
    return true;
  }
  bool done_value() {
    key_ = Key::None;
    return true;
  }
  bool fail() {
    failed = true;
    return false;
  }

  // 0 is outside the top object, 1 directly in it, 2 or more inside "recent" or an unknown key's
  // value.
  int depth_ = 0;
  Key key_ = Key::None;
  bool in_recent_ = false;
  unsigned seen_ = 0;
};

}  // namespace

// Returns nullopt for empty, malformed or partly valid input, never a half-filled result. Keys
// that are absent keep their UiPrefs defaults.
std::optional<UiPrefs> parse_ui_prefs(std::string_view bytes) {
  // The parser would skip a byte-order mark; the file never has one.
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  PrefsReader reader;
  bool ok = false;
  try {
    // The last argument is strict mode: text after the closing brace is an error.
    ok = json::sax_parse(bytes, &reader, json::input_format_t::json, true);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!ok || reader.failed) return std::nullopt;
  return reader.prefs;
}

// A missing, unreadable or rejected file gives the defaults, with no error passed on.
UiPrefs load_ui_prefs_from(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  return parse_ui_prefs(bytes).value_or(UiPrefs{});
}

UiPrefs load_ui_prefs() {
  const auto path = ui_prefs_path();
  if (!path) return {};
  return load_ui_prefs_from(*path);
}

// [SECTION] Writing

std::string serialize_ui_prefs(const UiPrefs& prefs) {
  nlohmann::ordered_json doc;
  doc["english"] = prefs.english;
  doc["theme"] = theme_key(prefs.theme);
  auto recent = nlohmann::ordered_json::array();
  for (const auto& path : prefs.recent) {
    // A path that is not UTF-8 cannot be stored in JSON; leaving it out keeps
    // every other setting saved.
    if (is_valid_utf8(path.string())) recent.push_back(path.string());
  }
  doc["recent"] = std::move(recent);
  doc["auto_detect_walls"] = prefs.auto_detect_walls;
  doc["check_updates"] = prefs.check_updates;
  // dump() throws on invalid UTF-8, so the text is repaired first.
  doc["skipped_version"] = lossy_utf8(prefs.skipped_version);
  doc["last_update_check"] = prefs.last_update_check;
  return doc.dump(2);
}

// The temporary file sits beside the target. If the replacement fails it is removed, and an error
// from that removal is ignored.
bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  if (replace_file(path, temp, bytes).ok()) return true;
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  return false;
}

bool save_ui_prefs_to(const std::filesystem::path& path, const UiPrefs& prefs) {
  std::error_code ec;
  // The error is not looked at here; without the folder the write below fails and reports it.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  return write_file_atomically(path, serialize_ui_prefs(prefs));
}

void save_ui_prefs(const UiPrefs& prefs) {
  if (const auto path = ui_prefs_path()) (void)save_ui_prefs_to(*path, prefs);
}

// [SECTION] Recent projects

namespace {

// A path split for comparison: whether it starts at the root, and its parts without separators.
struct PathKey {
  bool rooted = false;
  std::vector<std::string> parts;
  bool operator==(const PathKey&) const = default;
};

// Purely textual, with no disk access. "/a//b/./c" and "\a\b\c" both become rooted with parts a,
// b, c, while ".." stays a part and case matters.
PathKey path_key(const std::filesystem::path& path) {
  const std::string text = path.string();
  PathKey key;
  key.rooted = !text.empty() && (text[0] == '/' || text[0] == '\\');
  std::string part;
  auto flush = [&] {
    if (!part.empty() && part != ".") key.parts.push_back(part);
    part.clear();
  };
  for (char c : text) {
    if (c == '/' || c == '\\')
      flush();
    else
      part.push_back(c);
  }
  // The last part has no separator after it, so it is flushed here.
  flush();
  return key;
}

}  // namespace

bool same_project_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_key(a) == path_key(b);
}

// The newest project comes first. An entry for the same path is erased before the insert, so
// reopening moves it to the front, and the resize cuts the oldest.
void push_recent_project(UiPrefs& prefs, const std::filesystem::path& path) {
  std::erase_if(prefs.recent, [&](const std::filesystem::path& p) { return same_project_path(p, path); });
  prefs.recent.insert(prefs.recent.begin(), path);
  if (prefs.recent.size() > kMaxRecentProjects) prefs.recent.resize(kMaxRecentProjects);
}

void add_recent_project(UiPrefs& prefs, const std::filesystem::path& path) {
  push_recent_project(prefs, path);
  save_ui_prefs(prefs);
}

}  // namespace varnoke
