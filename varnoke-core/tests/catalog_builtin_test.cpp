#include <varnoke/core/catalog.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

using W = ChannelWidth;

class BuiltinCatalog : public testing::Test {
 protected:
  static void SetUpTestSuite() { catalog_ = new ApCatalog(load_builtin_catalog()); }
  static void TearDownTestSuite() {
    delete catalog_;
    catalog_ = nullptr;
  }
  static const std::vector<CatalogEntry>& entries() { return catalog_->entries; }
  static const ApModel& model(const std::string& name) {
    for (const CatalogEntry& e : entries())
      if (e.ap_model.model == name) return e.ap_model;
    ADD_FAILURE() << "no built-in model " << name;
    return entries().front().ap_model;
  }
  static inline ApCatalog* catalog_ = nullptr;
};

TEST_F(BuiltinCatalog, HoldsTheModelsInStoredOrderAllBuiltIn) {
  // Runs of one vendor each, in stored order.
  struct Run {
    const char* vendor;
    std::vector<const char*> models;
  };
  const Run runs[] = {
      {"Ubiquiti",
       {"U6 Lite", "U6+", "U6 Pro", "U6 LR", "U6 Enterprise", "U6 Mesh", "U7 Pro", "U7 Pro Max",
        "U7 Outdoor"}},
      {"Grandstream",
       {"GWN7605", "GWN7630", "GWN7660", "GWN7661", "GWN7662", "GWN7664", "GWN7665", "GWN7670"}},
      {"TP-Link", {"Omada EAP610", "Omada EAP650", "Omada EAP670", "Omada EAP773"}},
      {"HPE Aruba Networking", {"AP-505", "AP-515", "AP-635", "AP-655"}},
      {"Cisco",
       {"Catalyst 9105AXI", "Catalyst 9115AXI", "Catalyst 9120AXI", "Catalyst 9130AXI", "Catalyst 9136I",
        "CW9162I", "CW9166I"}},
      {"Cisco Meraki", {"MR36", "MR46"}},
      {"Ruckus", {"R550", "R750"}},
      {"MikroTik", {"cAP ax"}},
      {"EnGenius", {"ECW230"}},
      {"Zyxel", {"NWA210AX"}},
      {"Huawei", {"AirEngine 5761-21"}},
      {"Cambium Networks", {"XV2-2"}},
      {"Ubiquiti",
       {"U7 Lite", "U7 Pro Wall", "E7", "U7 Mesh", "U6 Mesh Pro", "U6 IW", "UAP-AC-Pro", "UAP-AC-Lite",
        "UAP-nanoHD", "UAP-AC-HD"}},
      {"Grandstream",
       {"GWN7603", "GWN7615", "GWN7625", "GWN7660E", "GWN7660LR", "GWN7664LR", "GWN7670E", "GWN7670LR",
        "GWN7672", "GWN7674"}},
      {"TP-Link",
       {"Omada EAP225", "Omada EAP245", "Omada EAP265 HD", "Omada EAP620 HD", "Omada EAP653",
        "Omada EAP660 HD", "Omada EAP723", "Omada EAP783", "Omada EAP610-Outdoor", "Omada EAP655-Wall"}},
      {"HPE Aruba Networking",
       {"AP-305", "AP-315", "AP-345", "AP-503", "AP-535", "AP-555", "AP-575", "AP-615", "AP-735"}},
      {"Cisco", {"CW9164I", "CW9172I"}},
      {"Cisco Meraki", {"MR44", "MR56"}},
      {"Huawei", {"AirEngine 5761-11", "AirEngine 5762C-10-V2"}},
      {"EnGenius", {"ECW220", "ECW260", "ECW336"}},
      {"Cambium Networks", {"XE3-4"}},
      {"Extreme Networks", {"AP305C"}},
      {"Ruijie", {"RG-AP880-L"}},
      {"Ubiquiti", {"U7 Pro XG", "U6 Extender", "UAP-AC-IW"}},
      {"TP-Link",
       {"Omada EAP115", "Omada EAP613", "Omada EAP615-Wall", "Omada EAP235-Wall", "Omada EAP650-Outdoor",
        "Omada EAP225-Outdoor"}},
      {"HPE Aruba Networking", {"AP-303", "AP-325", "AP-365", "AP-565"}},
      {"Fortinet",
       {"FortiAP 441K", "FortiAP 443K", "FortiAP 241K", "FortiAP 243K", "FortiAP 231K", "FortiAP 221K",
        "FortiAP 23JK", "FortiAP 244K", "FortiAP 222KL", "FortiAP 432G", "FortiAP 234G", "FortiAP 831F",
        "FortiAP 432FR", "FortiAP 23JF"}},
  };
  std::vector<std::pair<std::string, std::string>> expected;
  for (const Run& run : runs)
    for (const char* m : run.models) expected.emplace_back(run.vendor, m);
  ASSERT_EQ(expected.size(), 119u);
  ASSERT_EQ(entries().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(entries()[i].ap_model.vendor, expected[i].first);
    EXPECT_EQ(entries()[i].ap_model.model, expected[i].second);
    EXPECT_FALSE(entries()[i].custom);
  }
  // 27 runs: a vendor change between neighbours starts a new run.
  std::size_t run_count = 1;
  for (std::size_t i = 1; i < entries().size(); ++i)
    run_count += entries()[i].ap_model.vendor != entries()[i - 1].ap_model.vendor;
  EXPECT_EQ(run_count, 27u);
}

