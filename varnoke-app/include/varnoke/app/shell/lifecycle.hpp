#pragma once

#include <filesystem>

// Rules of the project lifecycle that need no window. The operations
// themselves (open_project, import_plan_as_new_project, save_project,
// set_document) are declared in shell.hpp.
namespace varnoke {

// The path a Save as writes to: ".vnk" is added when the chosen file name
// has no extension (no "." after its first character, or it is ".."); any
// other extension is kept.
std::filesystem::path project_save_target(const std::filesystem::path& chosen);

}  // namespace varnoke
