#include <varnoke/core/catalog.hpp>

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "special_floats.hpp"

namespace varnoke {
namespace {

using W = ChannelWidth;
using test::kInf, test::kNaN;

ApModel model_with(std::vector<RadioSpec> radios, const char* name = "X") {
  ApModel m;
  m.vendor = "V";
  m.model = name;
  m.standard = "Wi-Fi 6";
  m.radios = std::move(radios);
  m.source = "https://x";
  return m;
}

const ApModel& builtin(const ApCatalog& catalog, const char* vendor, const char* model) {
  const CatalogEntry* e = find_model(catalog, vendor, model);
  EXPECT_NE(e, nullptr) << model;
  return e ? e->ap_model : catalog.entries.front().ap_model;
}

TEST(ValidateModel, ReportsTheFirstFault) {
  const RadioSpec ok24{Band::G2_4, 20, 3, 2, W::Mhz40};
  auto with24 = [&](float power, float gain, uint8_t streams, W width) {
    return RadioSpec{Band::G2_4, power, gain, streams, width};
  };
  struct Case {
    ApModel model;
    const char* message;  // nullptr: valid
  };
  ApModel spaces_vendor = model_with({});
  spaces_vendor.vendor = " \t\xE3\x80\x80\xC2\xA0";  // ideographic and no-break spaces too
  ApModel empty_model = model_with({ok24}, "");
  const Case cases[] = {
      {spaces_vendor, "vendor and model are required"},
      {empty_model, "vendor and model are required"},
      {model_with({}), "X: no radios"},
      {model_with({}, " X "), " X : no radios"},
      {model_with({ok24}), nullptr},
      {model_with({with24(-10, 3, 2, W::Mhz20), with24(36, 3, 2, W::Mhz20)}), nullptr},
      {model_with({with24(36.5f, 3, 2, W::Mhz20)}), "X: TX power 36.5 dBm out of range"},
      {model_with({with24(40, 3, 2, W::Mhz20)}), "X: TX power 40 dBm out of range"},
      {model_with({with24(-10.25f, 3, 2, W::Mhz20)}), "X: TX power -10.25 dBm out of range"},
      {model_with({with24(kNaN, 3, 2, W::Mhz20)}), "X: TX power NaN dBm out of range"},
      {model_with({with24(-kInf, 3, 2, W::Mhz20)}), "X: TX power -inf dBm out of range"},
      {model_with({with24(20, -5, 2, W::Mhz20), with24(20, 25, 2, W::Mhz20)}), nullptr},
      {model_with({with24(20, 25.5f, 2, W::Mhz20)}), "X: antenna gain 25.5 dBi out of range"},
      {model_with({with24(20, kInf, 2, W::Mhz20)}), "X: antenna gain inf dBi out of range"},
      {model_with({with24(20, 30, 2, W::Mhz20), with24(40, 3, 2, W::Mhz20)}),
       "X: antenna gain 30 dBi out of range"},
      {model_with({with24(20, 3, 0, W::Mhz20)}), "X: 0 spatial streams"},
      {model_with({with24(20, 3, 16, W::Mhz20)}), nullptr},
      {model_with({with24(20, 3, 17, W::Mhz20)}), "X: 17 spatial streams"},
      {model_with({with24(20, 3, 2, W::Mhz80)}), "X: 80 MHz is not valid in 2.4 GHz"},
      {model_with({{Band::G5, 20, 3, 2, W::Mhz320}}), "X: 320 MHz is not valid in 5 GHz"},
      {model_with({{Band::G6, 20, 3, 2, W::Mhz320}}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message ? c.message : "valid");
    auto r = validate_model(c.model);
    if (c.message) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.message);
    } else {
      EXPECT_TRUE(r.ok()) << r.error();
    }
  }
}

TEST(DesignTxPower, FollowsTheBasisAndRoundsToHalfDecibels) {
  struct Case {
    float power, gain;
    uint8_t streams;
    TxPowerBasis basis;
    float expected;
  };
  const Case cases[] = {
      {29, 4.85f, 2, TxPowerBasis::Eirp, 24},  // 24.15
      {31, 6.12f, 2, TxPowerBasis::Eirp, 25},  // 24.88
      {30, 6.29f, 4, TxPowerBasis::Eirp, 23.5f},
      {30, 6, 2, TxPowerBasis::Eirp, 24},
      {27.8f, 5.6f, 4, TxPowerBasis::AggregateConducted, 28},
      {29, 4, 4, TxPowerBasis::AggregateConducted, 29},
      {20, 3, 2, TxPowerBasis::PerChainConducted, 23},
      {20, 3, 3, TxPowerBasis::PerChainConducted, 25},  // 24.77
      {20, 3, 4, TxPowerBasis::PerChainConducted, 26},  // 26.02
      {20, 3, 0, TxPowerBasis::PerChainConducted, 20},  // 0 streams count as 1
      {26.5f, 9, 2, TxPowerBasis::VendorMax, 26.5f},
      {20.25f, 9, 2, TxPowerBasis::VendorMax, 20.5f},
      {20.75f, 9, 2, TxPowerBasis::VendorMax, 21},
      {-0.25f, 9, 2, TxPowerBasis::VendorMax, -0.5f},
      {40, 0, 2, TxPowerBasis::VendorMax, 40},  // not clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.power << " " << tx_power_basis_key(c.basis) << " "
                                    << int(c.streams));
    EXPECT_EQ(design_tx_power({Band::G5, c.power, c.gain, c.streams, W::Mhz80}, c.basis), c.expected);
  }
}

