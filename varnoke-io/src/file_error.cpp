#include <varnoke/io/file_error.hpp>

#include <cstring>

namespace varnoke {

FileError FileError::from_errno(int err) {
  return io(std::strerror(err));
}

std::string describe_file_error(const FileError& e) {
  // Appended rather than concatenated: GCC 12 warns falsely on "literal" + string.
  std::string out;
  auto with = [&](const char* prefix) {
    out = prefix;
    out += e.message;
    return out;
  };
  switch (e.kind) {
    case FileError::Kind::Io: return with("I/O error: ");
    case FileError::Kind::Json: return with("invalid project data: ");
    case FileError::Kind::Archive: return with("invalid project archive: ");
    case FileError::Kind::Image: return with("image error: ");
    case FileError::Kind::InvalidFile: return with("invalid file: ");
    case FileError::Kind::Unsupported: return with("unsupported: ");
    case FileError::Kind::VersionTooNew:
      out = "project format version ";
      out += std::to_string(e.found_version);
      out += " is newer than the supported version ";
      out += std::to_string(e.supported_version);
      out += "; update Varnoke Heatmap";
      return out;
  }
  return e.message;
}

std::string describe_file_error(const FileError& e, Lang lang) {
  if (lang == Lang::Es && !e.message_es.empty()) return e.message_es;
  return describe_file_error(e);
}

}  // namespace varnoke
