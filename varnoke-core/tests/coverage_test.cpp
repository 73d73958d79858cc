#include <varnoke/core/coverage.hpp>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include <varnoke/core/predict.hpp>

namespace varnoke {
namespace {

AccessPoint make_ap(uint32_t id, float x, float y) {
  AccessPoint ap;
  ap.id = id;
  ap.position = {x, y};
  ap.height_m = 3.0f;
  ap.radios = {Radio{Channel{Band::G2_4, 6, ChannelWidth::Mhz20}, 17, 3, true},
               Radio{Channel{Band::G5, 36, ChannelWidth::Mhz40}, 20, 4, true}};
  return ap;
}

class CoverageCacheTest : public testing::Test {
 protected:
  GridSpec grid_ = GridSpec::for_plan(8, 6, 0.5f);
  WallIndex walls_ = WallIndex::build({Wall{{{4, 0}, {4, 6}}, 4, std::nullopt}}, default_materials());
  PropagationSettings settings_;
  std::vector<AccessPoint> aps_ = {make_ap(3, 1, 1), make_ap(8, 6, 4)};

  uint64_t refresh(CoverageCache& cache) { return update_coverage_cache(cache, aps_, walls_, settings_); }
};

TEST_F(CoverageCacheTest, RefreshRecomputesOnlyWhatChanged) {
  struct Case {
    const char* what;
    std::function<void(std::vector<AccessPoint>&)> edit;
    uint64_t computed;
  };
  const Case cases[] = {
      {"nothing changed", [](auto&) {}, 0},
      {"power traded for gain",
       [](auto& a) { a[0].radios[1].tx_power += 1, a[0].radios[1].antenna_gain -= 1; }, 0},
      {"renamed, new model text", [](auto& a) { a[0].name.assign(1, 'x'), a[0].model.assign(1, 'y'); }, 0},
      {"pattern of a ceiling mount",
       [](auto& a) {
         a[0].pattern = {40, 25};
       },
       0},
      {"orientation of a ceiling mount", [](auto& a) { a[0].orientation_deg = 90; }, 2},
      {"moved", [](auto& a) { a[1].position.x += 0.5f; }, 2},
      {"one radio's channel", [](auto& a) { a[1].radios[0].channel.number = 11; }, 1},
      {"one radio's power", [](auto& a) { a[1].radios[1].tx_power -= 3; }, 1},
      {"a radio disabled", [](auto& a) { a[1].radios[1].enabled = false; }, 0},
      {"and enabled again", [](auto& a) { a[1].radios[1].enabled = true; }, 1},
      {"an isotropic wall mount becomes a ceiling mount",
       [](auto& a) { a[0].mount = Mount::Wall, a[0].pattern = {}; }, 0},
      {"a new access point", [](auto& a) { a.push_back(make_ap(5, 2, 5)); }, 2},
      {"an access point removed", [](auto& a) { a.erase(a.begin()); }, 0},
  };
  CoverageCache cache(grid_);
  EXPECT_EQ(refresh(cache), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.edit(aps_);
    EXPECT_EQ(refresh(cache), c.computed);
    // Invariant after every refresh: one raster per enabled radio, each with
    // the fingerprint and values of its radio now.
    std::size_t enabled = 0;
    for (const AccessPoint& ap : aps_) {
      for (std::size_t i = 0; i < ap.radios.size(); ++i) {
        if (!ap.radios[i].enabled) continue;
        ++enabled;
        const RadioRaster& r = cache.rasters.at(CoverageKey{ap.id, 0, i});
        EXPECT_EQ(*r.fingerprint, raster_fingerprint(ap, ap.radios[i]));
        EXPECT_EQ(r.values, compute_radio_raster(grid_, ap, i, walls_, settings_));
        EXPECT_EQ(r.channel, ap.radios[i].channel);
      }
    }
    EXPECT_EQ(cache.rasters.size(), enabled);
  }
}

TEST_F(CoverageCacheTest, RadioRemovedFromTheMiddleShiftsTheOnesBehind) {
  aps_[0].radios.insert(aps_[0].radios.begin() + 1,
                        Radio{Channel{Band::G6, 5, ChannelWidth::Mhz80}, 20, 5, true});
  CoverageCache cache(grid_);
  EXPECT_EQ(refresh(cache), 5u);
  aps_[0].radios.erase(aps_[0].radios.begin() + 1);
  // Radio 2 moves to index 1, whose fingerprint it does not match.
  EXPECT_EQ(refresh(cache), 1u);
  EXPECT_EQ(cache.rasters.size(), 4u);
  EXPECT_EQ(cache.rasters.at(CoverageKey{3, 0, 1}).channel.band, Band::G5);
}

TEST_F(CoverageCacheTest, NanPositionAndMeasuredRastersAreAlwaysRecomputed) {
  CoverageCache cache(grid_);
  refresh(cache);
  RadioRaster measured;
  measured.ap_id = 8;
  measured.values.assign(grid_.cell_count(), -150.0f);
  cache.rasters[CoverageKey{8, 0, 0}] = measured;
  EXPECT_EQ(refresh(cache), 1u);
  EXPECT_TRUE(cache.rasters.at(CoverageKey{8, 0, 0}).fingerprint.has_value());

  aps_[0].position.y = std::nanf("");
  EXPECT_EQ(refresh(cache), 2u);
  EXPECT_EQ(refresh(cache), 2u);
}

TEST_F(CoverageCacheTest, SortedByIdThenRadioAndDuplicateIdsKeptApart) {
  aps_ = {make_ap(7, 1, 1), make_ap(2, 2, 2), make_ap(5, 3, 3), make_ap(2, 7, 5)};
  CoverageCache cache(grid_);
  EXPECT_EQ(refresh(cache), 8u);
  const std::vector<const RadioRaster*> sorted = sorted_rasters(cache);
  struct Expected {
    uint32_t id, ordinal;
    uint64_t radio;
    float x;
  };
  const Expected expected[] = {{2, 0, 0, 2}, {2, 0, 1, 2}, {2, 1, 0, 7}, {2, 1, 1, 7},
                               {5, 0, 0, 3}, {5, 0, 1, 3}, {7, 0, 0, 1}, {7, 0, 1, 1}};
  ASSERT_EQ(sorted.size(), std::size(expected));
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(sorted[i]->ap_id, expected[i].id);
    EXPECT_EQ(sorted[i]->ap_ordinal, expected[i].ordinal);
    EXPECT_EQ(sorted[i]->radio_index, expected[i].radio);
    EXPECT_EQ(sorted[i]->fingerprint->position.x, expected[i].x);
  }
  // Editing the second access point of id 2 leaves the first one's rasters.
  aps_[3].position.x = 6;
  EXPECT_EQ(refresh(cache), 2u);
  EXPECT_EQ(cache.rasters.at(CoverageKey{2, 0, 0}).fingerprint->position.x, 2.0f);

  cache.clear();
  EXPECT_TRUE(cache.rasters.empty());
  EXPECT_EQ(cache.grid, grid_);
}

}  // namespace
}  // namespace varnoke
