#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <varnoke/core/text.hpp>

// The interface language of the running program.
namespace varnoke {

// True for English, false for Spanish (the default). Set from the settings at
// start-up and by the View menu. GUI thread only.
extern bool ui_is_english;

inline Lang ui_lang() {
  return ui_is_english ? Lang::En : Lang::Es;
}
// The side of the pair in the interface language of this moment.
inline const char* tr(const TextPair& text) {
  return text.in(ui_lang());
}

// Fills each "{}" of the template, left to right, with the next argument;
// surplus placeholders stay as written. Arguments are never read as templates.
std::string format_text(std::string_view tmpl, std::initializer_list<std::string_view> args);

}  // namespace varnoke
