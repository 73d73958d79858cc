#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include <imgui.h>

#include "shell/frame_settle.hpp"
#include "headless_imgui.hpp"

namespace varnoke {
namespace {

// An ImGui context without a renderer; each frame's draw data is
// fingerprinted as the event loop does.
class FrameSettle : public test::HeadlessImGuiTest {
 protected:
  uint64_t frame(const std::function<void()>& body) {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    body();
    ImGui::Render();
    vertices_ = ImGui::GetDrawData()->TotalVtxCount;
    return ui::draw_data_fingerprint(*ImGui::GetDrawData());
  }

  int vertices_ = 0;
};

TEST_F(FrameSettle, AModalOpenedByAClickShowsOnlyFramesLaterAndThenSettles) {
  auto plain = [] {
    ImGui::Begin("main");
    ImGui::Button("Quit");
    ImGui::End();
  };
  // Runs `body` until two frames in a row draw the same, as the event loop
  // does after a wake; returns the number of extra frames it took.
  auto settle = [&](const std::function<void()>& body, uint64_t& last) {
    last = frame(body);
    for (int extra = 1; extra <= 120; ++extra) {
      const uint64_t next = frame(body);
      if (next == last) return extra;
      last = next;
    }
    return -1;
  };
  uint64_t idle = 0;
  EXPECT_GT(settle(plain, idle), 1) << "a new window is measured before it is shown";
  EXPECT_EQ(frame(plain), idle) << "an unchanged frame keeps its fingerprint";

  auto with_question = [&] {
    plain();
    ImGui::OpenPopup("question");
    if (ImGui::BeginPopupModal("question", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      ImGui::TextUnformatted("Unsaved changes");
      ImGui::Button("Discard");
      ImGui::EndPopup();
    }
  };
  // The frame in which the question is asked does not show it yet: a loop
  // that waited for input after it left the program looking stuck.
  const uint64_t asked = frame(with_question);
  const int asked_vertices = vertices_;
  uint64_t shown = 0;
  const int extra = settle(with_question, shown);
  EXPECT_GT(extra, 0) << "the frames settle";
  EXPECT_NE(shown, asked);
  EXPECT_GT(vertices_, asked_vertices) << "the settled frame shows the question";
}

TEST_F(FrameSettle, ADropDownOpenedByAClickWaitsToShowThoughTheFrameLooksUnchanged) {
  ImVec2 combo;
  auto panel = [&] {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 400));
    ImGui::Begin("panel");
    ImGui::SetNextItemWidth(150);
    if (ImGui::BeginCombo("##survey", "Survey 1")) {
      ImGui::Selectable("Survey 1", true);
      ImGui::Selectable("Survey 2");
      ImGui::EndCombo();
    }
    combo = ImGui::GetItemRectMin();
    // A child far below the panel's bottom stays hidden as long as it is
    // out of sight; it is no window about to show.
    ImGui::SetCursorPosY(2000);
    ImGui::BeginChild("below", ImVec2(100, 100), true);
    ImGui::TextUnformatted("out of sight");
    ImGui::EndChild();
    ImGui::End();
  };
  ImGuiIO& io = ImGui::GetIO();
  for (int i = 0; i < 3; ++i) frame(panel);
  io.MousePos = ImVec2(combo.x + 20, combo.y + 5);
  frame(panel);
  frame(panel);
  EXPECT_FALSE(ui::window_waits_to_show()) << "a settled frame waits for nothing";
  io.MouseDown[0] = true;
  const uint64_t pressed = frame(panel);
  io.MouseDown[0] = false;
  const uint64_t released = frame(panel);
  const int closed_vertices = vertices_;
  // The click opened the list, and this frame draws what the last did: the
  // fingerprints alone would have the loop wait with the list unseen.
  EXPECT_EQ(released, pressed);
  EXPECT_TRUE(ui::window_waits_to_show());
  frame(panel);
  EXPECT_GT(vertices_, closed_vertices) << "the next frame shows the list";
  EXPECT_FALSE(ui::window_waits_to_show());
}

TEST_F(FrameSettle, SeesPositionsColoursAndTextures) {
  auto draw = [](float x, ImU32 colour, intptr_t texture) {
    return [=] {
      ImDrawList* dl = ImGui::GetForegroundDrawList();
      dl->AddRectFilled(ImVec2(x, 10), ImVec2(x + 50, 60), colour);
      dl->AddImage(reinterpret_cast<ImTextureID>(texture), ImVec2(100, 100), ImVec2(200, 200));
    };
  };
  const uint64_t base = frame(draw(10, IM_COL32(255, 0, 0, 255), 7));
  EXPECT_EQ(frame(draw(10, IM_COL32(255, 0, 0, 255), 7)), base);
  EXPECT_NE(frame(draw(11, IM_COL32(255, 0, 0, 255), 7)), base) << "moved by one point";
  EXPECT_NE(frame(draw(10, IM_COL32(255, 0, 1, 255), 7)), base) << "another colour";
  EXPECT_NE(frame(draw(10, IM_COL32(255, 0, 0, 255), 8)), base) << "another texture";
}

}  // namespace
}  // namespace varnoke
