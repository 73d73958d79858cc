#pragma once

// A Dear ImGui context without a renderer, for tests that run frames of the
// toolkit: 800 x 600, no settings file, the font atlas built.
#include <gtest/gtest.h>

#include <cstdint>

#include <imgui.h>

namespace varnoke::test {

class HeadlessImGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t{1}));
  }
  void TearDown() override { ImGui::DestroyContext(); }
};

}  // namespace varnoke::test
