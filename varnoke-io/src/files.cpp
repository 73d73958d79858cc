#include <varnoke/io/files.hpp>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace varnoke {

std::optional<std::filesystem::path> settings_folder(const char* xdg_config_home, const char* home) {
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the convention says.
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/')
    return std::filesystem::path(xdg_config_home) / "varnoke";
  if (home != nullptr && home[0] != '\0') return std::filesystem::path(home) / ".config" / "varnoke";
  return std::nullopt;
}

std::optional<std::filesystem::path> user_settings_folder() {
  return settings_folder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

namespace {

// A rename is only durable once the folder that holds the name is synced.
// File systems that cannot sync a folder say so with EINVAL; that is no
// failure of the save.
FileResult<Unit> sync_folder(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return err(FileError::io("while syncing the folder: " + FileError::from_errno(errno).message));
  int failure = ::fsync(fd) != 0 ? errno : 0;
  ::close(fd);
  if (failure && failure != EINVAL && failure != EROFS)
    return err(FileError::io("while syncing the folder: " + FileError::from_errno(failure).message));
  return Unit{};
}

}  // namespace

FileResult<Unit> replace_file_with(const std::filesystem::path& target, const std::filesystem::path& temp,
                                   const FileContent& content, const WriterFactory& create) {
  auto created = create(temp);
  if (!created) return err(std::move(created).error());
  std::unique_ptr<ByteWriter> writer = std::move(created).value();
  auto failed = [&](FileError e) -> FileResult<Unit> {
    writer.reset();  // releases the handle before the name goes
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return err(std::move(e));
  };
  if (auto r = content(*writer); !r) return failed(std::move(r).error());
  if (auto r = writer->close(); !r) return failed(std::move(r).error());
  writer.reset();
  if (::rename(temp.c_str(), target.c_str()) != 0) return failed(FileError::from_errno(errno));
  return sync_folder(target);
}

FileResult<Unit> replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                              std::string_view bytes) {
  return replace_file_with(target, temp, [&](ByteWriter& w) { return w.write(bytes.data(), bytes.size()); });
}

std::filesystem::path with_default_extension(const std::filesystem::path& chosen, std::string_view extension) {
  const std::string name = chosen.filename().string();
  if (name != ".." && name.size() > 1 && name.find('.', 1) != std::string::npos) return chosen;
  std::filesystem::path target = chosen;
  target += ".";
  target += extension;
  return target;
}

FileResult<Unit> write_export_file(const std::filesystem::path& target, const FileContent& content,
                                   const WriterFactory& create_new) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device seed;
  std::mt19937_64 rng(seed());
  // A taken name is the only failure worth another try; a few tries make a
  // collision of random names practically impossible.
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string suffix;
    for (uint64_t bits = rng(), i = 0; i < 10; ++i, bits /= 36) suffix += kDigits[bits % 36];
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += suffix;
    name += ".tmp";
    std::filesystem::path temp = target;
    temp.replace_filename(name);
    bool taken = false;
    auto create = [&](const std::filesystem::path& path) {
      auto created = create_new(path);
      taken = !created && created.error() == FileError::from_errno(EEXIST);
      return created;
    };
    auto written = replace_file_with(target, temp, content, create);
    if (!taken) return written;
  }
  return err(FileError::io("could not create a temporary file beside the target"));
}

FileResult<Unit> write_export_file(const std::filesystem::path& target, std::string_view bytes) {
  return write_export_file(target, [&](ByteWriter& w) { return w.write(bytes.data(), bytes.size()); });
}

}  // namespace varnoke
