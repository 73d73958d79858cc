#pragma once

#include <varnoke/io/files.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The user settings file "ui.json" in the program's settings folder.
namespace varnoke {

enum class Theme : uint8_t { System = 0, Light = 1, Dark = 2 };
// "system", "light", "dark".
const char* theme_key(Theme theme);
// Exactly one of the three keys (case-sensitive), else none.
std::optional<Theme> read_theme(std::string_view key);

inline constexpr std::size_t kMaxRecentProjects = 6;

struct UiPrefs {
  bool english = false;
  Theme theme = Theme::System;
  std::vector<std::filesystem::path> recent;  // newest first
  bool auto_detect_walls = false;
  bool check_updates = true;
  std::string skipped_version;
  uint64_t last_update_check = 0;  // Unix seconds
  bool operator==(const UiPrefs&) const = default;
};

// The user's settings folder (settings_folder, varnoke/io/files.hpp) plus "ui.json".
std::optional<std::filesystem::path> ui_prefs_path();

// Strict reading of the file's bytes: one JSON object (only JSON white space
// around it; a byte-order mark counts as damage), known keys with values of
// their type, each at most once, unknown keys skipped. None on any fault.
std::optional<UiPrefs> parse_ui_prefs(std::string_view bytes);
// The file text: the seven keys in order, two-space indent, no final line
// break. A recent path that is not valid UTF-8 is left out.
std::string serialize_ui_prefs(const UiPrefs& prefs);

// The settings read from `path`, or the defaults on any failure. Never fails.
UiPrefs load_ui_prefs_from(const std::filesystem::path& path);
// load_ui_prefs_from(ui_prefs_path()), defaults without a path.
UiPrefs load_ui_prefs();

// Writes the file through a temporary file beside it and a rename, creating
// missing folders. False on failure; the old file then stays as it was.
bool save_ui_prefs_to(const std::filesystem::path& path, const UiPrefs& prefs);
// save_ui_prefs_to(ui_prefs_path()); failures are silent by design: the
// settings stay in force in memory.
void save_ui_prefs(const UiPrefs& prefs);

// Same project file as far as the recent list is concerned: components
// compared one by one, "/" and "\" both separators, repeated separators and
// "." components ignored, letters case-sensitive, absolute and relative kept
// apart.
bool same_project_path(const std::filesystem::path& a, const std::filesystem::path& b);
// Puts the path first in `recent` (dropping equal ones) and keeps six.
void push_recent_project(UiPrefs& prefs, const std::filesystem::path& path);
// push_recent_project, then save_ui_prefs.
void add_recent_project(UiPrefs& prefs, const std::filesystem::path& path);

// Writes `bytes` to a temporary file beside `path`, syncs it and renames it
// over `path`. False on any failure, with the temporary file removed.
bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace varnoke
