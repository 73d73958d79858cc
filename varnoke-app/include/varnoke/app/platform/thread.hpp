#pragma once

#include <functional>
#include <new>
#include <string>

#include <varnoke/app/look/texts.hpp>
#include <varnoke/core/result.hpp>
#include <varnoke/core/text.hpp>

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
// to the cause: "not enough memory" for a failed allocation and "unknown
// error" for a non-standard exception, both in `lang` (a worker cannot read
// the interface language: the caller hands it the one it started in), else
// the exception's own text.
template <typename T, typename Work, typename OnError>
T run_guarded(Work&& work, OnError&& on_error, Lang lang) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return on_error(std::string(texts::kNotEnoughMemory.in(lang)));
  } catch (const std::exception& e) {
    return on_error(std::string(e.what()));
  } catch (...) {
    return on_error(std::string(texts::kUnknownError.in(lang)));
  }
}

}  // namespace varnoke
