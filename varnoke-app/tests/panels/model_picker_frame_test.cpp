#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include <varnoke/app/look/text_util.hpp>
#include <varnoke/core/catalog.hpp>

#include "headless_imgui.hpp"
#include "look/widgets.hpp"
#include "panels/panels_ui.hpp"

// The model picker of the access-point editor, in frames of the toolkit with
// the pointer over it: a name that the picker shortens shows whole on hover.
namespace varnoke {
namespace {

class ModelPickerFrame : public test::HeadlessImGuiTest {
 protected:
  // One frame with the picker (or a fitted text) `width` wide at the top left
  // and the pointer at `mouse`; true when a tooltip shows.
  bool frame(const ApCatalog& catalog, std::optional<ModelKey>& key, bool text, float width, ImVec2 mouse) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    io.MousePos = mouse;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(700, 200));
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
    if (text)
      ui::fitted_text(key->vendor + " " + key->model, width);
    else
      ui::show_ap_model_picker("ap-model", catalog, key, "Custom", width);
    item_ = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImGui::End();
    ImGui::Render();
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    return tip && tip->Active;
  }

  // The room the picker's closed text gets at `width`, as the toolkit lays
  // it out.
  float combo_room(float width) {
    ImGui::NewFrame();
    const float room = width - ImGui::GetFrameHeight() - ImGui::GetStyle().FramePadding.x;
    ImGui::EndFrame();
    return room;
  }

  ImRect item_;
};

float text_width(std::string_view t) {
  return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x;
}

TEST_F(ModelPickerFrame, AShortenedNameShowsWholeOnHover) {
  ApCatalog catalog = load_builtin_catalog();
  ApModel model;
  model.vendor = "Longvendor";
  model.model = "Outdoor Model WWW";
  model.radios = {RadioSpec{Band::G5, 20, 4, 2, ChannelWidth::Mhz80}};
  upsert_custom_model(catalog, model);
  const std::string whole = model.vendor + " " + model.model;
  struct Case {
    const char* what;
    int letters_cut;  // -1: the name fits
  };
  // "…" is three bytes: a name cut by three letters keeps its length.
  const Case cases[] = {{"fits", -1}, {"three letters cut", 3}, {"more cut", 8}};
  for (bool text : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (text ? " (text)" : " (picker)"));
      // The narrowest width that shows the name, or its first letters and "…".
      float width = 0;
      for (float w = 40; w < 600 && width == 0; w += 1) {
        const float room = text ? w : combo_room(w);
        const std::string shown = fit_with_ellipsis(whole, "", room, text_width);
        const bool fits = shown == whole;
        if ((c.letters_cut < 0 && fits) ||
            (!fits && shown.size() == whole.size() - c.letters_cut + std::string("\u2026").size()))
          width = w;
      }
      ASSERT_GT(width, 0);
      std::optional<ModelKey> key = ModelKey{model.vendor, model.model};
      frame(catalog, key, text, width, ImVec2(-100, -100));
      const ImVec2 over((item_.Min.x + item_.Max.x) / 2, (item_.Min.y + item_.Max.y) / 2);
      frame(catalog, key, text, width, over);
      EXPECT_EQ(frame(catalog, key, text, width, over), c.letters_cut >= 0);
      EXPECT_FALSE(frame(catalog, key, text, width, ImVec2(-100, -100)));
    }
  }
}

}  // namespace
}  // namespace varnoke
