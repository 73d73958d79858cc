#pragma once

#include <filesystem>
#include <optional>

// The program's one optional command-line argument.
namespace varnoke {

// The first argument after the program name; later ones ignored. A relative
// path is made absolute against `current_folder` (the folder the program was
// started in; no symlink is resolved), so that what is opened and remembered
// names that file wherever the program starts next. An empty
// `current_folder` leaves it as given.
std::optional<std::filesystem::path> start_path_from_args(int argc, const char* const* argv,
                                                          const std::filesystem::path& current_folder);

enum class StartPathKind : unsigned char { Project, Plan };

// Project for a file name whose extension is "vnk" or "amtide" (ASCII case
// ignored); every other path, also one without an extension, is a plan. The
// extension is the text after the last dot of the last component; a name
// whose only dot leads it, "..", or no name at all have none.
StartPathKind classify_start_path(const std::filesystem::path& path);

// The extension as defined above; none when there is none ("a." gives "").
std::optional<std::string> file_extension_of(const std::filesystem::path& path);

}  // namespace varnoke
