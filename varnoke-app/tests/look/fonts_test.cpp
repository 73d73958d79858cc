/*
 * Bakes the real font atlas without a window or a frame, gathers the canvas's Spanish and English
 * texts into one list, and looks up each code point in both text families at size 12. The context
 * must exist before fonts are registered, and the atlas must be built before any lookup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include <varnoke/app/canvas/canvas_texts.hpp>

#include "look/style.hpp"

namespace varnoke {
namespace {

// Every character the canvas writes must be baked into the text fonts, or
// the toolkit draws "?" in its place (the legends' "≥" once did).
TEST(Fonts, TheCanvasTextsHaveEveryGlyph) {
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ui::register_fonts();
  ImGui::GetIO().Fonts->Build();
  // An empty file name means there is no face to test. The skip returns from the test at once, so
  // the context is destroyed first.
  if (*ui::regular_font_file() == '\0' || *ui::semibold_font_file() == '\0') {
    ImGui::DestroyContext();
    GTEST_SKIP() << "no text font installed";
  }

  std::vector<TextPair> texts = {texts::kLegendApCount,
                                 texts::kLegendOverlap,
                                 texts::kLegendCoverage,
                                 texts::kLegendDifference,
                                 texts::kLegendMeasured,
                                 texts::kPlaceApsHint,
                                 {"Δ ", "Δ "}};
  for (const auto* table : {&texts::kMetricNames, &texts::kMetricDescriptions})
    texts.insert(texts.end(), std::begin(*table), std::end(*table));
  texts.insert(texts.end(), std::begin(texts::kSourceDescriptions), std::end(texts::kSourceDescriptions));
  texts.insert(texts.end(), std::begin(texts::kToolHints), std::end(texts::kToolHints));

  for (ui::FontFamily family : {ui::FontFamily::Proportional, ui::FontFamily::Semibold}) {
    const ImFont* font = ui::font(family, 12);
    ASSERT_NE(font, nullptr);
    for (const TextPair& pair : texts) {
      for (const char* text : {pair.es, pair.en}) {
        // The decoder returns the bytes it consumed, so "Δ" advances two and the space after it
        // one.
        for (const char* p = text; *p;) {
          unsigned int c = 0;
          p += ImTextCharFromUtf8(&c, p, nullptr);
          // FindGlyph would hand back the fallback glyph and hide a gap; this variant returns
          // null.
          EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
              << "U+" << std::hex << std::uppercase << c << " in \"" << text << "\"";
        }
      }
    }
  }
  ImGui::DestroyContext();
}

}  // namespace
}  // namespace varnoke
