#pragma once

#include <optional>
#include <string_view>

#include <imgui.h>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/look/icons.hpp>
#include <varnoke/app/look/numeric_field.hpp>
#include <varnoke/app/look/palette.hpp>

// The small widgets that give every panel and window one look. They keep no
// state; interactive ones return whether they were clicked this frame. Texts
// are drawn as given, never read as format strings.
namespace varnoke::ui {

// The hover text of the last item, when it is hovered.
void item_tooltip(const char* text);

// The text whole when it is at most `max_width` wide, else its longest start
// that fits followed by "…", shown whole on hover. `tooltip`, when given, is
// the hover text (under the whole text when that was shortened). True when
// shortened.
bool fitted_text(std::string_view text, float max_width, const char* tooltip = nullptr);
// A combo box (width from SetNextItemWidth) whose closed box shows `preview`
// as fitted_text does, "##" included; the hover text as fitted_text's. The
// toolkit's BeginCombo answer: EndCombo when true.
bool fitted_combo(const char* id, std::string_view preview, const char* tooltip = nullptr,
                  ImGuiComboFlags flags = 0);

// A button showing only the glyph at 17 pt, at least 32 x 32, with a hover
// text. `id` keeps buttons with the same glyph apart.
bool icon_button(const char* id, Icon icon, const char* tooltip, bool enabled = true);
// A standard button whose label is drawn in the danger colour.
bool danger_button(const char* label, const char* id);
// The button of a question's default answer (the one Enter gives): a
// standard button's size, in the accent fill with a white semibold label.
bool default_button(const char* label, const char* id);
// The primary action button: accent fill, white semibold label, 38 high,
// at most 340 wide.
bool labeled_row(const char* label, const char* id);
// A selectable full-width row 38 high with icon, title and an optional
// shortcut letter.
bool section_header(const char* id, Icon icon, const char* title, const char* shortcut, bool selected);
// An upper-case caption in the weak-text colour.
void section_caption(const char* text);
// A pill filled with the colour at 16 % and its text in the colour.
void badge(const char* text, Color color);
// A figure above its caption, in a child area of its own.
void summary_chip(const char* id, const char* value, const char* caption, Color value_color);
// The bullet glyph in the colour, then the text (inside a wrapping row).
void bullet_line(Color bullet, const char* text);

// The one drag-or-type number: dragging moves the value by `speed` per
// point, a click allows typing; dragged and typed values are clamped to the
// range (none: unranged) and a non-finite result is refused, so the field
// keeps its value. Width from SetNextItemWidth. True when the value changed;
// a typed value counts once, when typing ends with Enter, Tab or a click
// elsewhere, and Esc ends it leaving the value untouched. The click opens
// typing only with io.ConfigDragClickToInputText, which create_app_state sets.
bool numeric_field(const char* id, float& value, float speed, std::optional<NumericRange> range,
                   const char* format);
// Whether a text field, or a numeric field in text mode, is being typed
// into: in the frame before (at a frame's start, a typing that goes on), or,
// with `this_frame`, as drawn so far in this one.
bool typing_open(bool this_frame = false);
// Ends the typing as Enter would: a numeric field, drawn later in this
// frame, hands its typed value to its caller then; a text field, whose text
// is already its caller's, leaves editing, so a later Esc has nothing to
// revert. Esc's drop is the field's own.
void end_typing();

// The key that answers the question in the current window this frame: Esc
// its cancelling answer, Enter (either Enter key) its default one. None
// unless the window, or one inside it, has the keyboard.
// With `opened_by_itself` (a window the user did not ask for), a key counts
// only once the window has been on screen for a whole frame, so a key meant
// for what was there before is not taken as an answer.
enum class QuestionKey { None, Default, Cancel };
QuestionKey question_key(bool opened_by_itself = false);

// Text drawn in the accent colour and underlined; true when clicked. The
// label is shown as given, the id comes from `id` alone.
bool link_text(const char* label, const char* id);

// A turning arc `size` high (one frame when 0), for work in progress; the
// caller keeps frames coming while it shows.
void busy_indicator(float size = 0);

// The logo texture "varnoke-logo" (192 x 192), made on first use.
std::optional<TextureHandle> logo_texture(AppState& state, Gui& gui);

ImTextureID texture_id(const TextureHandle& texture);

// Draws text with extra space after each character (for captions).
void text_spaced(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 color, const char* text,
                 float extra_spacing);
ImVec2 text_spaced_size(ImFont* font, float size, const char* text, float extra_spacing);

}  // namespace varnoke::ui
