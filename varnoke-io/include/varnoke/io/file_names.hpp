#pragma once

#include <string>
#include <string_view>

namespace varnoke {

// A file-name stem for the export dialogs' suggestions: "project" for an
// empty text; otherwise every character that is neither alphabetic nor
// numeric in the Unicode sense ("é", "中", "²") nor '-' becomes '_', so the
// length in characters never changes (an ill-formed UTF-8 sequence counts as
// one character and becomes '_').
std::string sanitize_file_stem(std::string_view text);

}  // namespace varnoke
