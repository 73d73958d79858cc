#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <varnoke/io/byte_streams.hpp>
#include <varnoke/io/file_error.hpp>

// The user's settings folder and the one whole-file replacement that every
// save goes through (project, settings and custom-models files).
namespace varnoke {

// "varnoke" under $XDG_CONFIG_HOME when that is absolute, else under
// $HOME/.config; nothing when neither is usable. Takes the variables' values
// so tests need not change the environment.
std::optional<std::filesystem::path> settings_folder(const char* xdg_config_home, const char* home);
// settings_folder of this process's environment.
std::optional<std::filesystem::path> user_settings_folder();

using WriterFactory = std::function<FileResult<std::unique_ptr<ByteWriter>>(const std::filesystem::path&)>;
using FileContent = std::function<FileResult<Unit>(ByteWriter&)>;

// Creates `temp` empty, lets `content` write into it, syncs and closes it,
// renames it over `target` and syncs the folder, so that a crash leaves the
// old or the new file under the target's name. Every failure removes `temp`
// and leaves `target` as it was; the error is `content`'s own or Io.
// A symbolic link at `target` stays: the file it leads to is replaced, and
// `temp` is made beside that file. An existing file keeps its permission
// bits. When `temp`'s name is too long for the folder, a short unique name
// of its own is used instead (created exclusively, not through `create`).
// `create` opens the temporary file (a seam for tests).
FileResult<Unit> replace_file_with(const std::filesystem::path& target, const std::filesystem::path& temp,
                                   const FileContent& content,
                                   const WriterFactory& create = create_file_writer);

// replace_file_with for a file whose whole content is `bytes`.
FileResult<Unit> replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                              std::string_view bytes);

// `chosen`, or `chosen` with "." and `extension` appended when its last
// component has none: a dot after that component's first character ("."
// and ".." have none), so "plans.v2/report" and ".hidden" get one.
std::filesystem::path with_default_extension(const std::filesystem::path& chosen, std::string_view extension);

// replace_file_with through a temporary file of a short unique name beside
// `target` (".<start of the name>.<random>.tmp", created exclusively, never
// through a link), whatever the length of the target's name: for files
// written into folders the user chose, where a fixed temporary name could be
// taken. Links at `target` and permission bits are handled as there.
// Success only once the data is on disk under the target's name; on any
// failure the target is unchanged and no temporary file stays.
// `create_new` makes each temporary name (exclusively; EEXIST means taken),
// a seam for a caller that must know the name, e.g. to remove it at exit.
FileResult<Unit> write_export_file(const std::filesystem::path& target, const FileContent& content,
                                   const WriterFactory& create_new = create_new_file_writer);
FileResult<Unit> write_export_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace varnoke
