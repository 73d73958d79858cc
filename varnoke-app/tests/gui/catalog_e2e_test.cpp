#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <varnoke/io/custom_models.hpp>
#include <varnoke/io/project_file.hpp>

#include "gui_harness.hpp"
#include "plan_files.hpp"

// Drives the real program on a display of its own: open the catalog from the
// Edit menu, search, pick a model for new access points, save a custom model,
// then place an access point and save the project. Widgets are found in the
// screenshots by the light theme's fixed colours and by lines of text (dark
// marks on the white panels), counted in layout order.
namespace varnoke {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Image;
using test::PixelRun;
using test::Point;
using test::Rgb;

// Text or an icon, enabled or greyed: darker than every fill and outline.
bool is_mark(Rgb c) {
  return c[0] + c[1] + c[2] < 3 * 215;
}

bool is_border(Rgb c) {
  return c == test::kLightBorder;
}

// Spans of columns x0..x1 holding a mark in rows y0..y1, gaps up to `gap`
// merged (so a word or an icon is one span).
std::vector<PixelRun> mark_spans_x(const Image& im, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
                                   uint32_t gap) {
  std::vector<PixelRun> spans;
  for (uint32_t x = x0; x <= x1 && x < im.width; ++x) {
    bool mark = false;
    for (uint32_t y = y0; y <= y1 && y < im.height && !mark; ++y) mark = is_mark(im.at(x, y));
    if (!mark) continue;
    if (!spans.empty() && x <= spans.back().last + gap + 1)
      spans.back().last = x;
    else
      spans.push_back({x, x});
  }
  return spans;
}

// Spans of rows y0..y1 holding a mark in columns x0..x1: lines of text.
std::vector<PixelRun> mark_spans_y(const Image& im, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
                                   uint32_t gap) {
  std::vector<PixelRun> spans;
  for (uint32_t y = y0; y <= y1 && y < im.height; ++y) {
    bool mark = false;
    for (uint32_t x = x0; x <= x1 && x < im.width && !mark; ++x) mark = is_mark(im.at(x, y));
    if (!mark) continue;
    if (!spans.empty() && y <= spans.back().last + gap + 1)
      spans.back().last = y;
    else
      spans.push_back({y, y});
  }
  return spans;
}

uint32_t mid(const PixelRun& r) {
  return (r.first + r.last) / 2;
}

// The Edit menu's title: the top bar ends its left part with the four menu
// titles (File, Edit, View, Help), so Edit is the third word from the end.
std::optional<Point> edit_menu_title(const Image& im) {
  const auto words = mark_spans_x(im, 0, 700, 16, 32, 8);
  if (words.size() < 5) return std::nullopt;
  const PixelRun& edit = words[words.size() - 3];
  return Point{mid(edit), 24};
}

// The "AP catalog…" entry of the open Edit menu: its sixth icon (undo, redo,
// delete, materials, detect walls, catalog) in the menu's icon column, on
// the menu's white (the canvas below it is grey).
std::optional<Point> catalog_entry(const Image& im, Point title) {
  const uint32_t x0 = title[0] - 30;
  if (im.at(x0, 56) != test::kLightPanel) return std::nullopt;
  const auto icons = mark_spans_y(im, x0, x0 + 26, 46, 320, 3);
  if (icons.size() < 7) return std::nullopt;
  return Point{x0 + 60, mid(icons[5])};
}

// The catalog window, found from its search field: the first outlined field
// 230-250 points wide under the title bar.
struct CatalogWindow {
  uint32_t left = 0;         // the window's outline
  Point search;              // the search field's centre
  uint32_t top_rule = 0;     // the separator under the search row
  uint32_t bottom_rule = 0;  // the separator over the bottom bar; 0 when scrolled out
};

std::optional<CatalogWindow> catalog_window(const Image& im) {
  const uint32_t x = 300;
  const auto lines = test::vertical_runs(im, x, 70, 200, is_border);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const uint32_t top = lines[i].last, bottom = lines[i + 1].first;
    if (bottom < top + 20 || bottom > top + 40) continue;
    const uint32_t y = (top + bottom) / 2;
    // The outline on both sides (typed text inside is no outline).
    uint32_t l = x, r = x;
    while (l > 20 && !is_border(im.at(l, y))) --l;
    while (r + 1 < im.width && !is_border(im.at(r, y))) ++r;
    if (r - l < 230 || r - l > 250 || !test::is_frame_fill(im.at(l + 1, y))) continue;
    {
      const PixelRun w{l + 1, r - 1};
      CatalogWindow out;
      out.search = {x, y};
      // The window's outline, left of the label.
      for (uint32_t lx = w.first - 2; lx > 20; --lx)
        if (is_border(im.at(lx, y))) {
          out.left = lx;
          break;
        }
      if (out.left == 0) continue;
      // Separators: border-coloured lines across most of the window.
      for (uint32_t ry = bottom + 2; ry < im.height - 1; ++ry) {
        const auto rule = test::horizontal_runs(im, ry, out.left + 2, out.left + 740, is_border);
        if (rule.empty() || rule[0].length() < 500) continue;
        if (im.at(out.left + 300, ry + 1) != test::kLightPanel) break;  // the window's own bottom edge
        if (out.top_rule == 0)
          out.top_rule = ry;
        else if (ry > out.top_rule + 100) {
          out.bottom_rule = ry;
          break;
        }
      }
      if (out.top_rule == 0) continue;
      return out;
    }
  }
  return std::nullopt;
}

