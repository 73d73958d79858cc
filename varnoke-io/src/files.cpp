#include <varnoke/io/files.hpp>

#include <cerrno>
#include <cstdlib>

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

FileResult<Unit> replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                              std::string_view bytes) {
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return err(FileError::from_errno(errno));
  int failure = 0;
  std::size_t done = 0;
  while (!failure && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno != EINTR) failure = errno;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  if (!failure && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && !failure) failure = errno;
  if (failure) return err(FileError::from_errno(failure));
  if (::rename(temp.c_str(), target.c_str()) != 0) return err(FileError::from_errno(errno));
  return Unit{};
}

}  // namespace varnoke
