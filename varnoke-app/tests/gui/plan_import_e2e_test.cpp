#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui_harness.hpp"
#include "heavy_plans.hpp"
#include "plan_files.hpp"

// A long plan import from the command line: the window keeps drawing (its
// Cancel button lights up under the pointer while the pages are drawn), and
// Cancel ends the import at once, its worker process with it, leaving no
// project open.
namespace varnoke {
namespace {

using test::Image;
using test::Point;

using test::dimmed;
using test::has_children;

TEST(PlanImportWindow, ALongImportKeepsDrawingAndCancelEndsIt) {
  if (!test::have_tools({"Xvfb", "xdotool"}))
    GTEST_SKIP() << "Xvfb or xdotool missing";
  test::PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "no private X display could start";
  setenv("DISPLAY", display.name().c_str(), 1);

  // Eight sheets of a CAD export: seconds of drawing, in four lanes.
  test::TempDir dir;
  const std::filesystem::path pdf = dir.path() / "sheets.pdf";
  std::ofstream(pdf, std::ios::binary) << test::cad_plan_pdf(8);

  test::Program program({VARNOKE_PROGRAM, pdf.string()},
                        {"XDG_CONFIG_HOME=" + (dir.path() / "config").string(), "DISPLAY=" + display.name()});
  ASSERT_TRUE(program.started());
  ASSERT_FALSE(test::wait_for_window(program, display.name(), "^Varnoke Heatmap$").empty());

  const std::filesystem::path shot = dir.path() / "shot.png";
  const test::ScreenWait shown = test::wait_for_screen(display.name(), shot, [](const Image& im) {
    return dimmed(im) && test::file_job_cancel_button(im).has_value();
  });
  ASSERT_TRUE(shown) << "the import's window never showed";
  const Point cancel = *test::file_job_cancel_button(*shown.last);
  const auto before = shown.last->at(cancel[0], cancel[1]);

  // A frame drawn after the import began: the button under the pointer.
  run_and_capture({"xdotool", "mousemove", std::to_string(cancel[0]), std::to_string(cancel[1])});
  const test::ScreenWait hovered = test::wait_for_screen(display.name(), shot, [&](const Image& im) {
    return dimmed(im) && im.at(cancel[0], cancel[1]) != before;
  });
  ASSERT_TRUE(hovered) << "no frame drawn while the import ran";
  EXPECT_TRUE(has_children(program.pid()));

  test::click_at(cancel);
  const test::ScreenWait back =
      test::wait_for_screen(display.name(), shot, [](const Image& im) { return !dimmed(im); });
  EXPECT_TRUE(back) << "the import's window stayed after Cancel";
  EXPECT_TRUE(test::wait_until([&] { return !has_children(program.pid()); })) << "the worker outlived Cancel";
  // No project came of it.
  EXPECT_FALSE(test::wait_for_window(program, display.name(), "^Varnoke Heatmap$").empty());
  EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace varnoke

namespace varnoke {
namespace {

// An installed program finds its PDF worker in its own tree, never in the
// build tree: installed to a scratch prefix, it imports a PDF given on its
// command line and names its window after it.
TEST(PlanImportWindow, AnInstalledProgramImportsPdfs) {
  if (!test::have_tools({"Xvfb", "xdotool"})) GTEST_SKIP() << "Xvfb or xdotool missing";
  test::TempDir dir;
  const std::filesystem::path prefix = dir.path() / "prefix";
  const auto installed =
      run_and_capture({VARNOKE_CMAKE, "--install", VARNOKE_BUILD_TREE, "--prefix", prefix.string()});
  ASSERT_TRUE(installed && installed->exit_code == 0) << (installed ? installed->standard_output : "");
  const std::filesystem::path program_path = prefix / "bin" / "varnoke";
  ASSERT_TRUE(std::filesystem::exists(program_path));
  ASSERT_TRUE(std::filesystem::exists(prefix / "libexec" / "varnoke" / "varnoke-pdf-worker"));
  const std::filesystem::path pdf = dir.path() / "annex.pdf";
  std::ofstream(pdf, std::ios::binary) << test::make_pdf({{595, 842}});

  test::PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "no private X display could start";
  test::Program program({program_path.string(), pdf.string()},
                        {"XDG_CONFIG_HOME=" + (dir.path() / "config").string(), "DISPLAY=" + display.name()});
  ASSERT_TRUE(program.started());
  EXPECT_FALSE(test::wait_for_window(program, display.name(), "^annex.* \u2014 Varnoke Heatmap$").empty())
      << "the installed program did not import the PDF";
}

}  // namespace
}  // namespace varnoke
