/*
 * Pins the exact wording of scan errors, failed Linux calls and the capability hint, whose command
 * users are meant to paste into a shell.
 */
#include <varnoke/scan/scanner.hpp>
#include <varnoke/scan/wlan.hpp>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

TEST(ScanErrorText, CarriesTheInnerTextBehindItsPrefix) {
  struct Case {
    ScanError error;
    const char* text;
  };
  // The braces in "ask {} the admin" must come out unchanged, so inner text may only be inserted
  // as an argument and never used as a format string. Empty inner text leaves the prefix with its
  // trailing space.
  const Case cases[] = {
      {ScanError::unsupported("no driver"), "WiFi scanning is not supported: no driver"},
      {ScanError::no_adapter(), "no WiFi adapter found (is WiFi turned on?)"},
      {ScanError::permission_denied("ask {} the admin"), "permission denied: ask {} the admin"},
      {ScanError::failed("scan on wlan0 was aborted"), "WiFi scan failed: scan on wlan0 was aborted"},
      {ScanError::failed(""), "WiFi scan failed: "},
  };
  for (const Case& c : cases) EXPECT_EQ(format_scan_error(c.error), c.text);
}

TEST(ScanErrorText, LinuxCallsAndTheCapabilityHint) {
  EXPECT_EQ(format_wlan_call_error({"NL80211_CMD_GET_SCAN", 19}),
            "NL80211_CMD_GET_SCAN failed with Linux error 19 (No such device)");
  const std::string prefix =
      "Linux lets only programs with the CAP_NET_ADMIN capability start a WiFi scan. Allow this program "
      "with: sudo setcap cap_net_admin+ep ";
  struct Case {
    const char* path;
    const char* shown;
  };
  // A path a shell would split or expand is quoted, so the command can be pasted.
  const Case cases[] = {
      {"/usr/local/bin/varnoke", "/usr/local/bin/varnoke"},
      {"/opt/Varnoke 2/varnoke", "'/opt/Varnoke 2/varnoke'"},
      {"/tmp/a;rm -rf x/varnoke", "'/tmp/a;rm -rf x/varnoke'"},
      {"/home/o'neil/$HOME/varnoke", "'/home/o'\\''neil/$HOME/varnoke'"},
  };
  // A quote inside a quoted path is written as '\'': close the string, add an escaped quote,
  // reopen. The $HOME in the same path stays literal.
  for (const Case& c : cases) EXPECT_EQ(scan_permission_text(c.path), prefix + c.shown);
}

}  // namespace
}  // namespace varnoke
