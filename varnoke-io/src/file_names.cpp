#include <varnoke/io/file_names.hpp>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace varnoke {

std::string sanitize_file_stem(std::string_view text) {
  if (text.empty()) return "project";
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int64_t n = static_cast<int64_t>(text.size());
  for (int64_t i = 0; i < n;) {
    const int64_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, n, c);
    const bool keep = c >= 0 && (c == '-' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                                 (U_GET_GC_MASK(c) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0);
    if (keep)
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    else
      out.push_back('_');
  }
  return out;
}

}  // namespace varnoke
