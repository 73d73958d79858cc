/*
 * Runs one scan over the adapters of a WlanPlatform and turns the outcome into readings or a
 * ScanError. For each adapter run_wlan_scan() drops old events, triggers, waits for the end and
 * reads the list, in that order. System access stays behind the platform interface, while this
 * code decides what each errno means. The other functions word the errors, including a setcap
 * command with the program's path quoted for the shell.
 */
#include <varnoke/scan/wlan.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace varnoke {
namespace {

bool shell_safe(const std::string& text) {
  // An empty word would vanish from the command line, so it must be quoted.
  if (text.empty()) return false;
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::strchr("/._-+:@%,=", c) != nullptr;
    if (!plain) return false;
  }
  return true;
}

std::string shell_quoted(const std::string& text) {
  if (shell_safe(text)) return text;
  std::string out = "'";
  for (char c : text) {
    // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
    // quote added and the text reopened: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

ScanError call_failed(const WlanCallError& error) {
  return ScanError::failed(format_wlan_call_error(error));
}

// Rounds up so that the age limit is not cut short: 1.2 ms gives 2.
int64_t whole_ms_rounded_up(std::chrono::steady_clock::duration d) {
  if (d <= std::chrono::steady_clock::duration::zero()) return 0;
  return std::chrono::ceil<std::chrono::milliseconds>(d).count();
}

}  // namespace

std::string format_wlan_call_error(const WlanCallError& error) {
  char buf[128];
  // This is the GNU form, whose returned pointer need not point into buf.
  const char* text = strerror_r(error.error_number, buf, sizeof buf);
  return error.operation + " failed with Linux error " + std::to_string(error.error_number) + " (" + text +
         ")";
}

std::string scan_permission_text(const std::string& program_path) {
  return "Linux lets only programs with the CAP_NET_ADMIN capability start a WiFi scan. Allow this program "
         "with: sudo setcap cap_net_admin+ep " +
         shell_quoted(program_path);
}

ScanResult run_wlan_scan(WlanPlatform& platform, std::size_t* unitless) {
  if (unitless) *unitless = 0;
  auto adapters = platform.list_adapters();
  if (!adapters) return err(call_failed(adapters.error()));
  std::vector<BssReading> readings;
  std::vector<std::string> unitless_bssids;
  bool scanned_any = false;
  for (const WlanAdapter& adapter : *adapters) {
    platform.drop_pending_events(adapter);
    // Taken before the trigger, so that the time span used for the age test below covers the whole
    // scan.
    auto triggered_at = platform.now();
    int rc = platform.trigger_scan(adapter);
    // There is one retry only. A timeout of this wait is not an error yet, and a second EBUSY ends
    // in the general failure below.
    if (rc == EBUSY) {
      // Another program's scan is running: let it end, then start ours.
      auto ended = platform.wait_scan_end(adapter, platform.now() + kAdapterScanTimeout);
      if (!ended) return err(call_failed(ended.error()));
      platform.drop_pending_events(adapter);
      triggered_at = platform.now();
      rc = platform.trigger_scan(adapter);
    }
    // An adapter that is down or blocked by rfkill is passed over; if no adapter gets through a
    // scan, the result is no_adapter.
    if (rc == ENETDOWN || rc == ERFKILL) continue;
    if (rc == EPERM || rc == EACCES)
      return err(ScanError::permission_denied(scan_permission_text(platform.program_path())));
    if (rc != 0) return err(call_failed({"NL80211_CMD_TRIGGER_SCAN", rc}));

    auto ended = platform.wait_scan_end(adapter, platform.now() + kAdapterScanTimeout);
    if (!ended) return err(call_failed(ended.error()));
    if (*ended == ScanEnd::Aborted) return err(ScanError::failed("scan on " + adapter.name + " was aborted"));
    if (*ended == ScanEnd::TimedOut)
      return err(ScanError::failed("scan on " + adapter.name + " did not finish within 8 s"));

    auto entries = platform.read_bss_list(adapter);
    if (!entries) return err(call_failed(entries.error()));
    // The list keeps BSSs heard up to half a minute ago, maybe elsewhere: only
    // what this scan heard is a reading here.
    const int64_t since_trigger_ms = whole_ms_rounded_up(platform.now() - triggered_at);
    for (const WlanBssEntry& entry : *entries) {
      // With 3200 ms since the trigger, an entry last seen 1500 ms ago stays and one of 9000 ms is
      // skipped.
      if (int64_t{entry.age_ms} > since_trigger_ms) continue;
      if (entry.unitless_signal) {
        unitless_bssids.push_back(format_bssid(entry.bssid));
        continue;
      }
      merge_reading(readings, bss_reading_from_entry(entry));
    }
    scanned_any = true;
  }
  if (!scanned_any) return err(ScanError::no_adapter());
  if (unitless) {
    // A network another adapter heard in dBm has its reading.
    std::erase_if(unitless_bssids, [&](const std::string& b) {
      return std::any_of(readings.begin(), readings.end(), [&](const BssReading& r) { return r.bssid == b; });
    });
    // std::unique removes only neighbouring duplicates, so sorting comes first; a BSSID seen by
    // two adapters then counts once.
    std::sort(unitless_bssids.begin(), unitless_bssids.end());
    *unitless = static_cast<std::size_t>(std::unique(unitless_bssids.begin(), unitless_bssids.end()) -
                                         unitless_bssids.begin());
  }
  return readings;
}

}  // namespace varnoke
