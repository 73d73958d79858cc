#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <varnoke/app/process.hpp>
#include <varnoke/io/project_file.hpp>

#include "plan_files.hpp"

extern char** environ;

namespace varnoke {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program started on one argument with its own settings folder.
class Program {
 public:
  Program(const fs::path& config, const fs::path& argument) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      if (!entry.starts_with("XDG_CONFIG_HOME=")) env.push_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + config.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = VARNOKE_PROGRAM;
    std::string arg = argument.string();
    char* argv[] = {program.data(), arg.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
  }
  ~Program() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

TEST(ProgramWindow, ProjectFromTheCommandLineNamesTheWindow) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no display";
  if (!run_and_capture({"xdotool", "version"})) GTEST_SKIP() << "xdotool missing";

  test::TempDir dir;
  ProjectFile file;
  file.project = new_project("site.png", {{64, 32}});
  file.plans = {StoredPlan{RasterBytes{"png", test::make_png(64, 32)}, std::nullopt, 0}};
  const fs::path project = dir.path() / "site.vnk";
  ASSERT_TRUE(save_project_file(file, project));

  Program program(dir.path() / "config", project);
  std::string window;
  for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
    ASSERT_TRUE(program.running()) << "the program ended early";
    auto found = run_and_capture({"xdotool", "search", "--name", "^site\\.vnk \u2014 Varnoke Heatmap$"});
    if (found && found->exit_code == 0 && !found->standard_output.empty()) {
      window = found->standard_output.substr(0, found->standard_output.find('\n'));
      break;
    }
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_FALSE(window.empty()) << "no window titled \"site.vnk \u2014 Varnoke Heatmap\"";
  EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace varnoke
