#include <varnoke/io/file_error.hpp>

#include <cstring>

namespace varnoke {

FileError FileError::from_errno(int err) { return io(std::strerror(err)); }

std::string describe_file_error(const FileError& e) {
  switch (e.kind) {
    case FileError::Kind::Io: return "I/O error: " + e.message;
    case FileError::Kind::Json: return "invalid project data: " + e.message;
    case FileError::Kind::Archive: return "invalid project archive: " + e.message;
    case FileError::Kind::Image: return "image error: " + e.message;
    case FileError::Kind::InvalidFile: return "invalid file: " + e.message;
    case FileError::Kind::VersionTooNew:
      return "project format version " + std::to_string(e.found_version) +
             " is newer than the supported version " + std::to_string(e.supported_version) +
             "; update Varnoke Heatmap";
    case FileError::Kind::Unsupported: return "unsupported: " + e.message;
  }
  return e.message;
}

}  // namespace varnoke
