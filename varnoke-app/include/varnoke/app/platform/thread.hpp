#pragma once

#include <functional>
#include <string>

#include <varnoke/core/result.hpp>

// Named background threads: the one way the program starts a thread.
namespace varnoke {

// Starts a detached thread called `name` (cut to the 15 bytes the system
// keeps) running `body`. An exception escaping the body is caught at the
// thread's edge and written to standard error instead of ending the program;
// bodies that owe an answer catch their own and answer with an error (see
// run_guarded). Fails with the system's text when no thread can be created.
Result<Unit, std::string> spawn_named_thread(std::string name, std::function<void()> body);

// How a job starts its thread: spawn_named_thread in the program, a fake in
// tests that run the body themselves or refuse the start.
using ThreadSpawner = std::function<Result<Unit, std::string>(std::string name, std::function<void()> body)>;

// Runs `work` and returns its value; if it throws, returns `on_error` applied
// to the exception's text ("unknown error" for non-standard exceptions).
template <typename T, typename Work, typename OnError>
T run_guarded(Work&& work, OnError&& on_error) {
  try {
    return work();
  } catch (const std::exception& e) {
    return on_error(std::string(e.what()));
  } catch (...) {
    return on_error(std::string("unknown error"));
  }
}

}  // namespace varnoke