TEST_F(BuiltinCatalog, MatchesTheStatedCountsAndRanges) {
  std::map<std::string, int> per_vendor, per_standard, per_basis, per_env_key;
  std::map<std::pair<Band, W>, int> widths;
  std::map<std::string, int> band_sets;
  std::set<std::string> sources, six_ghz;
  std::set<std::pair<std::string, std::string>> keys;
  std::set<int> streams;
  std::vector<std::string> eight_stream;
  int radios = 0, notes = 0, pdf = 0;
  float pmin = 1e9f, pmax = -1e9f, gmin = 1e9f, gmax = -1e9f;

  // The environment key is absent from the text of 91 models; the reader
  // gives those "indoor", so count the written keys in the stored text.
  const std::string_view text = builtin_catalog_json();
  for (std::size_t at = text.find("\"environment\": \""); at != std::string_view::npos;
       at = text.find("\"environment\": \"", at + 1)) {
    const std::size_t start = at + 16;
    per_env_key[std::string(text.substr(start, text.find('"', start) - start))]++;
  }

  for (const CatalogEntry& e : entries()) {
    const ApModel& m = e.ap_model;
    SCOPED_TRACE(m.model);
    per_vendor[m.vendor]++;
    per_standard[m.standard]++;
    per_basis[tx_power_basis_key(m.tx_power_basis)]++;
    EXPECT_TRUE(validate_model(m).ok()) << validate_model(m).error();
    EXPECT_TRUE(keys.insert({unicode_lower(m.vendor), unicode_lower(m.model)}).second) << "duplicate key";
    sources.insert(m.source);
    pdf += m.source.ends_with(".pdf");
    EXPECT_TRUE(m.source.starts_with("https://"));
    notes += !m.notes.empty();
    std::string bands;
    for (std::size_t i = 0; i < m.radios.size(); ++i) {
      const RadioSpec& r = m.radios[i];
      ++radios;
      if (i > 0) {
        EXPECT_LT(m.radios[i - 1].band, r.band) << "bands in order, one radio per band";
      }
      bands += band_key(r.band);
      bands += ' ';
      widths[{r.band, r.max_width}]++;
      if (r.band == Band::G6) six_ghz.insert(m.model);
      streams.insert(r.spatial_streams);
      if (r.spatial_streams == 8) {
        EXPECT_EQ(r.band, Band::G5);
        eight_stream.push_back(m.model);
      }
      pmin = std::min(pmin, r.max_tx_power_dbm);
      pmax = std::max(pmax, r.max_tx_power_dbm);
      gmin = std::min(gmin, r.antenna_gain_dbi);
      gmax = std::max(gmax, r.antenna_gain_dbi);
    }
    band_sets[bands]++;
    if (m.radios.size() == 1) {
      EXPECT_EQ(m.model, "Omada EAP115");
    }
  }

  const std::map<std::string, int> vendors = {{"Ubiquiti", 22},
                                              {"TP-Link", 20},
                                              {"Grandstream", 18},
                                              {"HPE Aruba Networking", 17},
                                              {"Fortinet", 14},
                                              {"Cisco", 9},
                                              {"Cisco Meraki", 4},
                                              {"EnGenius", 4},
                                              {"Huawei", 3},
                                              {"Ruckus", 2},
                                              {"Cambium Networks", 2},
                                              {"MikroTik", 1},
                                              {"Zyxel", 1},
                                              {"Extreme Networks", 1},
                                              {"Ruijie", 1}};
  EXPECT_EQ(per_vendor, vendors);
  EXPECT_EQ(per_standard,
            (std::map<std::string, int>{
                {"Wi-Fi 6", 56}, {"Wi-Fi 7", 27}, {"Wi-Fi 5", 21}, {"Wi-Fi 6E", 14}, {"Wi-Fi 4", 1}}));
  EXPECT_EQ(radios, 269);
  EXPECT_EQ(band_sets,
            (std::map<std::string, int>{{"2.4GHz 5GHz ", 86}, {"2.4GHz 5GHz 6GHz ", 32}, {"2.4GHz ", 1}}));
  EXPECT_EQ(widths, (std::map<std::pair<Band, W>, int>{{{Band::G2_4, W::Mhz40}, 106},
                                                       {{Band::G2_4, W::Mhz20}, 13},
                                                       {{Band::G5, W::Mhz80}, 60},
                                                       {{Band::G5, W::Mhz160}, 58},
                                                       {{Band::G6, W::Mhz160}, 14},
                                                       {{Band::G6, W::Mhz320}, 18}}));
  EXPECT_EQ(pmin, 17.5f);
  EXPECT_EQ(pmax, 31.0f);
  EXPECT_EQ(gmin, 0.7f);
  EXPECT_EQ(gmax, 9.4f);
  EXPECT_EQ(streams, (std::set<int>{2, 3, 4, 8}));
  EXPECT_EQ(eight_stream, (std::vector<std::string>{"Catalyst 9130AXI", "Catalyst 9136I", "AP-555", "MR56",
                                                    "FortiAP 831F"}));
  EXPECT_EQ(per_basis,
            (std::map<std::string, int>{{"vendor_max", 79}, {"aggregate_conducted", 38}, {"eirp", 2}}));
  EXPECT_EQ(per_env_key, (std::map<std::string, int>{{"outdoor", 19}, {"indoor", 9}}));
  EXPECT_EQ(notes, 96);
  EXPECT_EQ(pdf, 21);
  EXPECT_EQ(sources.size(), 106u);
  EXPECT_EQ(six_ghz, (std::set<std::string>{
                         "U6 Enterprise", "U7 Pro",       "U7 Pro Max",     "GWN7665",      "Omada EAP773",
                         "AP-635",        "AP-655",       "Catalyst 9136I", "CW9162I",      "CW9166I",
                         "U7 Pro Wall",   "E7",           "GWN7672",        "GWN7674",      "Omada EAP783",
                         "AP-615",        "AP-735",       "CW9164I",        "CW9172I",      "ECW336",
                         "XE3-4",         "RG-AP880-L",   "U7 Pro XG",      "FortiAP 441K", "FortiAP 443K",
                         "FortiAP 241K",  "FortiAP 243K", "FortiAP 231K",   "FortiAP 23JK", "FortiAP 244K",
                         "FortiAP 432G",  "FortiAP 234G"}));
  EXPECT_TRUE(text.ends_with("}\n"));
  // The basis is written on every model.
  std::size_t basis_keys = 0;
  for (std::size_t at = text.find("\"tx_power_basis\""); at != std::string_view::npos;
       at = text.find("\"tx_power_basis\"", at + 1))
    ++basis_keys;
  EXPECT_EQ(basis_keys, 119u);
}

