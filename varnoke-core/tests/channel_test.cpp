#include <varnoke/core/channel.hpp>

#include <cmath>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

using W = ChannelWidth;
using K = ChannelError::Kind;

TEST(Channel, ListsHaveTheirSizesAndBounds) {
  struct Case {
    Band band;
    std::size_t count;
    uint16_t first, last;
    std::size_t widths;
  };
  for (const Case& c : {Case{Band::G2_4, 14, 1, 14, 2}, Case{Band::G5, 28, 36, 177, 4}, Case{Band::G6, 59, 1, 233, 5}}) {
    auto list = channels_for_band(c.band);
    ASSERT_EQ(list.size(), c.count);
    EXPECT_EQ(list.front(), c.first);
    EXPECT_EQ(list.back(), c.last);
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1], list[i]);
    EXPECT_EQ(allowed_widths(c.band).size(), c.widths);
  }
  // The 5 GHz list has gaps between its three sub-bands.
  auto five = channels_for_band(Band::G5);
  EXPECT_EQ(five[7], 64);
  EXPECT_EQ(five[8], 100);
  EXPECT_EQ(five[19], 144);
  EXPECT_EQ(five[20], 149);
}

TEST(Channel, ValidationChecksNumberBeforeWidth) {
  struct Case {
    Band band;
    uint16_t number;
    W width;
    bool ok;
    K kind;
  };
  const Case cases[] = {
      {Band::G5, 38, W::Mhz20, false, K::InvalidNumber},
      {Band::G5, 38, W::Mhz320, false, K::InvalidNumber},
      {Band::G5, 36, W::Mhz320, false, K::InvalidWidth},
      {Band::G2_4, 14, W::Mhz40, true, K::InvalidNumber},
      {Band::G2_4, 6, W::Mhz80, false, K::InvalidWidth},
      {Band::G2_4, 0, W::Mhz20, false, K::InvalidNumber},
      {Band::G6, 2, W::Mhz20, false, K::InvalidNumber},
      {Band::G6, 233, W::Mhz320, true, K::InvalidNumber},
      {Band::G5, 165, W::Mhz160, true, K::InvalidNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << band_debug_name(c.band) << " " << c.number);
    auto r = validate_channel(c.band, c.number, c.width);
    if (c.ok) {
      ASSERT_TRUE(std::holds_alternative<Channel>(r));
      EXPECT_EQ(std::get<Channel>(r), (Channel{c.band, c.number, c.width}));
    } else {
      ASSERT_TRUE(std::holds_alternative<ChannelError>(r));
      const auto& e = std::get<ChannelError>(r);
      EXPECT_EQ(e.kind, c.kind);
      EXPECT_EQ(e.band, c.band);
      if (c.kind == K::InvalidNumber) EXPECT_EQ(e.number, c.number);
      else EXPECT_EQ(e.width, c.width);
    }
  }
  EXPECT_EQ(channel_error_debug(std::get<ChannelError>(validate_channel(Band::G5, 38, W::Mhz20))),
            "InvalidNumber(G5, 38)");
  EXPECT_EQ(channel_error_debug(std::get<ChannelError>(validate_channel(Band::G5, 36, W::Mhz320))),
            "InvalidWidth(G5, Mhz320)");
}

TEST(Channel, ClosestValidChannelPrefersLowerOnTiesAndFallsBackTo20) {
  struct Case {
    Band band;
    uint16_t wanted;
    W width;
    Channel expected;
  };
  const Case cases[] = {
      {Band::G5, 42, W::Mhz20, {Band::G5, 40, W::Mhz20}},
      {Band::G5, 146, W::Mhz80, {Band::G5, 144, W::Mhz80}},
      {Band::G5, 0, W::Mhz20, {Band::G5, 36, W::Mhz20}},
      {Band::G2_4, 6, W::Mhz80, {Band::G2_4, 6, W::Mhz20}},
      {Band::G6, 300, W::Mhz320, {Band::G6, 233, W::Mhz320}},
      {Band::G5, 82, W::Mhz40, {Band::G5, 64, W::Mhz40}},   // 64 is 18 away, 100 is 18 away: lower wins
      {Band::G5, 65535, W::Mhz160, {Band::G5, 177, W::Mhz160}},
      {Band::G6, 3, W::Mhz20, {Band::G6, 1, W::Mhz20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    EXPECT_EQ(closest_valid_channel(c.band, c.wanted, c.width), c.expected);
  }
}

TEST(Channel, SpansCoverBondedBlocks) {
  struct Case {
    Channel ch;
    float lo, hi;
  };
  const Case cases[] = {
      {{Band::G2_4, 6, W::Mhz20}, 2427, 2447},   {{Band::G2_4, 6, W::Mhz40}, 2427, 2467},
      {{Band::G2_4, 11, W::Mhz40}, 2432, 2472},  {{Band::G2_4, 14, W::Mhz40}, 2454, 2494},
      {{Band::G2_4, 6, W::Mhz80}, 2427, 2447},   {{Band::G2_4, 14, W::Mhz20}, 2474, 2494},
      {{Band::G5, 36, W::Mhz20}, 5170, 5190},    {{Band::G5, 100, W::Mhz80}, 5490, 5570},
      {{Band::G5, 112, W::Mhz80}, 5490, 5570},   {{Band::G5, 149, W::Mhz80}, 5735, 5815},
      {{Band::G5, 165, W::Mhz160}, 5735, 5895},  {{Band::G5, 144, W::Mhz160}, 5650, 5810},
      {{Band::G5, 36, W::Mhz320}, 5170, 5490},   {{Band::G6, 1, W::Mhz20}, 5945, 5965},
      {{Band::G6, 5, W::Mhz40}, 5945, 5985},     {{Band::G6, 37, W::Mhz320}, 5945, 6265},
      {{Band::G6, 233, W::Mhz20}, 7105, 7125},   {{Band::G5, 38, W::Mhz20}, 5170, 5190},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << band_debug_name(c.ch.band) << " " << c.ch.number << " "
                                    << width_debug_name(c.ch.width));
    SpanMhz s = channel_span_mhz(c.ch);
    EXPECT_EQ(s.lo, c.lo);
    EXPECT_EQ(s.hi, c.hi);
  }
  EXPECT_EQ(channel_centre_mhz({Band::G2_4, 6, W::Mhz20}), 2437.0f);
}

TEST(Channel, SpanOfANumberBelowTheBaseDoesNotCrash) {
  // Numbers from files are not checked; a 5 GHz number below 36 wraps in u16
  // and still yields a finite span.
  SpanMhz s = channel_span_mhz({Band::G5, 1, W::Mhz80});
  EXPECT_TRUE(std::isfinite(s.lo));
  EXPECT_EQ(s.hi - s.lo, 80.0f);
}

TEST(Channel, Labels) {
  EXPECT_STREQ(band_label(Band::G2_4), "2.4 GHz");
  EXPECT_STREQ(band_key(Band::G6), "6GHz");
  EXPECT_STREQ(width_key(W::Mhz320), "320");
}

}  // namespace
}  // namespace varnoke
