#include <varnoke/io/files.hpp>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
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

namespace {

// The file a save to `target` replaces: symbolic links at the chosen name are
// followed, so that the link stays and the file it leads to gets the new
// content; `mode` is that file's permission bits when it exists.
struct Destination {
  std::filesystem::path file;
  std::optional<mode_t> mode;
};

FileResult<Destination> destination_of(const std::filesystem::path& target) {
  std::filesystem::path at = target;
  // The kernel's own limit on links followed in one lookup.
  constexpr int kMaxLinks = 40;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    // Anything but a link (or no file yet) is written at this name; a name
    // that cannot be looked up fails when the temporary file is created.
    if (::lstat(at.c_str(), &st) != 0) return Destination{at, std::nullopt};
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISREG(st.st_mode)) return Destination{at, std::nullopt};
      return Destination{at, st.st_mode & 0777};
    }
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n < 0) return err(FileError::from_errno(errno));
    // A link that grew since lstat: read it again with room to spare.
    if (static_cast<std::size_t>(n) == link.size()) {
      link.resize(PATH_MAX);
      const ssize_t again = ::readlink(at.c_str(), link.data(), link.size());
      if (again < 0) return err(FileError::from_errno(errno));
      if (static_cast<std::size_t>(again) >= link.size()) return err(FileError::from_errno(ENAMETOOLONG));
      link.resize(static_cast<std::size_t>(again));
    } else {
      link.resize(static_cast<std::size_t>(n));
    }
    const std::filesystem::path next(link);
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return err(FileError::from_errno(ELOOP));
}

bool name_fits(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t max = limit > 0 ? static_cast<std::size_t>(limit) : std::size_t{NAME_MAX};
  return file.filename().native().size() <= max;
}

FileResult<Unit> replace_destination(const Destination& dest, const std::filesystem::path& temp,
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
  // Before any content: a private file's data is never readable by others.
  if (dest.mode) {
    if (auto r = writer->set_permissions(*dest.mode); !r) return failed(std::move(r).error());
  }
  if (auto r = content(*writer); !r) return failed(std::move(r).error());
  if (auto r = writer->close(); !r) return failed(std::move(r).error());
  writer.reset();
  if (::rename(temp.c_str(), dest.file.c_str()) != 0) return failed(FileError::from_errno(errno));
  return sync_folder(dest.file);
}

// A short name of its own beside the destination (".<start of the name>.<random>.tmp",
// created exclusively), whatever the length of the destination's name.
FileResult<Unit> replace_through_unique_temp(const Destination& dest, const FileContent& content,
                                             const WriterFactory& create_new) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Enough of the name to tell whose temporary file it is, cut where no
  // UTF-8 sequence is split.
  constexpr std::size_t kLeadBytes = 32;
  std::string lead = dest.file.filename().string();
  if (lead.size() > kLeadBytes) {
    std::size_t cut = kLeadBytes;
    while (cut > 0 && (static_cast<unsigned char>(lead[cut]) & 0xC0) == 0x80) --cut;
    lead.resize(cut);
  }
  std::random_device seed;
  std::mt19937_64 rng(seed());
  // A taken name is the only failure worth another try; a few tries make a
  // collision of random names practically impossible.
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string suffix;
    for (uint64_t bits = rng(), i = 0; i < 10; ++i, bits /= 36) suffix += kDigits[bits % 36];
    std::filesystem::path temp = dest.file;
    temp.replace_filename("." + lead + "." + suffix + ".tmp");
    bool taken = false;
    auto create = [&](const std::filesystem::path& path) {
      auto created = create_new(path);
      taken = !created && created.error() == FileError::from_errno(EEXIST);
      return created;
    };
    auto written = replace_destination(dest, temp, content, create);
    if (!taken) return written;
  }
  return err(FileError::io("could not create a temporary file beside the target"));
}

}  // namespace

FileResult<Unit> replace_file_with(const std::filesystem::path& target, const std::filesystem::path& temp,
                                   const FileContent& content, const WriterFactory& create) {
  auto dest = destination_of(target);
  if (!dest) return err(std::move(dest).error());
  // The rename cannot cross file systems: the temporary file goes beside
  // the file that is replaced, wherever a link leads.
  std::filesystem::path here = temp;
  if (dest->file != target) here = dest->file.parent_path() / temp.filename();
  if (!name_fits(here)) return replace_through_unique_temp(*dest, content, create_new_file_writer);
  return replace_destination(*dest, here, content, create);
}

FileResult<Unit> replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                              std::string_view bytes) {
  return replace_file_with(target, temp, [&](ByteWriter& w) { return w.write(bytes.data(), bytes.size()); });
}

std::filesystem::path with_default_extension(const std::filesystem::path& chosen,
                                             std::string_view extension) {
  const std::string name = chosen.filename().string();
  if (name != ".." && name.size() > 1 && name.find('.', 1) != std::string::npos) return chosen;
  std::filesystem::path target = chosen;
  target += ".";
  target += extension;
  return target;
}

FileResult<Unit> write_export_file(const std::filesystem::path& target, const FileContent& content,
                                   const WriterFactory& create_new) {
  auto dest = destination_of(target);
  if (!dest) return err(std::move(dest).error());
  return replace_through_unique_temp(*dest, content, create_new);
}

FileResult<Unit> write_export_file(const std::filesystem::path& target, std::string_view bytes) {
  return write_export_file(target, [&](ByteWriter& w) { return w.write(bytes.data(), bytes.size()); });
}

}  // namespace varnoke
