#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <varnoke/core/text.hpp>
#include <varnoke/core/text_format.hpp>  // unicode_upper

// Text routines of the shell that do not draw.
namespace varnoke {

// The bytes as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Number of code points of a UTF-8 text (ill-formed bytes count one each).
std::size_t utf8_length(std::string_view text);
// The last `count` code points of a UTF-8 text.
std::string utf8_tail(std::string_view text, std::size_t count);

// A path as display text (lossy UTF-8).
std::string path_text(const std::filesystem::path& path);
// The path's last component; a path without one (a root, or ending in "..")
// gives the whole path. Trailing separators are not a component.
std::string path_display_name(const std::filesystem::path& path);

// A built-in material's Spanish name with the Spanish interface, any other
// name unchanged.
std::string material_display_name(std::string_view name, Lang lang);

// A recent project's name: the file name without its last extension (whole
// when its only dot leads it; empty without a file name).
std::string recent_entry_name(const std::filesystem::path& path);
// The folder of a recent project (empty without a parent).
std::string recent_entry_folder(const std::filesystem::path& path);
// Characters the folder text may keep: max(8, floor(width / 6.5)) where
// width is the room between the name and the row's right edge less 24.
std::size_t folder_char_budget(float room);
// The folder text as shown: unchanged when it has at most `budget` code
// points, else "…" and its last budget - 1.
std::string shorten_folder(std::string_view folder, std::size_t budget);

// `text` followed by `suffix` when that is at most `max_width` wide by
// `width`; otherwise the longest start of `text` (whole code points) followed
// by "…" and `suffix` that fits, or just "…" and `suffix` when none does.
std::string fit_with_ellipsis(std::string_view text, std::string_view suffix, float max_width,
                              const std::function<float(std::string_view)>& width);

// A column header in at most two lines of at most `max_width` by `width`:
// whole on one line when it fits, else broken at the last space that lets the
// first line fit (or the first space), each line that is still too wide
// shortened as fit_with_ellipsis does.
std::vector<std::string> header_lines(std::string_view text, float max_width,
                                      const std::function<float(std::string_view)>& width);

// Space above the start screen's logo: max(0.07 h, 24), to 1/32 point.
float start_screen_top_space(float available_height);

// Outside text for the toolkit's labels, titles and closed combo boxes,
// which end a text at "##": each "##" is kept visible.
std::string visible_marks(std::string_view text);
// A widget label for outside text: the text shown as given (a "##" in it is
// kept visible) and the widget id taken from `id` only, so the text never
// changes the id.
std::string label_with_id(std::string_view text, std::string_view id);

}  // namespace varnoke