// The lines of text of the model list (headings and rows), left column.
std::vector<PixelRun> list_lines(const Image& im, const CatalogWindow& w) {
  const uint32_t bottom = w.bottom_rule ? w.bottom_rule - 4 : w.top_rule + 420;
  return mark_spans_y(im, w.left + 16, w.left + 300, w.top_rule + 4, bottom, 3);
}

// The left edge of the right column: where its first line of text starts.
// The list column's first line is a short vendor heading; the right column
// takes the wider share of the window.
std::optional<uint32_t> right_column(const Image& im, const CatalogWindow& w) {
  const auto words = mark_spans_x(im, w.left + 200, w.left + 740, w.top_rule + 8, w.top_rule + 30, 8);
  if (words.empty()) return std::nullopt;
  return words[0].first;
}

// The lowest button of the right column above the bottom rule: scanning up
// at a point just inside the column, the first button fill.
std::optional<Point> lowest_right_button(const Image& im, const CatalogWindow& w, uint32_t column) {
  if (w.bottom_rule == 0) return std::nullopt;
  const uint32_t x = column + 8;
  const auto fills = test::vertical_runs(im, x, w.top_rule + 4, w.bottom_rule - 2, test::is_frame_fill);
  for (auto it = fills.rbegin(); it != fills.rend(); ++it) {
    if (it->length() < 20 || it->length() > 40) continue;
    // A button's width between its outlines (its label is no outline); a
    // table row's shading spans the column and has none.
    const uint32_t y = mid(*it);
    uint32_t r = x;
    while (r < x + 300 && !is_border(im.at(r, y))) ++r;
    if (r > x + 40 && r < x + 260) return Point{x + 20, y};
  }
  return std::nullopt;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void scroll_down(Point over, int clicks) {
  test::click_at(over);  // nothing there takes a click
  for (int i = 0; i < clicks; ++i) run_and_capture({"xdotool", "click", "5"});
}

using CatalogEndToEnd = test::GuiTest;

TEST_F(CatalogEndToEnd, PickAModelSaveACustomOneAndPlaceAnAccessPointOfThePickedModel) {
  test::TempDir dir;
  const fs::path plan = dir.path() / "plan.png";
  ASSERT_TRUE(test::write_framed_plan(plan));
  const std::string plan_bytes = file_text(plan);
  ProjectFile file;
  file.project = new_project("site.png", {{test::kFramedPlanW, test::kFramedPlanH}});
  file.project.plan.calibration = Calibration{{100, 100}, {350, 100}, 10.0f};
  file.plans = {StoredPlan{RasterBytes{"png", std::vector<uint8_t>(plan_bytes.begin(), plan_bytes.end())},
                           std::nullopt, 0}};
  const fs::path path = dir.path() / "site.vnk";
  ASSERT_TRUE(save_project_file(file, path));
  const fs::path settings = dir.path() / "config" / "varnoke";
  const fs::path models = settings / "ap-models.json";

  test::Program program({VARNOKE_PROGRAM, path.string()},
                        {"XDG_CONFIG_HOME=" + (dir.path() / "config").string(), "DISPLAY=" + display_->name()});
  ASSERT_TRUE(program.started());
  const std::string clean_title = "^site\\.vnk \u2014 Varnoke Heatmap$";
  ASSERT_FALSE(test::wait_for_window(program, display_->name(), clean_title).empty())
      << "the project did not open";
  EXPECT_FALSE(fs::exists(models)) << "the settings folder should start without custom models";

  // Edit -> "AP catalog…". The menu title is clicked once: a second click
  // would close the menu.
  Point edit{};
  ASSERT_TRUE(test::wait_for_shot(display_->name(), "catalog_e2e_0", [&](const Image& im) {
    const auto found = edit_menu_title(im);
    if (found) edit = *found;
    return found.has_value();
  })) << "no menu titles in the top bar";
  Point entry{};
  const auto menu = test::click_until(display_->name(), "catalog_e2e_1", edit, [&](const Image& im) {
    const auto found = catalog_entry(im, edit);
    if (found) entry = *found;
    return found.has_value();
  });
  ASSERT_TRUE(menu) << "the Edit menu did not open";

  CatalogWindow w{};
  const auto opened = test::click_until(display_->name(), "catalog_e2e_2", entry, [&](const Image& im) {
    const auto found = catalog_window(im);
    if (found) w = *found;
    return found && found->bottom_rule != 0 && list_lines(im, *found).size() > 10;
  });
  ASSERT_TRUE(opened) << "the catalog window did not open with its list";

  // A search that leaves one model: its vendor's heading and its row. The
  // fields start empty and are typed into without Ctrl+A: a character that
  // comes while Ctrl is still seen down is dropped on a slow machine. A try
  // is repeated only when nothing showed, so its click was missed.
  std::vector<PixelRun> lines;
  test::ScreenWait searched;
  for (int attempt = 0; attempt < 3 && !searched; ++attempt) {
    test::click_at(w.search);
    test::type_text("9136");
    searched = test::wait_for_shot(display_->name(), "catalog_e2e_3", [&](const Image& im) {
      lines = list_lines(im, w);
      return lines.size() == 2;
    });
  }
  ASSERT_TRUE(searched) << "the search should leave one heading and one row, saw " << lines.size()
                        << " lines";

  // Pick the model; its data sheet ends with "Use for new APs".
  Point use{};
  uint32_t column = 0;
  const Point row{w.left + 80, mid(lines[1])};
  const auto sheet = test::click_until(display_->name(), "catalog_e2e_4", row, [&](const Image& im) {
    const auto c = right_column(im, w);
    if (!c) return false;
    const auto b = lowest_right_button(im, w, *c);
    if (b) use = *b, column = *c;
    return b.has_value();
  });
  ASSERT_TRUE(sheet) << "no data sheet with its buttons";
  // Once the model is the one for new access points, the button greys out;
  // a click the program missed is sent again (a disabled button ignores it).
  const auto used = test::click_until(display_->name(), "catalog_e2e_5", use, [&](const Image& im) {
    const Rgb c = im.at(use[0], use[1]);
    return c != test::kLightWidget && c != test::kLightWidgetHover && c != test::kLightAccentBg;
  });
  ASSERT_TRUE(used) << "\"Use for new APs\" should turn disabled;" << test::pixels_seen(used, {use});

  // "New custom model…": the first button of the bottom bar.
  const auto bar = test::vertical_runs(*used.last, w.left + 30, w.bottom_rule + 2, w.bottom_rule + 60,
                                       test::is_frame_fill);
  ASSERT_FALSE(bar.empty()) << "no bottom bar under the list";
  // The editor's vendor and model fields: the first two outlined boxes of
  // the right column, measured right of the labels.
  std::vector<Point> fields;
  const Point new_custom{w.left + 40, mid(bar[0])};
  const auto editor = test::click_until(display_->name(), "catalog_e2e_6", new_custom, [&](const Image& im) {
    fields.clear();
    const uint32_t x = column + 300;
    const auto rules = test::vertical_runs(im, x, w.top_rule + 4, w.top_rule + 200, is_border);
    for (std::size_t i = 0; i + 1 < rules.size() && fields.size() < 2; ++i) {
      const uint32_t y = (rules[i].last + rules[i + 1].first) / 2;
      if (rules[i + 1].first > rules[i].last + 20 && test::is_frame_fill(im.at(x, y))) {
        fields.push_back({x, y});
        ++i;
      }
    }
    return fields.size() == 2;
  });
  ASSERT_TRUE(editor) << "the custom-model editor did not show its vendor and model fields";
  // Each text is seen drawn in its field before the next step.
  for (std::size_t i = 0; i < 2; ++i) {
    const uint32_t text_left = column + 90, y = fields[i][1];  // right of "Vendor" and "Model"
    test::ScreenWait typed;
    for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
      test::click_at(fields[i]);
        test::type_text(i == 0 ? "Acme" : "Lab 9136");
      typed = test::wait_for_shot(display_->name(), "catalog_e2e_6", [&](const Image& im) {
        return !mark_spans_x(im, text_left, text_left + 170, y - 5, y + 5, 8).empty();
      });
    }
    ASSERT_TRUE(typed) << "the text did not show in editor field " << i;
  }

  // The editor is taller than the window: scroll to its end, then Save is
  // the lowest button of the right column.
  Point save{};
  const Point rest{column + 200, w.top_rule + 6};
  scroll_down(rest, 12);
  const auto scrolled = test::wait_for_shot(display_->name(), "catalog_e2e_7", [&](const Image& im) {
    const auto now = catalog_window(im);
    if (!now) {
      // The search row scrolled away: the rules are found from below.
      CatalogWindow below = w;
      below.top_rule = 70;
      below.bottom_rule = 0;
      for (uint32_t ry = im.height - 2; ry > 80 && below.bottom_rule == 0; --ry) {
        const auto rule = test::horizontal_runs(im, ry, w.left + 2, w.left + 740, is_border);
        if (!rule.empty() && rule[0].length() >= 500 && im.at(w.left + 300, ry + 1) == test::kLightPanel &&
            im.at(w.left + 300, ry - 1) == test::kLightPanel)
          below.bottom_rule = ry;
      }
      const auto b = lowest_right_button(im, below, column);
      if (b) save = *b;
      return b.has_value();
    }
    const auto b = lowest_right_button(im, *now, column);
    if (b) save = *b;
    return b.has_value() && (*b)[1] > w.top_rule + 300;
  });
  ASSERT_TRUE(scrolled) << "no Save button at the end of the editor";

  // The file holds the custom model ...
  const auto stored = test::click_until(display_->name(), "catalog_e2e_7", save, [&](const Image&) {
    if (!fs::exists(models)) return false;
    const auto parsed = parse_models_json(file_text(models));
    return parsed.ok() && parsed->size() == 1 && (*parsed)[0].vendor == "Acme" &&
           (*parsed)[0].model == "Lab 9136";
  });
  EXPECT_TRUE(stored) << "ap-models.json should hold the custom model";

  // ... and the list, scrolled back up, shows it under its own heading: two
  // headings and two rows.
  for (int i = 0; i < 12; ++i) run_and_capture({"xdotool", "click", "4"});
  const auto listed = test::wait_for_shot(display_->name(), "catalog_e2e_8", [&](const Image& im) {
    const auto now = catalog_window(im);
    if (!now) return false;
    w = *now;
    lines = list_lines(im, *now);
    return lines.size() == 4;
  });
  EXPECT_TRUE(listed) << "the list should show the custom model beside the picked one, saw " << lines.size()
                      << " lines";

  // Close the window with the cross at the right end of its title bar.
  const auto title_marks = mark_spans_x(*listed.last, w.left + 600, w.left + 758, 66, 84, 2);
  ASSERT_FALSE(title_marks.empty()) << "no close button on the title bar";
  const Point cross{mid(title_marks.back()), 75};
  ASSERT_TRUE(test::click_until(display_->name(), "catalog_e2e_9", cross, [&](const Image& im) {
    return !catalog_window(im).has_value();
  })) << "the catalog window did not close";

  // An access point with A and a click on the plan, in the middle of the
  // central panel; its marker shows before the save.
  const Point spot{650, 480};
  run_and_capture({"xdotool", "mousemove", std::to_string(spot[0]), std::to_string(spot[1])});
  test::press_keys("a");
  const auto placed = test::click_until(display_->name(), "catalog_e2e_10", spot, [&](const Image& im) {
    return test::is_ap_blue(im.at(spot[0], spot[1]));
  });
  ASSERT_TRUE(placed) << "no access point marker;" << test::pixels_seen(placed, {spot});
  const auto saved = test::save_and_read(program, display_->name(), clean_title, path,
                                         [](const ProjectFile& f) { return f.project.aps.size() == 1; });
  ASSERT_TRUE(saved) << "Ctrl+S should save the project with its access point";
  const AccessPoint& ap = saved->project.aps[0];
  EXPECT_EQ(ap.vendor, "Cisco");
  EXPECT_EQ(ap.model, "Catalyst 9136I");
  EXPECT_EQ(ap.radios.size(), 3u);
  EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace varnoke
