#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <varnoke/io/file_error.hpp>

// The user's settings folder and whole-file replacement, shared by the
// settings file and the custom-models file.
namespace varnoke {

// "varnoke" under $XDG_CONFIG_HOME when that is absolute, else under
// $HOME/.config; nothing when neither is usable. Takes the variables' values
// so tests need not change the environment.
std::optional<std::filesystem::path> settings_folder(const char* xdg_config_home, const char* home);
// settings_folder of this process's environment.
std::optional<std::filesystem::path> user_settings_folder();

// Writes `bytes` to `temp`, flushes it to disk, then renames it over `target`,
// so a crash leaves either the old or the new file. On a failed rename the
// temporary file stays where it is; the target is never touched on failure.
FileResult<Unit> replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                              std::string_view bytes);

}  // namespace varnoke
