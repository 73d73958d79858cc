// The real backend on this machine. Only checked where the kernel reports no
// wireless device; with a radio the outcome depends on the room.
#include <varnoke/scan/wlan.hpp>

#include <gtest/gtest.h>

#include <filesystem>

namespace varnoke {
namespace {

bool kernel_reports_a_wireless_device() {
  std::error_code ec;
  std::filesystem::directory_iterator it("/sys/class/ieee80211", ec);
  return !ec && it != std::filesystem::directory_iterator();
}

TEST(Nl80211Backend, NoWirelessDeviceIsNoAdapter) {
  if (kernel_reports_a_wireless_device()) GTEST_SKIP() << "this machine has a wireless device";
  auto opened = open_wlan_scanner();
  if (!opened.ok()) {
    EXPECT_EQ(opened.error(), ScanError::no_adapter()) << format_scan_error(opened.error());
    return;
  }
  EXPECT_STREQ(opened.value()->name(), "Linux nl80211");
  ScanResult r = opened.value()->scan(0, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), ScanError::no_adapter()) << format_scan_error(r.error());
}

}  // namespace
}  // namespace varnoke
