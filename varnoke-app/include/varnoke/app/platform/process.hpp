#pragma once

#include <optional>
#include <string>
#include <vector>

#include <varnoke/core/process.hpp>  // run_and_capture

// Starting helper programs with an argument vector, never through a shell, so
// no text given to them is ever read as a command.
namespace varnoke {

// Starts the program without waiting; a helper thread collects its exit.
// False when it cannot be started.
bool start_detached(const std::vector<std::string>& argv);

}  // namespace varnoke
