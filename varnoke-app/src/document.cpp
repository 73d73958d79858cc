#include <varnoke/app/document.hpp>

#include <varnoke/app/texts.hpp>
#include <varnoke/app/text_util.hpp>

namespace varnoke {

std::string document_title(const Document& document) {
  std::string title;
  const std::string file_name = document.path ? document.path->filename().string() : std::string();
  if (!file_name.empty() && file_name != "..")
    title = lossy_utf8(file_name);
  else
    title = document.project.name;
  if (document.dirty) title += texts::kDirtyMarker;
  return title;
}

std::string window_title(const Document* document) {
  if (document == nullptr) return texts::kProgramName;
  return document_title(*document) + texts::kTitleSeparator + texts::kProgramName;
}

}  // namespace varnoke
