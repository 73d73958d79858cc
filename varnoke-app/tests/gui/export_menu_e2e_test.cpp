#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <ostream>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <varnoke/core/project.hpp>
#include <varnoke/io/project_file.hpp>

#include "gui_harness.hpp"

// Drives the real program's File > Export submenu in both languages: its four
// entries show, and each export entry opens its own save dialog (a stand-in
// for zenity that logs the dialog's title and answers a path) and writes its
// file.
namespace varnoke {
namespace {

namespace fs = std::filesystem;
using test::Image;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool dark(std::array<int, 3> c) {
  return c[0] + c[1] + c[2] < 3 * 110;
}

// "plan.vnk": the framed plan, one access point and a survey of one point.
bool write_project(const fs::path& dir) {
  const fs::path png = dir / "plan.png";
  if (!test::write_framed_plan(png)) return false;
  const std::string bytes = read_text(png);
  ProjectFile file;
  file.project = new_project("plan.png", {{test::kFramedPlanW, test::kFramedPlanH}});
  AccessPoint ap;
  ap.id = 1;
  ap.name = "Lobby";
  ap.position = {20, 15};
  ap.height_m = 2.5f;
  ap.radios = {{{Band::G5, 36, ChannelWidth::Mhz20}, 20, 4, true}};
  file.project.aps.push_back(ap);
  Survey walk;
  walk.name = "Walk";
  walk.measurements = {
      {1, {5, 5}, 1700000000000, {{"aa:bb:cc:dd:ee:ff", "office", -60, 5180, SecurityKind::Open}}}};
  file.project.surveys.push_back(walk);
  StoredPlan plan;
  plan.raster = RasterBytes{"png", std::vector<uint8_t>(bytes.begin(), bytes.end())};
  file.plans.push_back(plan);
  return save_project_file(file, dir / "plan.vnk").ok();
}

struct Language {
  const char* name;
  bool english;
  std::array<const char*, 3> dialog_titles;  // image, access points, survey
};

// Names the case in test listings (gtest would print its bytes).
void PrintTo(const Language& lang, std::ostream* os) { *os << lang.name; }

// Where the submenu shows: its entries' rows (screen y) and the left edge of
// their icons.
struct Submenu {
  uint32_t icon_x = 0;
  std::vector<uint32_t> rows;
};

// The menu bar's row, and the File menu's Export row (its fifth; rows keep
// their height in both languages).
constexpr uint32_t kMenuBarY = 24, kExportRowY = 159;

// The menu labels are the first dark text right of the product name: the
// project's file name before them is drawn in a lighter grey.
std::optional<uint32_t> find_file_menu(const Image& im) {
  // Nothing before the top bar's white is drawn.
  const std::array<int, 3> white{255, 255, 255};
  if (im.width < 1400 || im.at(110, kMenuBarY) != white || im.at(700, 8) != white) return std::nullopt;
  for (uint32_t x = 110; x < 500; ++x)
    for (uint32_t y = kMenuBarY - 8; y <= kMenuBarY + 8; ++y) {
      const auto c = im.at(x, y);
      if (c[0] + c[1] + c[2] < 240) return x;
    }
  return std::nullopt;
}

// The submenu is found by its third entry's icon: on that row the File menu
// holds only text at its left, and its Export row's arrow lies above.
std::optional<Submenu> find_submenu(const Image& im) {
  Submenu s;
  for (uint32_t x = 300; x < 700 && s.icon_x == 0; ++x)
    for (uint32_t y = kExportRowY + 38; y <= kExportRowY + 50; ++y)
      if (dark(im.at(x, y))) {
        s.icon_x = x;
        break;
      }
  if (s.icon_x == 0) return std::nullopt;
  // Rows of ink in the entries' column (narrower than the shortest entry,
  // so nothing beside the submenu counts), from the Export row to just below
  // the fourth entry (the plan's frame lines run further down).
  // Rows a few pixels apart belong to one line of text (antialiased strokes
  // and descenders leave light rows inside it); entries are 22 px apart.
  std::vector<std::array<uint32_t, 2>> lines;
  for (uint32_t y = kExportRowY - 12; y < kExportRowY + 80; ++y) {
    bool ink = false;
    for (uint32_t x = s.icon_x; x < s.icon_x + 90 && !ink; ++x) ink = dark(im.at(x, y));
    if (!ink) continue;
    if (!lines.empty() && y - lines.back()[1] <= 5)
      lines.back()[1] = y;
    else
      lines.push_back({y, y});
  }
  for (auto [top, bottom] : lines) s.rows.push_back((top + bottom) / 2);
  return s;
}

class ExportMenuEndToEnd : public ::testing::TestWithParam<Language> {
 protected:
  void SetUp() override { test::open_private_display(display_); }
  std::optional<test::PrivateDisplay> display_;
};

TEST_P(ExportMenuEndToEnd, ShowsFourEntriesAndEachExportWritesItsFile) {
  const Language& lang = GetParam();
  char tmpl[] = "/tmp/varnoke-export-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const fs::path log = dir / "dialogs.log", out = dir / "out";
  ASSERT_TRUE(write_project(dir));
  ASSERT_TRUE(test::write_fake_zenity(dir / "bin", log, out));
  fs::create_directories(dir / "config" / "varnoke");
  {
    std::ofstream prefs(dir / "config" / "varnoke" / "ui.json");
    prefs << "{\"check_updates\": false, \"english\": " << (lang.english ? "true" : "false") << "}";
  }
  const char* path = std::getenv("PATH");
  test::Program program({VARNOKE_PROGRAM, (dir / "plan.vnk").string()},
                        {"XDG_CONFIG_HOME=" + (dir / "config").string(), "DISPLAY=" + display_->name(),
                         "PATH=" + (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")});
  ASSERT_TRUE(program.started());
  ASSERT_FALSE(test::wait_for_window(program, display_->name(), "^plan").empty()) << "the project did not open";

  int shot_index = 0;
  auto shot = [&] {
    return fs::path(VARNOKE_SHOT_DIR) /
           ("export_menu_" + std::string(lang.name) + "_" + std::to_string(shot_index++) + ".png");
  };
  // Opens File > Export and waits for the submenu; a menu that did not open
  // (a click lost while the program drew) is tried again.
  std::optional<uint32_t> file_x;
  const auto bar = test::wait_for_screen(display_->name(), shot(), [&](const Image& im) {
    file_x = find_file_menu(im);
    return file_x.has_value();
  });
  ASSERT_TRUE(bar) << "no menu bar";
  auto open_submenu = [&]() -> std::optional<Submenu> {
    for (int attempt = 0; attempt < 5; ++attempt) {
      run_and_capture({"xdotool", "mousemove", std::to_string(*file_x + 10), std::to_string(kMenuBarY),
                       "sleep", "0.2", "click", "1"});
      // The Export row's icon shows once the File menu is open.
      const auto file = test::wait_for_screen(
          display_->name(), shot(),
          [&](const Image& im) {
            for (uint32_t x = *file_x; x < *file_x + 30; ++x)
              if (dark(im.at(x, kExportRowY))) return true;
            return false;
          },
          std::chrono::seconds(30));
      if (!file) {
        run_and_capture({"xdotool", "key", "Escape"});
        continue;
      }
      run_and_capture({"xdotool", "mousemove", std::to_string(*file_x + 60), std::to_string(kExportRowY)});
      std::optional<Submenu> found;
      const auto sub = test::wait_for_screen(display_->name(), shot(), [&](const Image& im) {
        found = find_submenu(im);
        return found && found->rows.size() >= 4;
      });
      if (sub) return found;
      run_and_capture({"xdotool", "key", "Escape"});
    }
    return std::nullopt;
  };
  // Clicks entry `index` (0-based), moving along its row from the Export row
  // so the submenu stays open.
  auto click_entry = [&](const Submenu& s, std::size_t index) {
    const std::string x = std::to_string(s.icon_x + 60);
    run_and_capture({"xdotool", "mousemove", x, std::to_string(s.rows[0]), "sleep", "0.2", "mousemove", x,
                     std::to_string(s.rows[index]), "sleep", "0.3", "click", "1"});
  };
  // Polls the dialog log until it has `count` lines.
  auto wait_for_dialogs = [&](std::size_t count, std::chrono::seconds limit) {
    return test::wait_until([&] { return lines_of(log).size() >= count; }, limit);
  };

  const auto first = open_submenu();
  ASSERT_TRUE(first) << "the Export submenu did not open";
  std::string rows;
  for (uint32_t y : first->rows) rows += " " + std::to_string(y);
  EXPECT_EQ(first->rows.size(), 4u) << "the submenu should show four entries; rows at" << rows;

  // Image, access-point list, survey: each opens its dialog once. The image
  // waits for the first heat map ("still being computed" before it), so its
  // click is repeated until the dialog comes.
  // The first click takes the submenu already open: a click on File would
  // close its menu instead of opening it.
  const std::array<std::string, 3> proposed = {"plan-Signal_strength-5_GHz.png", "plan-aps.csv", "Walk.csv"};
  std::optional<Submenu> open = first;
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(proposed[k]);
    bool opened = false;
    for (auto until = std::chrono::steady_clock::now() + test::kGuiDeadline;
         !opened && std::chrono::steady_clock::now() < until;) {
      const auto s = open ? open : open_submenu();
      open.reset();
      ASSERT_TRUE(s && s->rows.size() == 4) << "the Export submenu did not open";
      click_entry(*s, k + 1);
      opened = wait_for_dialogs(k + 1, std::chrono::seconds(k == 0 ? 5 : 30));
    }
    ASSERT_TRUE(opened) << "no save dialog";
    EXPECT_EQ(lines_of(log)[k], std::string(lang.dialog_titles[k]) + "|" + proposed[k]);
    // The file is written in the same frame as the click.
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(out / proposed[k]); }));
  }
  EXPECT_EQ(read_text(out / proposed[0]).substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(read_text(out / proposed[1]).rfind("ap_id,name,vendor,model,", 0), 0u);
  EXPECT_EQ(read_text(out / proposed[2]),
            "point,x_m,y_m,timestamp_ms,ssid,bssid,rssi_dbm,frequency_mhz,security\n"
            "1,5.000,5.000,1700000000000,office,aa:bb:cc:dd:ee:ff,-60,5180,Open\n");

  // The PDF report entry opens its window, not a file dialog.
  const auto last = open_submenu();
  ASSERT_TRUE(last && last->rows.size() == 4);
  click_entry(*last, 0);
  EXPECT_TRUE(program.running());
  EXPECT_EQ(lines_of(log).size(), 3u);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    BothLanguages, ExportMenuEndToEnd,
    ::testing::Values(
        Language{
            "es",
            false,
            {"Exportar imagen del mapa de calor", "Exportar puntos de acceso", "Exportar mediciones (CSV)"}},
        Language{"en", true, {"Export heat map image", "Export access points", "Export survey CSV"}}),
    [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varnoke
