#include <varnoke/app/platform/thread.hpp>

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

namespace varnoke {

Result<Unit, std::string> spawn_named_thread(std::string name, std::function<void()> body) {
  try {
    std::thread thread([name, body = std::move(body)]() mutable {
      // Linux keeps 15 bytes of a thread's name.
      const std::string short_name = name.substr(0, 15);
      pthread_setname_np(pthread_self(), short_name.c_str());
      try {
        body();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "thread %s failed: %s\n", name.c_str(), e.what());
      } catch (...) {
        std::fprintf(stderr, "thread %s failed\n", name.c_str());
      }
    });
    thread.detach();
  } catch (const std::system_error& e) {
    return err(std::string(e.what()));
  }
  return Unit{};
}

}  // namespace varnoke
