#include <gtest/gtest.h>

#include <string>

#include <varnoke/io/project_file.hpp>

#include "gui_harness.hpp"
#include "plan_files.hpp"

namespace varnoke {
namespace {

TEST(ProgramWindow, ProjectFromTheCommandLineNamesTheWindow) {
  if (!test::have_tools({"Xvfb", "xdotool"})) GTEST_SKIP() << "Xvfb or xdotool missing";
  test::PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "no private X display could start";

  test::TempDir dir;
  ProjectFile file;
  file.project = new_project("site.png", {{64, 32}});
  file.plans = {StoredPlan{RasterBytes{"png", test::make_png(64, 32)}, std::nullopt, 0}};
  const std::filesystem::path project = dir.path() / "site.vnk";
  ASSERT_TRUE(save_project_file(file, project));

  test::Program program({VARNOKE_PROGRAM, project.string()},
                        {"XDG_CONFIG_HOME=" + (dir.path() / "config").string(), "DISPLAY=" + display.name()});
  ASSERT_TRUE(program.started());
  const std::string window =
      test::wait_for_window(program, display.name(), "^site\\.vnk \u2014 Varnoke Heatmap$");
  EXPECT_FALSE(window.empty()) << "no window titled \"site.vnk \u2014 Varnoke Heatmap\"";
  EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace varnoke
