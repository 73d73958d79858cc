#pragma once

#include <cstddef>
#include <functional>
#include <memory>

// The one data-parallel layer of the program. Every heavy loop of the core runs
// through it, so the scheduler stays out of the algorithms.
namespace varnoke {

// Calls body(begin, end) on disjoint sub-ranges covering [0, count), in
// parallel, and returns when all are done. `grain` is the smallest range handed
// to one task. Bodies must not throw; results must not depend on the split.
void parallel_for(std::size_t count, std::size_t grain,
                  const std::function<void(std::size_t, std::size_t)>& body);

// Caps the pool at `threads` worker threads while it is alive (tests compare
// one thread against many). Not for use from inside a parallel body.
class ThreadLimit {
 public:
  explicit ThreadLimit(std::size_t threads);
  ~ThreadLimit();
  ThreadLimit(const ThreadLimit&) = delete;
  ThreadLimit& operator=(const ThreadLimit&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Number of threads the pool may use now.
std::size_t parallel_threads();

}  // namespace varnoke
