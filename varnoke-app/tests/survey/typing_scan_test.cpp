#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include <varnoke/app/shell/shell.hpp>

#include "app_frame.hpp"
#include "glfw_keys.hpp"

// A scan's answer arriving while a field of the selected access point is
// typed into: recording it selects the new point, so the access point's
// fields go from the screen. The typing ends first, as Enter ends it, and
// the typed value lands on the access point as its own undo step.
namespace varnoke {
namespace {

using test::kEnter, test::kEscape, test::kLeftControl;

class TypingWhenAScanAnswers : public test::AppFrameTest {
 public:
  using AppFrameTest::frame;
  using AppFrameTest::state_;

  void SetUp() override {
    AppFrameTest::SetUp();
    map_typing_keys();
    ImGui::GetIO().KeyMap[ImGuiKey_A] = 'A';
    Project p = one_ap_project();
    set_document(*state_, gui_, new_document(std::move(p), std::nullopt, std::nullopt));
    state_->right_tab = RightPanelTab::Properties;
    state_->selection = SelectAccessPoint{1};
    frame();
    frame();
  }

  // The right panel's first field from the top whose hover shows a tooltip
  // (the access point's height), or a text field.
  ImGuiID hover_field(bool text) {
    ImGuiIO& io = ImGui::GetIO();
    const ImGuiWindow* panel = ImGui::FindWindowByName("##right_panel");
    if (!panel) return 0;
    const float x = panel->Pos.x + panel->Size.x * 0.6f;
    for (float y = panel->Pos.y; y < panel->Pos.y + panel->Size.y; y += 3) {
      io.MousePos = ImVec2(x, y);
      frame();
      const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
      const bool found = text ? ImGui::GetMouseCursor() == ImGuiMouseCursor_TextInput : tip && tip->Active;
      if (found && GImGui->HoveredId != 0) return GImGui->HoveredId;
    }
    return 0;
  }

  // Typing opened in the field as a click opens it, then `typed` typed over
  // what it held.
  void type_into(ImGuiID field, const char* typed) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    GImGui->NavActivateInputId = field;
    ui::update_app_frame(*state_, gui_);
    ImGui::Render();
    frame();
    io.KeysDown[kLeftControl] = io.KeyCtrl = true;
    io.KeysDown['A'] = true;
    frame();
    io.KeysDown['A'] = io.KeysDown[kLeftControl] = io.KeyCtrl = false;
    frame();
    for (const char* c = typed; *c; ++c) io.AddInputCharacter(static_cast<unsigned>(*c));
    frame();
  }

  void press(int key, bool ctrl = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[kLeftControl] = io.KeyCtrl = ctrl;
    io.KeysDown[key] = true;
    frame();
    io.KeysDown[key] = io.KeysDown[kLeftControl] = false;
    io.KeyCtrl = false;
    frame();
    frame();
  }

  // The answer of a scan clicked on this floor, waiting to be taken.
  void answer_scan() {
    ChannelEnds<ScanMessage> channel = make_channel<ScanMessage>();
    ScanJob job;
    job.receiver = std::move(channel.receiver);
    job.scanner_name = "Linux nl80211";
    job.position = {2, 2};
    job.document_serial = state_->document_serial;
    job.plan_serial = current_plan(*state_->document)->serial;
    job.pixels_per_metre = pixels_per_metre(state_->document->project.plan);
    state_->scan_job = std::move(job);
    channel.sender.send(ScanMessage{nullptr, std::vector<BssReading>{}});
  }

  const AccessPoint& ap() const { return state_->document->project.aps[0]; }
};

TEST_F(TypingWhenAScanAnswers, TheTypedValueLandsOnItsAccessPointBeforeThePointIsRecorded) {
  struct Case {
    const char* what;
    bool text;
    const char* typed;
    std::function<bool(const AccessPoint&)> typed_in;
    std::function<bool(const AccessPoint&)> as_before;
  };
  const Case cases[] = {
      {"a number, the height", false, "7.5", [](const AccessPoint& a) { return a.height_m == 7.5f; },
       [](const AccessPoint& a) { return a.height_m == 3.0f; }},
      {"a text, the name", true, "Lobby", [](const AccessPoint& a) { return a.name == "Lobby"; },
       [](const AccessPoint& a) { return a.name == "AP-1"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const ImGuiID field = hover_field(c.text);
    ASSERT_NE(field, 0u) << "no such field in the access point's editor";
    type_into(field, c.typed);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    if (!c.text) {
      EXPECT_TRUE(c.as_before(ap())) << "applied while typing";
    }

    answer_scan();
    frame();
    frame();
    EXPECT_FALSE(state_->scan_job.has_value()) << "the answer waits for ever";
    ASSERT_EQ(state_->document->project.surveys.size(), 1u);
    EXPECT_EQ(state_->document->project.surveys[0].measurements.size(), 1u);
    EXPECT_EQ(state_->selection, Selection{SelectSurveyPoint{1}});
    EXPECT_FALSE(ImGui::GetIO().WantTextInput) << "the field still types";
    EXPECT_TRUE(c.typed_in(ap())) << "the typed value was lost";
    EXPECT_TRUE(state_->after_typing.empty());
    // Esc has nothing left to revert.
    press(kEscape);
    EXPECT_TRUE(c.typed_in(ap()));

    // Two steps: the point, then the typed value.
    press('Z', true);
    EXPECT_TRUE(state_->document->project.surveys.empty() ||
                state_->document->project.surveys[0].measurements.empty());
    EXPECT_TRUE(c.typed_in(ap())) << "the typed value and the point are one step";
    press('Z', true);
    EXPECT_TRUE(c.as_before(ap()));
  }
}

}  // namespace
}  // namespace varnoke
