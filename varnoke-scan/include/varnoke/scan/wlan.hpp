#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <varnoke/core/result.hpp>
#include <varnoke/scan/bss.hpp>
#include <varnoke/scan/scanner.hpp>

// The scanner of the computer's own Wi-Fi adapters. The scan sequence and its
// error mapping run over WlanPlatform, so they are tested without a radio;
// open_wlan_scanner picks the system's implementation (nl80211 on Linux).
namespace varnoke {

inline constexpr const char* kWlanScannerName = "Linux nl80211";
// How long one adapter's scan may take before the scan fails.
inline constexpr std::chrono::seconds kAdapterScanTimeout{8};

struct WlanAdapter {
  uint32_t ifindex = 0;
  std::string name;  // interface name, for messages
  bool operator==(const WlanAdapter&) const = default;
};

// A system call that failed: the operation's name and the system's errno.
struct WlanCallError {
  std::string operation;
  int error_number = 0;
  bool operator==(const WlanCallError&) const = default;
};

enum class ScanEnd : uint8_t { Finished, Aborted, TimedOut };

// What the scan sequence needs of the system. Calls come from one thread.
class WlanPlatform {
 public:
  virtual ~WlanPlatform() = default;
  // Wi-Fi station adapters in the system's order.
  virtual Result<std::vector<WlanAdapter>, WlanCallError> list_adapters() = 0;
  // Forgets scan-end events of the adapter received so far, so that a late
  // event of an earlier scan is not taken for the next one.
  virtual void drop_pending_events(const WlanAdapter& adapter) = 0;
  // Asks the adapter to scan; 0 or the errno the system refused it with.
  virtual int trigger_scan(const WlanAdapter& adapter) = 0;
  // Blocks until the adapter's current scan ends or `deadline` passes.
  virtual Result<ScanEnd, WlanCallError> wait_scan_end(const WlanAdapter& adapter,
                                                       std::chrono::steady_clock::time_point deadline) = 0;
  // The adapter's list of heard BSSs, old entries included.
  virtual Result<std::vector<WlanBssEntry>, WlanCallError> read_bss_list(const WlanAdapter& adapter) = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;
  // This program's path, for the capability hint.
  virtual std::string program_path() = 0;
};

// "{operation} failed with Linux error {errno} ({its text})".
std::string format_wlan_call_error(const WlanCallError& error);
// The hint shown when the system refuses to start a scan. A path that a shell
// would split or expand is quoted so the command can be pasted as shown.
std::string scan_permission_text(const std::string& program_path);

// Scans every adapter in turn and returns the readings heard since each
// adapter's own scan started, merged by BSSID (first-heard order). Adapters
// that are down or blocked are skipped; when none is left the scan fails with
// NoAdapter. Any adapter's failure fails the whole scan. `unitless`, when
// given, receives the number of networks heard whose signal came only
// without a unit (not dBm), of which no reading was made.
ScanResult run_wlan_scan(WlanPlatform& platform, std::size_t* unitless = nullptr);

class WlanScanner final : public Scanner {
 public:
  explicit WlanScanner(std::unique_ptr<WlanPlatform> platform) : platform_(std::move(platform)) {}
  const char* name() const override { return kWlanScannerName; }
  ScanResult scan(float, float) override { return run_wlan_scan(*platform_, &unitless_); }
  std::size_t unitless_networks() const override { return unitless_; }

 private:
  std::unique_ptr<WlanPlatform> platform_;
  std::size_t unitless_ = 0;
};

// Opens the system's Wi-Fi interface. NoAdapter when the system has no Wi-Fi
// support at all; reading needs no privilege, starting a scan may.
Result<std::unique_ptr<Scanner>, ScanError> open_wlan_scanner();

}  // namespace varnoke