TEST_F(BuiltinCatalog, GroupsBasesAndEnvironmentsByVendorAndModel) {
  const std::map<std::string, TxPowerBasis> basis = {
      {"Ubiquiti", TxPowerBasis::VendorMax},
      {"Grandstream", TxPowerBasis::VendorMax},
      {"TP-Link", TxPowerBasis::VendorMax},
      {"Cisco", TxPowerBasis::VendorMax},
      {"Cisco Meraki", TxPowerBasis::VendorMax},
      {"MikroTik", TxPowerBasis::VendorMax},
      {"EnGenius", TxPowerBasis::VendorMax},
      {"Extreme Networks", TxPowerBasis::VendorMax},
      {"HPE Aruba Networking", TxPowerBasis::AggregateConducted},
      {"Fortinet", TxPowerBasis::AggregateConducted},
      {"Ruckus", TxPowerBasis::AggregateConducted},
      {"Zyxel", TxPowerBasis::AggregateConducted},
      {"Huawei", TxPowerBasis::AggregateConducted},
      {"Ruijie", TxPowerBasis::AggregateConducted},
      {"Cambium Networks", TxPowerBasis::Eirp},
  };
  const std::set<std::string> outdoor = {"U6 Mesh",
                                         "U7 Outdoor",
                                         "U7 Mesh",
                                         "U6 Mesh Pro",
                                         "GWN7660LR",
                                         "GWN7664LR",
                                         "GWN7670LR",
                                         "Omada EAP610-Outdoor",
                                         "AP-575",
                                         "ECW260",
                                         "Omada EAP650-Outdoor",
                                         "Omada EAP225-Outdoor",
                                         "AP-365",
                                         "AP-565",
                                         "FortiAP 244K",
                                         "FortiAP 222KL",
                                         "FortiAP 432G",
                                         "FortiAP 234G",
                                         "FortiAP 432FR"};
  for (const CatalogEntry& e : entries()) {
    const ApModel& m = e.ap_model;
    SCOPED_TRACE(m.model);
    EXPECT_EQ(m.tx_power_basis, basis.at(m.vendor));
    EXPECT_EQ(m.environment, outdoor.count(m.model) ? "outdoor" : "indoor");
    // Only Cisco and Cisco Meraki stop at 20 MHz in 2.4 GHz.
    const bool cisco = m.vendor == "Cisco" || m.vendor == "Cisco Meraki";
    EXPECT_EQ(m.radios.front().max_width, cisco ? W::Mhz20 : W::Mhz40);
  }
}

