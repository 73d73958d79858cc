#pragma once

#include <optional>
#include <string>
#include <vector>

// Starting helper programs with an argument vector, never through a shell, so
// no text given to them is ever read as a command.
namespace varnoke {

struct ProcessOutput {
  int exit_code = -1;  // -1 when the program did not exit normally
  std::string standard_output;
};

// Runs argv[0] (looked up in PATH) with the arguments, waits for it and
// returns its exit code and standard output; none when it cannot be started.
// Blocks the calling thread.
std::optional<ProcessOutput> run_and_capture(const std::vector<std::string>& argv);

// Starts the program without waiting; a helper thread collects its exit.
// False when it cannot be started.
bool start_detached(const std::vector<std::string>& argv);

}  // namespace varnoke
