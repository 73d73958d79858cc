#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

#include <varnoke/core/result.hpp>
#include <varnoke/scan/wlan.hpp>

struct nl_sock;
struct nl_cb;

// The scan events of nl80211's "scan" multicast group (a scan started,
// finished or was aborted, per interface) as they arrive on one non-blocking
// netlink socket. Other programs and the kernel's own background scans send
// them too, so an end counts as ours only when it follows our trigger.
namespace varnoke {

// libnl reports socket-level failures in its own codes; messages name the
// system's errno instead.
int errno_of_libnl(int code);

class ScanEvents {
 public:
  ScanEvents() = default;
  ~ScanEvents();
  ScanEvents(const ScanEvents&) = delete;
  ScanEvents& operator=(const ScanEvents&) = delete;

  // Connects a non-blocking socket of the netlink `protocol`, joined to the
  // multicast `group` unless it is 0. The failing call's name and errno.
  Result<Unit, WlanCallError> open(int protocol, int group);
  // The socket's own address, for a test that sends to it.
  uint32_t local_port() const;

  // Takes every message already queued on the socket, without blocking.
  // 0, or the errno of a failed receive; a receive overflow (events lost)
  // is remembered, not failed.
  int drain();
  // Forgets every event of the interface received so far, and any loss.
  void forget(uint32_t ifindex);
  // Called once a trigger was accepted: the kernel announced our scan's
  // start before it acknowledged the trigger, so every event of the
  // interface up to the last such announcement is older than our scan.
  // After a loss since forget(), every event of the interface received so
  // far counts as older: only an end that arrives later is ours.
  void started(uint32_t ifindex);
  // Blocks until an end (finished or aborted) of the interface's scan is
  // received, or `deadline` passes.
  Result<ScanEnd, WlanCallError> wait_end(uint32_t ifindex, std::chrono::steady_clock::time_point deadline);

  struct Event {
    uint32_t ifindex = 0;
    uint8_t cmd = 0;
  };
  // Events received and not yet taken, oldest first.
  const std::deque<Event>& pending() const { return pending_; }

 private:
  nl_sock* sock_ = nullptr;
  nl_cb* cb_ = nullptr;
  std::deque<Event> pending_;
  bool lost_ = false;  // a receive overflowed since forget() or started()
};

}  // namespace varnoke
