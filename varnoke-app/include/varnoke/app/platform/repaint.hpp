#pragma once

#include <functional>
#include <memory>
#include <mutex>

// Asking the GUI thread for a new frame from any thread.
namespace varnoke {

// A repaint request that any thread may call at any time; after the window is
// gone it does nothing. Workers call it right after sending their answer.
class RepaintHandle {
 public:
  virtual ~RepaintHandle() = default;
  virtual void request_repaint() = 0;
};

// A RepaintHandle over a wake function (glfwPostEmptyEvent for the window).
// shutdown() is called on the GUI thread before the windowing system is torn
// down; the wake function is never called after it returns.
class WakeRepaintHandle final : public RepaintHandle {
 public:
  explicit WakeRepaintHandle(std::function<void()> wake) : wake_(std::move(wake)) {}
  void request_repaint() override {
    std::lock_guard lock(mutex_);
    if (alive_ && wake_) wake_();
  }
  void shutdown() {
    std::lock_guard lock(mutex_);
    alive_ = false;
  }

 private:
  std::mutex mutex_;
  std::function<void()> wake_;
  bool alive_ = true;
};

}  // namespace varnoke
