#include <varnoke/app/platform/process.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <varnoke/app/platform/thread.hpp>

extern char** environ;

namespace varnoke {
namespace {

std::vector<char*> c_arguments(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

int wait_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool start_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  auto args = c_arguments(argv);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  // Collect the exit so that no zombie is left behind.
  auto reaped = spawn_named_thread("reap-child", [pid] { (void)wait_exit(pid); });
  if (!reaped) (void)::waitpid(pid, nullptr, WNOHANG);
  return true;
}

}  // namespace varnoke
