#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// Unbounded multi-producer channels between background threads and the GUI
// thread. The one channel mechanism of the program.
namespace varnoke {

namespace detail {
template <typename T>
struct ChannelCore {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
};
}  // namespace detail

// What one non-blocking receive found. `Disconnected` means nothing is
// waiting and no sender is left, so nothing ever will be: a job that ended
// without answering.
enum class RecvStatus : unsigned char { Value, Empty, Disconnected };

template <typename T>
struct TryRecv {
  RecvStatus status = RecvStatus::Empty;
  std::optional<T> value;  // set exactly when status is Value
};

template <typename T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
  Sender(const Sender& other) : Sender(other.core_) {}
  Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(core_, other.core_);
    return *this;
  }
  ~Sender() { release(); }

  // Queues the value; false (and the value dropped) when the receiver is gone.
  // Never blocks for long: the queue is unbounded.
  bool send(T value) const {
    if (!core_) return false;
    {
      std::lock_guard lock(core_->mutex);
      if (!core_->receiver_alive) return false;
      core_->queue.push_back(std::move(value));
    }
    core_->ready.notify_one();
    return true;
  }

  // True once the receiving end is gone, so nothing sent would be read: a
  // detached job polls it to stop early. Safe from any thread.
  bool receiver_gone() const {
    if (!core_) return true;
    std::lock_guard lock(core_->mutex);
    return !core_->receiver_alive;
  }

  explicit operator bool() const { return core_ != nullptr; }

 private:
  void release() {
    if (!core_) return;
    bool last = false;
    {
      std::lock_guard lock(core_->mutex);
      last = --core_->senders == 0;
    }
    // Wake a receiver blocked in recv() so it sees the disconnection.
    if (last) core_->ready.notify_all();
    core_.reset();
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <typename T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  // Never blocks. Values still queued are delivered before a disconnection is
  // reported.
  TryRecv<T> try_recv() {
    if (!core_) return {RecvStatus::Disconnected, std::nullopt};
    std::lock_guard lock(core_->mutex);
    if (!core_->queue.empty()) {
      TryRecv<T> out{RecvStatus::Value, std::move(core_->queue.front())};
      core_->queue.pop_front();
      return out;
    }
    return {core_->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Empty, std::nullopt};
  }

  // True when a value waits or no sender is left, so recv() would not block.
  // Takes nothing; safe to call from any thread.
  bool ready() const {
    if (!core_) return true;
    std::lock_guard lock(core_->mutex);
    return !core_->queue.empty() || core_->senders == 0;
  }

  // Blocks until a value arrives; none once every sender is gone and the
  // queue is empty. For worker threads, never the GUI thread.
  std::optional<T> recv() {
    if (!core_) return std::nullopt;
    std::unique_lock lock(core_->mutex);
    core_->ready.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
    if (core_->queue.empty()) return std::nullopt;
    T value = std::move(core_->queue.front());
    core_->queue.pop_front();
    return value;
  }

  explicit operator bool() const { return core_ != nullptr; }

 private:
  void close() {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    core_->receiver_alive = false;
    core_->queue.clear();
    // Values are destroyed under the lock; they hold no locks of their own.
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <typename T>
struct ChannelEnds {
  Sender<T> sender;
  Receiver<T> receiver;
};

template <typename T>
ChannelEnds<T> make_channel() {
  auto core = std::make_shared<detail::ChannelCore<T>>();
  return {Sender<T>(core), Receiver<T>(core)};
}

// One receive of a background job's answer slot: the answer (slot emptied),
// nothing yet (slot kept), or the job lost (slot emptied: its thread ended
// without answering, which the caller reports as a failed job).
enum class SlotPoll : unsigned char { Answer, Waiting, Lost, Idle };

template <typename T>
SlotPoll poll_slot(std::optional<Receiver<T>>& slot, std::optional<T>& answer) {
  answer.reset();
  if (!slot) return SlotPoll::Idle;
  TryRecv<T> got = slot->try_recv();
  switch (got.status) {
    case RecvStatus::Value:
      answer = std::move(got.value);
      slot.reset();
      return SlotPoll::Answer;
    case RecvStatus::Empty: return SlotPoll::Waiting;
    case RecvStatus::Disconnected: break;
  }
  slot.reset();
  return SlotPoll::Lost;
}

}  // namespace varnoke
