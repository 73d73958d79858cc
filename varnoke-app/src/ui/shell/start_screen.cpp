/*
 * Draws the start screen: logo and title, the two project cards, the wall detection option, the
 * recent projects and the six steps of how it works, in one centred column. Cards and recent rows
 * are invisible buttons that take the space and the clicks, with their look painted over the same
 * rectangle through the window's draw list. Clicks are kept in local variables while the layout is
 * built and acted on only after the last group is closed.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/app/look/text_util.hpp>

#include "look/style.hpp"
#include "shell/ui.hpp"
#include "look/widgets.hpp"
#include "walls/walls_ui.hpp"

namespace varnoke::ui {
namespace {

// Two cards of 300 with a gap of 16 fill this width exactly, as do three step cells of (616 - 24)
// / 3 with two gaps of 12. Change these numbers together.
constexpr float kColumn = 616;

// Moves the cursor so that an item `width` wide is centred in the column.
void centre(float width) {
  // With 1000 available, an item of 616 moves right by 192. When the item is wider than the space,
  // the clamp leaves the cursor where it is instead of moving it left.
  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((avail - width) * 0.5f, 0.0f));
}

// Text added to a draw list takes no room in the layout, so a Dummy of the measured size reserves
// it. The position must be read before the Dummy moves the cursor on. The huge maximum width keeps
// the text from wrapping when measured.
void centred_text(ImFont* f, float size, Color color, const char* text) {
  const ImVec2 sz = f->CalcTextSizeA(size, 1e9f, 0, text);
  centre(sz.x);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(sz);
  ImGui::GetWindowDrawList()->AddText(f, size, pos, to_u32(color), text);
}

// left_mid is the left end of the text at its vertical middle. Nothing is reserved in the layout,
// so the caller must already own the space.
void text_at(ImDrawList* dl, ImFont* f, float size, Color color, ImVec2 left_mid, const char* text) {
  const ImVec2 sz = f->CalcTextSizeA(size, 1e9f, 0, text);
  dl->AddText(f, size, ImVec2(left_mid.x, left_mid.y - sz.y * 0.5f), to_u32(color), text);
}

bool start_card(const char* id, Icon icon, const char* title, const char* description, bool primary) {
  const Palette& p = frame_palette();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // The button comes before the painting because its hover result picks the colours, and min is
  // read before it because it advances the cursor.
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(300, 104));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const ImVec2 max(min.x + 300, min.y + 104);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float line = primary ? 1.5f : 1.0f;
  // The primary card keeps its fill under the mouse; only the hand cursor shows the hover there.
  const Color fill = primary ? p.accent_bg : (hovered ? p.widget_hover_bg : p.widget_bg);
  const Color outline = primary || hovered ? p.accent : p.border;
  dl->AddRectFilled(min, max, to_u32(fill), 14);
  // The outline is drawn inside the card's edge.
  const float inset = line * 0.5f;
  dl->AddRect(ImVec2(min.x + inset, min.y + inset), ImVec2(max.x - inset, max.y - inset), to_u32(outline), 14,
              0, line);
  const float mid = min.y + 52;
  // The disc of radius 24 spans 18 to 66 from the card's left edge, which leaves 16 before the
  // texts at 82.
  const ImVec2 disc(min.x + 42, mid);
  dl->AddCircleFilled(disc, 24, to_u32(primary ? p.accent : p.accent_bg), 48);
  ImFont* icon_font = font(FontFamily::Proportional, 22);
  const char* glyph = icon_glyph(icon);
  const ImVec2 gsz = icon_font->CalcTextSizeA(22, 1e9f, 0, glyph);
  dl->AddText(icon_font, 22, ImVec2(disc.x - gsz.x * 0.5f, disc.y - gsz.y * 0.5f),
              primary ? IM_COL32(255, 255, 255, 255) : to_u32(p.accent), glyph);
  text_at(dl, font(FontFamily::Semibold, 16), 16, p.text, ImVec2(min.x + 82, mid - 10), title);
  text_at(dl, font(FontFamily::Proportional, 13), 13, p.text_weak, ImVec2(min.x + 82, mid + 13), description);
  return clicked;
}

// Must run inside framed, whose item width sets the width of the rows: 616 less 12 on both sides
// gives 592. Returns a copy of the clicked path, or nothing in a frame without a click.
std::optional<std::filesystem::path> show_recent_projects(const std::vector<std::filesystem::path>& paths) {
  const Palette& p = frame_palette();
  std::optional<std::filesystem::path> clicked;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto& path = paths[i];
    // The rows share the id "##recent"; the pushed index is what tells them apart for the toolkit.
    ImGui::PushID(static_cast<int>(i));
    // The frame's width (a group does not narrow the available region).
    const float width = std::max(ImGui::CalcItemWidth(), 1.0f);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("##recent", ImVec2(width, 36))) clicked = path;
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 max(min.x + width, min.y + 36);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      dl->AddRectFilled(min, max, to_u32(p.widget_hover_bg), 8);
    }
    const float mid = min.y + 18;
    text_at(dl, font(FontFamily::Proportional, 17), 17, p.accent, ImVec2(min.x + 10, mid),
            icon_glyph(Icon::File));
    const std::string name = recent_entry_name(path);
    ImFont* name_font = font(FontFamily::Semibold, 14);
    text_at(dl, name_font, 14, p.text, ImVec2(min.x + 36, mid), name.c_str());
    const float name_right = min.x + 36 + name_font->CalcTextSizeA(14, 1e9f, 0, name.c_str()).x;
    // The folder is cut to what fits between the end of the name and the row's right edge. A name
    // 120 wide in a 592 row leaves 592 - 36 - 120 = 436 for the budget.
    const std::string folder =
        shorten_folder(recent_entry_folder(path), folder_char_budget(max.x - name_right));
    ImFont* folder_font = font(FontFamily::Proportional, 12);
    const ImVec2 fsz = folder_font->CalcTextSizeA(12, 1e9f, 0, folder.c_str());
    text_at(dl, folder_font, 12, p.text_weak, ImVec2(max.x - 10 - fsz.x, mid), folder.c_str());
    // The row may show a shortened folder, so the tooltip gives the whole path.
    if (hovered) item_tooltip(path_text(path).c_str());
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  return clicked;
}

// A filled, outlined frame around `body`, `width` wide (padding included) and
// as high as the body. The frame is painted under the body once its height
// is known.
void framed(const char* id, float rounding, float width, void (*body)(void*), void* ctx) {
  const Palette& p = frame_palette();
  constexpr float kPad = 12;
  ImGui::PushID(id);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The body is drawn into channel 1 and the frame later into channel 0, which the merge puts
  // underneath. A draw list cannot be split again while it is split, so a body must not call
  // framed itself.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  // The toolkit adds its item spacing after this spacer, so that much is taken off to leave kPad
  // in all. With the spacing of 12 set for the steps the spacer is 0 high.
  ImGui::Dummy(ImVec2(width, kPad - ImGui::GetStyle().ItemSpacing.y));
  ImGui::Indent(kPad);
  ImGui::BeginGroup();
  ImGui::PushItemWidth(width - 2 * kPad);
  body(ctx);
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  ImGui::Unindent(kPad);
  ImGui::Dummy(ImVec2(width, kPad - ImGui::GetStyle().ItemSpacing.y));
  ImGui::EndGroup();
  // Only the bottom edge comes from the finished group. The right edge comes from the width
  // parameter, so a body that is too wide does not stretch the frame.
  const ImVec2 max(min.x + width, ImGui::GetItemRectMax().y);
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(min, max, to_u32(p.widget_bg), rounding);
  dl->AddRect(ImVec2(min.x + 0.5f, min.y + 0.5f), ImVec2(max.x - 0.5f, max.y - 0.5f), to_u32(p.border),
              rounding, 0, 1);
  dl->ChannelsMerge();
  ImGui::PopID();
}

// number runs from 1 to 6 and indexes both kIcons and kHowSteps as number - 1, so the two arrays
// and the loop in show_how_it_works must agree in length and order.
void how_step(int number) {
  const Palette& p = frame_palette();
  static constexpr Icon kIcons[] = {Icon::Picture, Icon::Ruler,      Icon::BrickWall,
                                    Icon::Antenna, Icon::SignalBars, Icon::PdfFile};
  const auto& step = texts::kHowSteps[number - 1];
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 2));
  text_in(font(FontFamily::Proportional, 20), p.accent, icon_glyph(kIcons[number - 1]));
  ImGui::SameLine();
  const std::string num = std::to_string(number);
  text_in(font(FontFamily::Proportional, 12), p.text_weak, num.c_str());
  semibold_text(tr(step.title));
  // The wrap position is an x within the window, hence the cursor added in front. The text may be
  // 197.3 - 24 = 173.3 wide, the cell less the padding of 12 that framed leaves on both sides.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + (kColumn - 24) / 3 - 24);
  text_in(font(FontFamily::Proportional, 12.5f), p.text_weak, tr(step.description));
  ImGui::PopTextWrapPos();
  ImGui::PopStyleVar();
}

void show_how_it_works() {
  section_caption(tr(texts::kHowItWorks));
  const float cell = (kColumn - 24) / 3;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, 12));
  for (int n = 1; n <= 6; ++n) {
    // Steps 1 and 4 begin a new row; the others stay on the line of the step before.
    if ((n - 1) % 3 != 0) ImGui::SameLine();
    const std::string id = "##step" + std::to_string(n);
    // framed takes a plain function pointer, so the lambda cannot capture and gets the step number
    // through ctx. The address of n is good because framed runs the body before it returns.
    framed(
        id.c_str(), 12, cell, [](void* ctx) { how_step(*static_cast<int*>(ctx)); }, &n);
  }
  ImGui::PopStyleVar();
}

}  // namespace

void show_start_screen(AppState& state, Gui& gui) {
  const Palette& p = frame_palette();
  ImGui::Dummy(ImVec2(0, start_screen_top_space(ImGui::GetContentRegionAvail().y)));

  centre(88);
  // Without a texture an empty item of the same size keeps everything below in place.
  if (auto logo = logo_texture(state, gui))
    ImGui::Image(texture_id(*logo), ImVec2(88, 88));
  else
    ImGui::Dummy(ImVec2(88, 88));
  // The layout adds its spacing both before and after a spacer, and one of them is taken off here.
  // With a spacing of 8 the gap is 8 + 2 + 8 = 18.
  ImGui::Dummy(ImVec2(0, 10 - ImGui::GetStyle().ItemSpacing.y));
  centred_text(font(FontFamily::Semibold, 32), 32, p.text, texts::kProgramName);
  centred_text(font(FontFamily::Proportional, 16), 16, p.text_weak, tr(texts::kTagline));
  ImGui::Dummy(ImVec2(0, 28 - ImGui::GetStyle().ItemSpacing.y));

  centre(kColumn);
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(16, 0));
  const bool new_clicked =
      start_card("##new_card", Icon::NewFile, tr(texts::kNewProject), tr(texts::kNewProjectDesc), true);
  ImGui::SameLine();
  const bool open_clicked = start_card("##open_card", Icon::OpenFolder, tr(texts::kOpenProject),
                                       tr(texts::kOpenProjectDesc), false);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0, 10 - ImGui::GetStyle().ItemSpacing.y));

  // The cursor returned to the window's left edge after the last item, so the column has to be
  // centred afresh for this group.
  const float column_x =
      ImGui::GetCursorPosX() + std::max((ImGui::GetContentRegionAvail().x - kColumn) * 0.5f, 0.0f);
  ImGui::SetCursorPosX(column_x);
  ImGui::BeginGroup();
  ImGui::PushItemWidth(kColumn);
  show_auto_detect_option(state.prefs);

  // Recent paths that the file system still knows; the others stay listed
  // in the settings.
  std::vector<std::filesystem::path> existing;
  // The calls that take an error code do not throw, so a path that cannot be read is just skipped.
  // The check is made in each frame drawn, so a file that vanishes or returns is noticed on the
  // next one.
  for (const auto& path : state.prefs.recent) {
    std::error_code ec;
    (void)std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(path, ec)) existing.push_back(path);
  }
  std::optional<std::filesystem::path> picked;
  if (!existing.empty()) {
    ImGui::Dummy(ImVec2(0, 24 - ImGui::GetStyle().ItemSpacing.y));
    section_caption(tr(texts::kRecent));
    // Carries the input list and the place for the result through framed's single void pointer.
    // Both are locals that outlive the call.
    struct Ctx {
      const std::vector<std::filesystem::path>* paths;
      std::optional<std::filesystem::path>* picked;
    } ctx{&existing, &picked};
    framed(
        "##recent_frame", 10, kColumn,
        [](void* c) {
          auto* x = static_cast<Ctx*>(c);
          *x->picked = show_recent_projects(*x->paths);
        },
        &ctx);
  }
  ImGui::Dummy(ImVec2(0, 28 - ImGui::GetStyle().ItemSpacing.y));
  show_how_it_works();
  ImGui::Dummy(ImVec2(0, 24));
  ImGui::PopItemWidth();
  ImGui::EndGroup();

  // The groups and pushed styles are closed by now, so these calls may change the state without
  // disturbing the layout. picked holds its own copy of the path and does not depend on the recent
  // list staying as it was.
  if (new_clicked) request_guarded_action(state, gui, PendingAction::NewFromPlan);
  if (open_clicked) request_guarded_action(state, gui, PendingAction::Open);
  if (picked) start_file_job(state, gui, FileJobKind::OpenProject, *picked);
}

}  // namespace varnoke::ui
