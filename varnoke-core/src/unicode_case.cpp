#include <varnoke/core/text_format.hpp>

#include <unicode/ustring.h>

namespace varnoke {

std::string unicode_upper(std::string_view text) {
  if (text.empty()) return {};
  // Through UTF-16: the full mapping may grow the text ("ß" -> "SS"), so each
  // step asks for its length first.
  UErrorCode status = U_ZERO_ERROR;
  int32_t len16 = 0;
  const auto src_len = static_cast<int32_t>(text.size());
  u_strFromUTF8WithSub(nullptr, 0, &len16, text.data(), src_len, 0xFFFD, nullptr, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(text);
  std::u16string wide(static_cast<std::size_t>(len16), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), len16, nullptr, text.data(), src_len, 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::string(text);

  status = U_ZERO_ERROR;
  const int32_t up_len = u_strToUpper(nullptr, 0, wide.data(), len16, "", &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(text);
  std::u16string upper(static_cast<std::size_t>(up_len), u'\0');
  status = U_ZERO_ERROR;
  u_strToUpper(upper.data(), up_len, wide.data(), len16, "", &status);
  if (U_FAILURE(status)) return std::string(text);

  status = U_ZERO_ERROR;
  int32_t len8 = 0;
  u_strToUTF8(nullptr, 0, &len8, upper.data(), up_len, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(text);
  std::string out(static_cast<std::size_t>(len8), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), len8, nullptr, upper.data(), up_len, &status);
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

}  // namespace varnoke
