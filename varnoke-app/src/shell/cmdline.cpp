#include <varnoke/app/shell/cmdline.hpp>

#include <string>

namespace varnoke {
namespace {

bool ascii_equal_ignoring_case(const std::string& a, const char* b) {
  const std::string other(b);
  if (a.size() != other.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(other[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> start_path_from_args(int argc, const char* const* argv,
                                                          const std::filesystem::path& current_folder) {
  if (argc < 2 || argv == nullptr || argv[1] == nullptr) return std::nullopt;
  std::filesystem::path path(argv[1]);
  if (path.is_relative() && !current_folder.empty()) path = current_folder / path;
  return path;
}

std::optional<std::string> file_extension_of(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

StartPathKind classify_start_path(const std::filesystem::path& path) {
  const auto ext = file_extension_of(path);
  if (ext && (ascii_equal_ignoring_case(*ext, "vnk") || ascii_equal_ignoring_case(*ext, "amtide")))
    return StartPathKind::Project;
  return StartPathKind::Plan;
}

}  // namespace varnoke