TEST(RadiosFromModel, PicksDefaultChannelsByPosition) {
  const ApCatalog catalog = load_builtin_catalog();
  const std::vector<Radio> lite = radios_from_model(builtin(catalog, "Ubiquiti", "U6 Lite"), 0);
  EXPECT_EQ(lite, (std::vector<Radio>{{{Band::G2_4, 1, W::Mhz20}, 23, 2.8f, true},
                                      {{Band::G5, 36, W::Mhz40}, 23, 3, true}}));

  struct Case {
    std::vector<RadioSpec> specs;
    std::size_t index;
    std::vector<Channel> channels;
  };
  const RadioSpec s24{Band::G2_4, 20, 3, 2, W::Mhz40};
  const RadioSpec s5{Band::G5, 20, 3, 2, W::Mhz160};
  const RadioSpec s6{Band::G6, 20, 3, 2, W::Mhz320};
  const Case cases[] = {
      {{s24, s5, s6}, 0, {{Band::G2_4, 1, W::Mhz20}, {Band::G5, 36, W::Mhz40}, {Band::G6, 5, W::Mhz80}}},
      {{s24, s5, s6}, 4, {{Band::G2_4, 6, W::Mhz20}, {Band::G5, 132, W::Mhz40}, {Band::G6, 69, W::Mhz80}}},
      {{s24, s5, s6}, 7, {{Band::G2_4, 6, W::Mhz20}, {Band::G5, 52, W::Mhz40}, {Band::G6, 21, W::Mhz80}}},
      {{s24, s5, s6}, 5, {{Band::G2_4, 11, W::Mhz20}, {Band::G5, 149, W::Mhz40}, {Band::G6, 85, W::Mhz80}}},
      // A second 5 GHz radio takes the upper list at 20 MHz.
      {{s5, s5}, 0, {{Band::G5, 36, W::Mhz40}, {Band::G5, 149, W::Mhz20}}},
      {{s5, s5, s5}, 1, {{Band::G5, 52, W::Mhz40}, {Band::G5, 157, W::Mhz20}, {Band::G5, 157, W::Mhz20}}},
      {{s5, s5}, 2, {{Band::G5, 100, W::Mhz40}, {Band::G5, 165, W::Mhz20}}},
      // Narrower maximum widths win.
      {{{Band::G6, 20, 3, 2, W::Mhz40}, {Band::G5, 20, 3, 2, W::Mhz20}},
       0,
       {{Band::G6, 5, W::Mhz40}, {Band::G5, 36, W::Mhz20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const std::vector<Radio> radios = radios_from_model(model_with(c.specs), c.index);
    ASSERT_EQ(radios.size(), c.channels.size());
    for (std::size_t i = 0; i < radios.size(); ++i) {
      EXPECT_EQ(radios[i].channel, c.channels[i]) << i;
      EXPECT_TRUE(radios[i].enabled);
    }
  }
  EXPECT_EQ(radios_from_model(builtin(catalog, "Ubiquiti", "U7 Pro"), 0)[2].channel.width, W::Mhz80);
  EXPECT_EQ(radios_from_model(builtin(catalog, "Cisco", "Catalyst 9130AXI"), 0)[0].channel.width, W::Mhz20);
  const std::vector<Radio> xe = radios_from_model(builtin(catalog, "Cambium Networks", "XE3-4"), 0);
  EXPECT_EQ(xe[0].tx_power, 24);
  EXPECT_EQ(xe[1].tx_power, 25);
  EXPECT_EQ(xe[2].tx_power, 23.5f);
  EXPECT_EQ(xe[2].antenna_gain, 6.29f);
}

TEST(ApplyModel, ReusesOldRadiosBandByBand) {
  const ApCatalog catalog = load_builtin_catalog();
  const ApModel& lite = builtin(catalog, "Ubiquiti", "U6 Lite");
  AccessPoint base;
  base.id = 7;
  base.name = "AP-7";
  base.vendor = "Old";
  base.model = "Generic";
  base.position = {3.5f, -2};
  base.height_m = 2.7f;
  base.orientation_deg = 45;
  base.mount = Mount::Wall;
  base.pattern = {90, 12};

  struct Case {
    const char* name;
    std::vector<Radio> before;
    std::size_t index;
    std::vector<Radio> after;
  };
  const Case cases[] = {
      {"kept channel and state, model order",
       {{{Band::G5, 100, W::Mhz80}, 10, 0, false}, {{Band::G2_4, 11, W::Mhz20}, 10, 0, true}},
       0,
       {{{Band::G2_4, 11, W::Mhz20}, 23, 2.8f, true}, {{Band::G5, 100, W::Mhz80}, 23, 3, false}}},
      {"width narrowed to the model's",
       {{{Band::G5, 116, W::Mhz160}, 10, 0, true}},
       0,
       {{{Band::G2_4, 1, W::Mhz20}, 23, 2.8f, true}, {{Band::G5, 116, W::Mhz80}, 23, 3, true}}},
      {"old 40 MHz kept at 2.4 GHz",
       {{{Band::G2_4, 6, W::Mhz40}, 10, 0, false}},
       1,
       {{{Band::G2_4, 6, W::Mhz40}, 23, 2.8f, false}, {{Band::G5, 52, W::Mhz40}, 23, 3, true}}},
      {"first of two same-band radios reused",
       {{{Band::G2_4, 11, W::Mhz20}, 10, 0, false}, {{Band::G2_4, 1, W::Mhz20}, 10, 0, true}},
       2,
       {{{Band::G2_4, 11, W::Mhz20}, 23, 2.8f, false}, {{Band::G5, 100, W::Mhz40}, 23, 3, true}}},
      {"band the model lacks dropped",
       {{{Band::G6, 37, W::Mhz160}, 10, 0, false}},
       0,
       {{{Band::G2_4, 1, W::Mhz20}, 23, 2.8f, true}, {{Band::G5, 36, W::Mhz40}, 23, 3, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccessPoint ap = base;
    ap.radios = c.before;
    apply_model_to_ap(lite, ap, c.index);
    EXPECT_EQ(ap.radios, c.after);
    EXPECT_EQ(ap.vendor, "Ubiquiti");
    EXPECT_EQ(ap.model, "U6 Lite");
    AccessPoint rest = ap;
    rest.vendor = base.vendor;
    rest.model = base.model;
    rest.radios = base.radios;
    EXPECT_EQ(rest, base) << "nothing else changes";
  }

  // A model without radios leaves none, names still copied.
  AccessPoint ap = base;
  ap.radios = {{{Band::G5, 100, W::Mhz80}, 10, 0, true}};
  apply_model_to_ap(model_with({}, "Empty"), ap, 0);
  EXPECT_TRUE(ap.radios.empty());
  EXPECT_EQ(ap.model, "Empty");
}

}  // namespace
}  // namespace varnoke
