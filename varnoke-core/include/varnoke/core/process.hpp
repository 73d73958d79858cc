#pragma once

#include <optional>
#include <string>
#include <vector>

// Running a helper program with an argument vector, never through a shell, so
// no text given to it is ever read as a command.
namespace varnoke {

struct ProcessOutput {
  int exit_code = -1;  // -1 when the program did not exit normally
  std::string standard_output;
};

// Runs argv[0] (looked up in PATH) with the arguments, waits for it and
// returns its exit code and standard output; none when it cannot be started.
// Standard error is inherited. Blocks the calling thread.
std::optional<ProcessOutput> run_and_capture(const std::vector<std::string>& argv);

}  // namespace varnoke
