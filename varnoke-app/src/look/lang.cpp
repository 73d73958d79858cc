#include <varnoke/app/look/lang.hpp>

namespace varnoke {

bool ui_is_english = false;

std::string format_text(std::string_view tmpl, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(tmpl.size() + 32);
  auto next = args.begin();
  std::size_t i = 0;
  while (i < tmpl.size()) {
    if (next != args.end() && tmpl.compare(i, 2, "{}") == 0) {
      out.append(*next++);
      i += 2;
    } else {
      out.push_back(tmpl[i++]);
    }
  }
  return out;
}

}  // namespace varnoke
