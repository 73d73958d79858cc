/*
 * Pins down how the interface turns paths, names and headings into the strings it shows, mostly
 * through tables of input and expected output. The helpers are called directly, with no toolkit
 * context or font. Where a result depends on text width, the test passes its own measuring
 * function that counts one unit per code point, so the expected cuts can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <varnoke/app/shell/document.hpp>
#include <varnoke/app/look/icons.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>

namespace varnoke {
namespace {

TEST(PathDisplayName, LastComponentOrWholePath) {
  struct Case {
    const char* path;
    const char* shown;
  };
  // Trailing separators are dropped before the last component is taken, so "plans//" still gives
  // "plans". A root or a final ".." has no usable name and the whole path stays. The lone byte E9
  // becomes the three bytes of U+FFFD.
  const Case cases[] = {
      {"/home/u/site.vnk", "site.vnk"}, {"site.vnk", "site.vnk"},
      {"/home/u/plans/", "plans"},                   // a folder separator at the end
      {"/home/u/plans//", "plans"},     {"/", "/"},  // a root
      {"/home/u/..", "/home/u/.."},     {"/p/caf\xE9.vnk", "caf\xEF\xBF\xBD.vnk"},  // not UTF-8: replaced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path_display_name(c.path), c.shown);
  }
}

TEST(MaterialDisplayName, SpanishOnlyForExactBuiltInNames) {
  EXPECT_EQ(material_display_name("Drywall", Lang::Es), "Tablaroca / yeso");
  EXPECT_EQ(material_display_name("Cubicle partition", Lang::Es), "Mampara de oficina");
  EXPECT_EQ(material_display_name("Low-E glass", Lang::Es), "Vidrio Low-E (térmico)");
  // Case and trailing spaces count in the match, so a user's own near-identical name comes back
  // untouched.
  EXPECT_EQ(material_display_name("drywall", Lang::Es), "drywall");
  EXPECT_EQ(material_display_name("Drywall ", Lang::Es), "Drywall ");
  EXPECT_EQ(material_display_name("Drywall", Lang::En), "Drywall");
  EXPECT_EQ(material_display_name("My wall", Lang::Es), "My wall");
}

TEST(Texts, FormatFillsPlaceholdersInOrderAndNeverRereadsArguments) {
  EXPECT_EQ(format_text("Could not read {}: {}", {"/a/{}.json", "I/O error: x"}),
            "Could not read /a/{}.json: I/O error: x");
  // A placeholder without an argument stays in the text as written.
  EXPECT_EQ(format_text("{} and {}", {"one"}), "one and {}");
  EXPECT_EQ(format_text("100% {}", {"%s%n"}), "100% %s%n");
}

TEST(Texts, LabelsKeepOutsideTextVisibleAndTheIdFixed) {
  // The toolkit hides what follows "##" and derives the id from "###".
  const std::string label = label_with_id("plan##2###x", "recent3");
  const auto first_hashes = label.find("##");
  // The first "##" must already be the id marker, which proves that both runs of hashes inside the
  // name were broken up.
  EXPECT_EQ(label.substr(first_hashes), "###recent3");
  EXPECT_EQ(label.substr(0, 4), "plan");
  EXPECT_EQ(label_with_id("a", "id"), "a###id");
  const std::string trailing = label_with_id("C#", "k");
  // "###k" takes the last four bytes. Plain joining would give "C####k", where the first "##" sits
  // at 1 instead of 2, and the name's own hash would be swallowed by the marker.
  EXPECT_EQ(trailing.find("##"), trailing.size() - 4);  // only the id marker
}

TEST(Texts, VisibleMarksLeaveNoDoubleMark) {
  for (const char* text : {"Planta ## baja", "##", "a###b", "#", "C#", "plain", ""}) {
    const std::string shown = visible_marks(text);
    EXPECT_EQ(shown.find("##"), std::string::npos) << text;
    std::string back = shown;
    // U+200B is three bytes in UTF-8, hence the erase length. Removing it must restore the input
    // exactly, so nothing else was altered.
    for (auto at = back.find("\u200B"); at != std::string::npos; at = back.find("\u200B")) back.erase(at, 3);
    EXPECT_EQ(back, text);
  }
}

TEST(RecentList, NameFolderAndShortening) {
  EXPECT_EQ(recent_entry_name("/home/u/office.final.vnk"), "office.final");
  // A leading dot starts the name rather than an extension, so the entry doesn't end up blank.
  EXPECT_EQ(recent_entry_name("/home/u/.vnk"), ".vnk");
  EXPECT_EQ(recent_entry_name("/home/u/README"), "README");
  EXPECT_EQ(recent_entry_folder("/home/u/office.vnk"), "/home/u");
  EXPECT_EQ(recent_entry_folder("office.vnk"), "");

  struct Case {
    const char* folder;
    std::size_t budget;
    const char* shown;
  };
  const Case cases[] = {
      {"/home/u", 8, "/home/u"},
      {"/home/user", 10, "/home/user"},
      {"/home/users/ana/projects", 8, "\u2026rojects"},  // "…" and the last 7
      {"/srv/ñandú/año", 8, "\u2026ndú/año"},            // counted in characters, not bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(shorten_folder(c.folder, c.budget), c.shown);
  }
  // The figures fit 24 units of fixed room plus 6.5 per character: 284 leaves 260, which is 40
  // characters. The budget counts the "…" too.
  EXPECT_EQ(folder_char_budget(24 + 6.5f * 40), 40u);
  EXPECT_EQ(folder_char_budget(30), 8u);  // narrow rows keep at least 7 characters after "…"
  EXPECT_EQ(folder_char_budget(-100), 8u);
}

TEST(StartScreen, TopSpace) {
  // The values follow 7% of the height with a floor of 24: 300 would give 21 and is raised, while
  // 500 gives 35.
  EXPECT_FLOAT_EQ(start_screen_top_space(300), 24);
  EXPECT_FLOAT_EQ(start_screen_top_space(1000), 70);
  EXPECT_FLOAT_EQ(start_screen_top_space(500), 35);
  EXPECT_FLOAT_EQ(start_screen_top_space(0), 24);
}

TEST(WindowTitle, ProgramNameFileNameOrProjectNameWithDirtyMarker) {
  EXPECT_EQ(window_title(nullptr), "Varnoke Heatmap");
  Document doc;
  doc.project.name = "Office";
  doc.dirty = true;
  EXPECT_EQ(document_title(doc), "Office \u2022");
  EXPECT_EQ(window_title(&doc), "Office \u2022 \u2014 Varnoke Heatmap");
  doc.path = "/home/u/site.vnk";
  doc.dirty = false;
  EXPECT_EQ(window_title(&doc), "site.vnk \u2014 Varnoke Heatmap");
  // A path ending in a separator has no file name, so the title falls back to the project name,
  // whereas path_display_name would show the folder.
  doc.path = "/home/u/";
  EXPECT_EQ(document_title(doc), "Office");
}

TEST(FitWithEllipsis, KeepsTheSuffixAndWholeCodePoints) {
  // One unit per code point.
  const auto width = [](std::string_view t) { return static_cast<float>(utf8_length(t)); };
  struct Case {
    const char* text;
    const char* suffix;
    float max_width;
    const char* shown;
  };
  // The suffix and ellipsis are paid for first. At width 9, " •" takes 2 and "…" takes 1, leaving
  // 6 for "site.v". When even those don't fit they are still returned, so the result can be wider
  // than asked.
  const Case cases[] = {
      {"site.vnk", " \u2022", 10, "site.vnk \u2022"},  // fits exactly
      {"site.vnk", "", 8, "site.vnk"},
      {"site.vnk", " \u2022", 9, "site.v\u2026 \u2022"},  // the marker stays
      {"versi\u00f3n", "", 6, "versi\u2026"},
      {"versi\u00f3n", "", 7, "versi\u00f3n"},
      {"\u00f3\u00f3\u00f3", "", 2, "\u00f3\u2026"},  // never half a code point
      {"site.vnk", " \u2022", 1, "\u2026 \u2022"},    // nothing fits: the ellipsis and marker
      {"", "", -5, "\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.max_width));
    EXPECT_EQ(fit_with_ellipsis(c.text, c.suffix, c.max_width, width), c.shown);
  }
}

TEST(Icons, EveryRoleIsAThreeByteGlyphWithTwoSpacesBeforeItsLabel) {
  for (char32_t cp : all_icon_codepoints()) {
    EXPECT_GE(cp, 0xF000u);
    // Code points from U+F000 to U+FFFF encode to three bytes; one beyond U+FFFF would need four
    // and fail here.
    EXPECT_EQ(utf8_of(cp).size(), 3u);
  }
  EXPECT_EQ(with_icon(Icon::Save, "Save"), std::string(icon_glyph(Icon::Save)) + "  Save");
  // The floor settings button has a glyph of its own, not the Properties tab's.
  EXPECT_NE(icon_codepoint(Icon::FloorSettings), icon_codepoint(Icon::Properties));
  EXPECT_NE(icon_codepoint(Icon::FloorSettings), icon_codepoint(Icon::Floor));
}

TEST(HeaderLines, BrokenBetweenWordsThenShortened) {
  // Every code point 1 wide.
  const auto width = [](std::string_view t) { return static_cast<float>(utf8_length(t)); };
  struct Case {
    const char* text;
    float room;
    std::vector<std::string> lines;
  };
  // There are at most two lines, each shortened on its own. "a b c d e" at 3 breaks after "a b";
  // the rest, "c d e", is 5 wide and becomes "c …".
  const Case cases[] = {
      {"Flujos", 6, {"Flujos"}},
      {"TX máx. (dBm)", 13, {"TX máx. (dBm)"}},
      {"TX máx. (dBm)", 7, {"TX máx.", "(dBm)"}},  // the last space that lets line one fit
      {"Ganancia (dBi)", 8, {"Ganancia", "(dBi)"}},
      {"Ganancia (dBi)", 6, {"Ganan\u2026", "(dBi)"}},  // no space fits: the first one
      {"Ancho máx.", 4, {"Anc\u2026", "máx."}},
      {"Streams", 4, {"Str\u2026"}},  // one word is never broken
      {"a b c d", 3, {"a b", "c d"}},
      {"a b c d e", 3, {"a b", "c \u2026"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(header_lines(c.text, c.room, width), c.lines) << c.text << " " << c.room;
}

}  // namespace
}  // namespace varnoke