TEST_F(BuiltinCatalog, HoldsTheSixModelsGivenInFull) {
  struct Case {
    const char* vendor;
    const char* model;
    std::size_t position;  // 1-based stored position
    const char* standard;
    TxPowerBasis basis;
    std::vector<RadioSpec> radios;
    const char* notes;  // nullptr: any non-empty remark
  };
  const Case cases[] = {
      {"Ubiquiti",
       "U6 Lite",
       1,
       "Wi-Fi 6",
       TxPowerBasis::VendorMax,
       {{Band::G2_4, 23, 2.8f, 2, W::Mhz40}, {Band::G5, 23, 3, 2, W::Mhz80}},
       "Channel widths not stated per band; typical maximum assumed."},
      {"Ubiquiti",
       "U7 Pro",
       7,
       "Wi-Fi 7",
       TxPowerBasis::VendorMax,
       {{Band::G2_4, 23, 4, 2, W::Mhz40},
        {Band::G5, 26, 6, 2, W::Mhz160},
        {Band::G6, 23, 5.8f, 2, W::Mhz320}},
       "5 GHz supports 240 MHz (not modelled; capped at 160 MHz)."},
      {"Cisco",
       "Catalyst 9130AXI",
       29,
       "Wi-Fi 6",
       TxPowerBasis::VendorMax,
       {{Band::G2_4, 23, 4, 4, W::Mhz20}, {Band::G5, 26, 6, 8, W::Mhz160}},
       "5 GHz 8x8 (shifts to 4x4 above 40 \xC2\xB0"
       "C)."},
      {"Cambium Networks",
       "XE3-4",
       90,
       "Wi-Fi 6E",
       TxPowerBasis::Eirp,
       {{Band::G2_4, 29, 4.85f, 2, W::Mhz40},
        {Band::G5, 31, 6.12f, 2, W::Mhz160},
        {Band::G6, 30, 6.29f, 4, W::Mhz160}},
       nullptr},
      {"TP-Link",
       "Omada EAP115",
       96,
       "Wi-Fi 4",
       TxPowerBasis::VendorMax,
       {{Band::G2_4, 21, 4, 2, W::Mhz40}},
       "Single-band 2.4 GHz. Streams derived from the 300 Mbps rate."},
      {"Fortinet",
       "FortiAP 441K",
       106,
       "Wi-Fi 7",
       TxPowerBasis::AggregateConducted,
       {{Band::G2_4, 29, 4, 4, W::Mhz40},
        {Band::G5, 27.8f, 5.6f, 4, W::Mhz160},
        {Band::G6, 23, 5.4f, 4, W::Mhz320}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const ApModel& m = entries().at(c.position - 1).ap_model;
    EXPECT_EQ(m.vendor, c.vendor);
    EXPECT_EQ(m.model, c.model);
    EXPECT_EQ(m.standard, c.standard);
    EXPECT_EQ(m.environment, "indoor");
    EXPECT_EQ(m.tx_power_basis, c.basis);
    EXPECT_EQ(m.radios, c.radios);
    EXPECT_TRUE(m.source.starts_with("https://"));
    if (c.notes) {
      EXPECT_EQ(m.notes, c.notes);
    } else {
      EXPECT_FALSE(m.notes.empty());
    }
  }
  EXPECT_NE(model("XE3-4").notes.find("EIRP"), std::string::npos);
  EXPECT_NE(model("FortiAP 441K").notes.find("240 MHz"), std::string::npos);
  EXPECT_NE(model("FortiAP 441K").notes.find("combined"), std::string::npos);
  // Only FortiAP 441K of the six writes its environment key.
  const std::string_view text = builtin_catalog_json();
  const auto env_of = [&](std::string_view name) {
    const std::size_t at = text.find("\"model\": \"" + std::string(name) + "\"");
    const std::size_t end = text.find("\"radios\"", at);
    return text.substr(at, end - at).find("\"environment\"") != std::string_view::npos;
  };
  EXPECT_FALSE(env_of("U6 Lite"));
  EXPECT_FALSE(env_of("XE3-4"));
  EXPECT_TRUE(env_of("FortiAP 441K"));
  EXPECT_EQ(entries().front().ap_model.model, "U6 Lite");
  EXPECT_EQ(entries().back().ap_model.model, "FortiAP 23JF");
}

}  // namespace
}  // namespace varnoke
