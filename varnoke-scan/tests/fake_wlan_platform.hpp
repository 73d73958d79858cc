/*
 * Provides a scripted WlanPlatform, so scan logic can run without a radio or real waiting. A test
 * fills the adapters with answers, runs the code, then inspects the log and the wait budgets.
 * Trigger and wait answers are used up front to back, while errors and entries stay in force for
 * each later call. All adapters share one clock, so a wait on one also moves the time seen by the
 * others.
 */
#pragma once

#include <varnoke/scan/wlan.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnoke {

// One adapter's scripted answers. Calls past the end of a script answer 0 /
// Finished.
struct FakeAdapter {
  WlanAdapter adapter;
  std::deque<int> triggers;  // errno of each trigger call
  std::deque<Result<ScanEnd, WlanCallError>> waits;
  std::optional<WlanCallError> read_error;
  std::vector<WlanBssEntry> entries;
  std::chrono::milliseconds scan_takes{2000};
};

// A WlanPlatform on a virtual clock: waits move the clock instead of
// sleeping (a timed-out wait jumps to its deadline). Logs every call.
class FakeWlanPlatform final : public WlanPlatform {
 public:
  std::vector<FakeAdapter> adapters;
  std::optional<WlanCallError> list_error;
  std::vector<std::string> log;
  std::vector<std::chrono::steady_clock::duration> wait_budgets;  // deadline - now of each wait
  std::chrono::steady_clock::time_point clock =
      std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

  Result<std::vector<WlanAdapter>, WlanCallError> list_adapters() override {
    log.push_back("list");
    if (list_error) return err(*list_error);
    std::vector<WlanAdapter> out;
    for (const FakeAdapter& a : adapters) out.push_back(a.adapter);
    return out;
  }
  void drop_pending_events(const WlanAdapter& a) override { log.push_back("drop " + a.name); }
  int trigger_scan(const WlanAdapter& a) override {
    log.push_back("trigger " + a.name);
    FakeAdapter& f = find(a);
    if (f.triggers.empty()) return 0;
    const int rc = f.triggers.front();
    f.triggers.pop_front();
    return rc;
  }
  Result<ScanEnd, WlanCallError> wait_scan_end(const WlanAdapter& a,
                                               std::chrono::steady_clock::time_point deadline) override {
    log.push_back("wait " + a.name);
    // Must be taken before the clock moves below; after a timed-out wait the difference would
    // always be zero.
    wait_budgets.push_back(deadline - clock);
    FakeAdapter& f = find(a);
    Result<ScanEnd, WlanCallError> end = ScanEnd::Finished;
    if (!f.waits.empty()) {
      end = std::move(f.waits.front());
      f.waits.pop_front();
    }
    // A failed result holds no ScanEnd, so it is tested before being dereferenced. Errors and
    // aborted scans also cost scan_takes; the script decides the outcome, and the deadline is not
    // compared with it.
    if (end && *end == ScanEnd::TimedOut)
      clock = deadline;
    else
      clock += f.scan_takes;
    return end;
  }
  Result<std::vector<WlanBssEntry>, WlanCallError> read_bss_list(const WlanAdapter& a) override {
    log.push_back("read " + a.name);
    FakeAdapter& f = find(a);
    if (f.read_error) return err(*f.read_error);
    return f.entries;
  }
  std::chrono::steady_clock::time_point now() override { return clock; }
  std::string program_path() override { return "/opt/varnoke/bin/varnoke"; }

 private:
  // Adapters are matched by ifindex alone, so each needs its own; with duplicates the first one
  // answers. The reference lets callers use up the scripts in place.
  FakeAdapter& find(const WlanAdapter& a) {
    for (FakeAdapter& f : adapters)
      if (f.adapter.ifindex == a.ifindex) return f;
    throw std::logic_error("unknown adapter");
  }
};

}  // namespace varnoke
