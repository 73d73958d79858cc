/*
 * Drives the WLAN scan against a fake platform whose adapters carry scripted results, and checks
 * both what comes back and the order of the platform calls. Small builders make driver entries,
 * expected readings and adapters. The table test calls run_wlan_scan directly with a new fake for
 * each case. The later tests hand a fake to a WlanScanner, to check what it keeps between
 * construction and scans.
 */
#include <varnoke/scan/wlan.hpp>

#include "fake_wlan_platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <variant>

namespace varnoke {
namespace {

using namespace std::chrono_literals;

// BSSIDs differ only in their last byte, so two entries with the same last value stand for one
// network, even when their SSIDs or strengths differ.
WlanBssEntry entry(uint8_t last, float dbm, uint32_t age_ms, const char* ssid = "Net") {
  WlanBssEntry e;
  e.bssid = {0x00, 0x11, 0x22, 0x33, 0x44, last};
  e.ssid = ssid;
  e.rssi_dbm = dbm;
  e.frequency_khz = 2437000;
  e.age_ms = age_ms;
  return e;
}
// Goes through the library's own conversion, so these tests check which entries survive and not
// how fields are converted. The age is fixed at 0, while the entries behind the results are often
// older; the comparisons hold only as long as age plays no part in a reading's equality.
BssReading reading(uint8_t last, float dbm, const char* ssid = "Net") {
  return bss_reading_from_entry(entry(last, dbm, 0, ssid));
}
FakeAdapter adapter(uint32_t ifindex, const char* name, std::vector<WlanBssEntry> entries = {}) {
  FakeAdapter a;
  a.adapter = {ifindex, name};
  a.entries = std::move(entries);
  return a;
}
// Takes the adapter by value and returns the edited copy, so a table row can script failures
// inside its initializer without touching other rows.
template <typename F>
FakeAdapter with(FakeAdapter a, F&& edit) {
  edit(a);
  return a;
}

const std::string kPermission =
    "Linux lets only programs with the CAP_NET_ADMIN capability start a WiFi scan. Allow this program "
    "with: sudo setcap cap_net_admin+ep /opt/varnoke/bin/varnoke";

using Expected = std::variant<std::vector<BssReading>, ScanError>;

TEST(WlanScan, Sequence) {
  struct Case {
    const char* name;
    std::vector<FakeAdapter> adapters;
    std::optional<WlanCallError> list_error;
    Expected expected;
    std::vector<std::string> log;  // empty: not checked
  };
  const std::vector<WlanBssEntry> one = {entry(1, -50, 100)};
  // ENETDOWN and ERFKILL on a trigger only skip that adapter, and the scan reports no adapter if
  // none is left. Any other refusal here ends the scan with an error, except a first EBUSY. An
  // adapter with nothing scripted runs through drop, trigger, wait and read.
  const Case cases[] = {
      {"no adapter", {}, std::nullopt, ScanError::no_adapter(), {"list"}},
      {"adapter list refused",
       {adapter(3, "wlan0", one)},
       WlanCallError{"NL80211_CMD_GET_INTERFACE", ENOBUFS},
       ScanError::failed("NL80211_CMD_GET_INTERFACE failed with Linux error 105 (No buffer space available)"),
       {"list"}},
      {"every adapter down or blocked",
       {with(adapter(3, "wlan0", one), [](FakeAdapter& a) { a.triggers = {ENETDOWN}; }),
        with(adapter(4, "wlan1", one), [](FakeAdapter& a) { a.triggers = {ERFKILL}; })},
       std::nullopt,
       ScanError::no_adapter(),
       {"list", "drop wlan0", "trigger wlan0", "drop wlan1", "trigger wlan1"}},
      {"a down adapter is skipped",
       {with(adapter(3, "wlan0", {entry(9, -40, 10)}), [](FakeAdapter& a) { a.triggers = {ENETDOWN}; }),
        adapter(4, "wlan1", one)},
       std::nullopt,
       std::vector<BssReading>{reading(1, -50)},
       {"list", "drop wlan0", "trigger wlan0", "drop wlan1", "trigger wlan1", "wait wlan1", "read wlan1"}},
      {"EPERM",
       {with(adapter(3, "wlan0", one), [](FakeAdapter& a) { a.triggers = {EPERM}; })},
       std::nullopt,
       ScanError::permission_denied(kPermission),
       {"list", "drop wlan0", "trigger wlan0"}},
      {"EACCES",
       {with(adapter(3, "wlan0", one), [](FakeAdapter& a) { a.triggers = {EACCES}; })},
       std::nullopt,
       ScanError::permission_denied(kPermission),
       {}},
      {"trigger refused otherwise",
       {with(adapter(3, "wlan0", one), [](FakeAdapter& a) { a.triggers = {EOPNOTSUPP}; })},
       std::nullopt,
       ScanError::failed("NL80211_CMD_TRIGGER_SCAN failed with Linux error 95 (Operation not supported)"),
       {"list", "drop wlan0", "trigger wlan0"}},
      {"aborted",
       {with(adapter(3, "wlan0", one), [](FakeAdapter& a) { a.waits.push_back(ScanEnd::Aborted); })},
       std::nullopt,
       ScanError::failed("scan on wlan0 was aborted"),
       {"list", "drop wlan0", "trigger wlan0", "wait wlan0"}},
      {"deadline",
       {with(adapter(3, "wlan0", one), [](FakeAdapter& a) { a.waits.push_back(ScanEnd::TimedOut); })},
       std::nullopt,
       ScanError::failed("scan on wlan0 did not finish within 8 s"),
       {"list", "drop wlan0", "trigger wlan0", "wait wlan0"}},
      {"waiting fails",
       {with(adapter(3, "wlan0", one),
             [](FakeAdapter& a) {
               // Here the wait call itself fails, unlike the two cases above, where it succeeds
               // and reports a scan that ended badly.
               a.waits.push_back(err(WlanCallError{"poll", EBADF}));
             })},
       std::nullopt,
       ScanError::failed("poll failed with Linux error 9 (Bad file descriptor)"),
       {}},
      {"busy, then ours",
       {with(adapter(3, "wlan0", {entry(1, -50, 1500), entry(2, -60, 2500)}),
             [](FakeAdapter& a) {
               // One result is used up per attempt: the first trigger gets EBUSY, the scan waits
               // for the running one to end, then drops and triggers again. Age is judged from our
               // own trigger: 1500 ms is kept, and 2500 ms is left out because it was heard before
               // it.
               a.triggers = {EBUSY, 0};
             })},
       std::nullopt,
       // The other program's scan took 2 s; only what ours heard is kept.
       std::vector<BssReading>{reading(1, -50)},
       {"list", "drop wlan0", "trigger wlan0", "wait wlan0", "drop wlan0", "trigger wlan0", "wait wlan0",
        "read wlan0"}},
      {"busy twice",
       {with(adapter(3, "wlan0", one),
             [](FakeAdapter& a) {
               // Only one retry is made. The second EBUSY is reported at once, so the log ends on
               // a trigger with no further wait.
               a.triggers = {EBUSY, EBUSY};
             })},
       std::nullopt,
       ScanError::failed("NL80211_CMD_TRIGGER_SCAN failed with Linux error 16 (Device or resource busy)"),
       {"list", "drop wlan0", "trigger wlan0", "wait wlan0", "drop wlan0", "trigger wlan0"}},
      {"stale entries left out",
       {adapter(3, "wlan0",
                {entry(1, -50, 0), entry(2, -55, 2000), entry(3, -45, 2001), entry(4, -70, 29000)})},
       std::nullopt,
       std::vector<BssReading>{reading(1, -50), reading(2, -55)},
       {}},
      {"merged by BSSID across adapters",
       {adapter(3, "wlan0", {entry(1, -70, 10, "first"), entry(2, -80, 10)}),
        adapter(4, "wlan1", {entry(1, -65, 10, "second"), entry(2, -80, 10, "tie"), entry(5, -90, 10)})},
       std::nullopt,
       std::vector<BssReading>{reading(1, -65, "second"), reading(2, -80), reading(5, -90)},
       {}},
      {"a second adapter's read failure drops the first's readings",
       {adapter(3, "wlan0", one), with(adapter(4, "wlan1", one),
                                       [](FakeAdapter& a) {
                                         a.read_error = WlanCallError{"NL80211_CMD_GET_SCAN", ENODEV};
                                       })},
       std::nullopt,
       ScanError::failed("NL80211_CMD_GET_SCAN failed with Linux error 19 (No such device)"),
       {"list", "drop wlan0", "trigger wlan0", "wait wlan0", "read wlan0", "drop wlan1", "trigger wlan1",
        "wait wlan1", "read wlan1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWlanPlatform fake;
    fake.adapters = c.adapters;
    fake.list_error = c.list_error;
    ScanResult got = run_wlan_scan(fake);
    // The variant's held type decides whether success or failure is expected. The ASSERT lines
    // guard the access to the value or error after them, and a failing one ends the whole test, so
    // later cases do not run.
    if (const auto* readings = std::get_if<std::vector<BssReading>>(&c.expected)) {
      ASSERT_TRUE(got.ok()) << format_scan_error(got.error());
      // Order counts in this comparison. In the merge case, network 1 takes the stronger -65
      // reading along with its SSID "second", while network 2 is tied at -80 and keeps the first
      // adapter's reading.
      EXPECT_EQ(got.value(), *readings);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error(), std::get<ScanError>(c.expected));
    }
    // An empty list can safely mean unchecked, since even the case without adapters logs "list".
    if (!c.log.empty()) {
      EXPECT_EQ(fake.log, c.log);
    }
    // Each wait is given the full time of one adapter's scan.
    for (auto budget : fake.wait_budgets) EXPECT_EQ(budget, kAdapterScanTimeout);
  }
}

// A driver that gives no dBm figure yields no readings; the scan counts the
// networks it left out for that, once each, so that the user hears why.
TEST(WlanScan, NetworksWithOnlyAUnitlessSignalAreCountedNotRead) {
  auto unitless = [](uint8_t last, uint32_t age_ms) {
    // The 0 dBm is only filler; the flag set below must keep it from becoming a very strong
    // reading.
    WlanBssEntry e = entry(last, 0, age_ms);
    e.unitless_signal = true;
    return e;
  };
  auto fake = std::make_unique<FakeWlanPlatform>();
  // Heard by both adapters; 3 also in dBm by the second; 4 is too old.
  fake->adapters = {
      adapter(3, "wlan0", {unitless(1, 10), unitless(2, 10), unitless(3, 10), unitless(4, 60000)}),
      adapter(4, "wlan1", {unitless(1, 10), entry(3, -70, 10)})};
  WlanScanner scanner(std::move(fake));
  EXPECT_EQ(scanner.unitless_networks(), 0u);
  ScanResult r = scanner.scan(0, 0);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), std::vector<BssReading>{reading(3, -70)});
  // Five unitless entries come down to two networks: 1 counts once though both adapters heard it,
  // 2 counts, 3 does not because it has a dBm reading, and 4 is stale.
  EXPECT_EQ(scanner.unitless_networks(), 2u);
}

TEST(WlanScan, ScannerIgnoresThePositionAndKeepsItsPlatform) {
  auto fake = std::make_unique<FakeWlanPlatform>();
  // Taken before the move below, which hands over ownership but leaves the object where it is. The
  // pointer is valid only while the scanner keeps its platform alive.
  FakeWlanPlatform* platform = fake.get();
  platform->adapters = {adapter(3, "wlan0", {entry(1, -50, 10)})};
  WlanScanner scanner(std::move(fake));
  EXPECT_STREQ(scanner.name(), "Linux nl80211");
  for (int i = 0; i < 2; ++i) {
    ScanResult r = scanner.scan(1e9f, -3.0f);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), std::vector<BssReading>{reading(1, -50)});
  }
  // The log runs on across both scans, so two triggers show that the second call scanned again and
  // did not return the earlier result.
  EXPECT_EQ(std::count(platform->log.begin(), platform->log.end(), "trigger wlan0"), 2);
}

}  // namespace
}  // namespace varnoke
