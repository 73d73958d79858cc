/*
 * Checks where access point labels go on a map. The lower-level tests hand place_labels a 200 x 60
 * strip and boxes already taken, and follow its fallbacks from another side to a shorter text, a
 * leader line and finally a crowded label. The broad test builds whole projects, derives the
 * drawing parameters the report and the image export use, and examines the finished layout without
 * rendering pixels.
 */
#include <varnoke/report/label_layout.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <varnoke/report/band_report.hpp>
#include <varnoke/report/map.hpp>
#include <varnoke/report/pdf_blocks.hpp>

namespace varnoke {
namespace {

Radio g5_radio(Band band, uint16_t number) {
  Radio r;
  r.channel = Channel{band, number, ChannelWidth::Mhz20};
  r.enabled = true;
  return r;
}

// A plan w x h metres at 20 px per metre (no calibration).
Project labels_plan(float w_m, float h_m) {
  Project p;
  p.plan.width_px = static_cast<uint32_t>(w_m * 20);
  p.plan.height_px = static_cast<uint32_t>(h_m * 20);
  return p;
}

void add_labelled_ap(Project& p, float x, float y) {
  AccessPoint ap;
  // Names start at AP-9 and go on to AP-10, and the channels mix two and three digits, so label
  // widths differ within one plan. Both follow from the number of access points already added, so
  // this must run before the push_back.
  ap.name = "AP-" + std::to_string(p.aps.size() + 9);
  ap.position = {x, y};
  const uint16_t channels[] = {36, 100, 44, 149, 52};
  ap.radios = {g5_radio(Band::G5, channels[p.aps.size() % 5]), g5_radio(Band::G2_4, 6)};
  p.aps.push_back(ap);
}

// At the corners and 0.5 m in from them, as a user places them.
void aps_at_corners(Project& p, float w, float h, float in) {
  for (const Vec2 c : {Vec2{in, in}, Vec2{in, h - in}, Vec2{w - in, in}, Vec2{w - in, h - in}})
    add_labelled_ap(p, c.x, c.y);
}

void aps_clustered(Project& p, float w, float h) {
  const Vec2 c{w / 2, h / 2};
  for (int i = 0; i < 5; ++i) {
    // 1.2566 rad is a fifth of a turn. On a circle of 1.2 m radius, neighbours end up about 1.41 m
    // apart, some 28 px of the plan, which is tight for their labels.
    const float a = static_cast<float>(i) * 1.2566f;
    add_labelled_ap(p, c.x + 1.2f * std::cos(a), c.y + 1.2f * std::sin(a));
  }
}

struct LabelUse {
  const char* name;
  MapParams params;
};

std::vector<LabelUse> label_uses(const Project& p) {
  std::vector<LabelUse> out;
  // A report band map, sized as the report sizes it.
  MapParams band;
  band.max_width_px = 1400;
  band.min_side_px = kReportMapMinSidePx;
  band.label_scale = 2.4f;
  band.band = static_cast<uint8_t>(Band::G5);
  band.metric = 0;
  // Takes the same width and minimum side as the band parameters above; otherwise label_px would
  // be worked out for a map of another size than the one laid out.
  const MapBase base = prepare_map_base(p, nullptr, 1400, kReportMapMinSidePx);
  band.label_px = report_band_map_label_px(base, pdf::FigureLegend{"Señal (dBm) · 5 GHz", 0, {}});
  out.push_back({"report band map", band});
  // Starts as a copy of the band map, so the metric, the band and the fixed label size have to be
  // reset.
  MapParams placement = band;
  placement.metric = kNoMapMetric;
  placement.band = kEveryBand;
  placement.label_px = 0;
  placement.label_scale = 2.8f;
  out.push_back({"report placement", placement});
  MapParams image;
  image.max_width_px = 4096;
  image.label_scale = 1;
  image.band = static_cast<uint8_t>(Band::G5);
  out.push_back({"image export", image});
  return out;
}

TEST(MapLabels, NeverCoverEachOtherAndStayInsideTheMap) {
  struct Plan {
    const char* name;
    float w, h;
  };
  const Plan plans[] = {
      {"corridor", 200, 10}, {"tall wing", 10, 75}, {"small room", 9, 6}, {"office", 40, 25}};
  struct Layout {
    const char* name;
    // A plain function pointer, which the lambdas below can convert to because they capture
    // nothing.
    void (*place)(Project&, float, float);
  };
  const Layout layouts[] = {
      {"corners", [](Project& p, float w, float h) { aps_at_corners(p, w, h, 0.5f); }},
      {"on the corners", [](Project& p, float w, float h) { aps_at_corners(p, w, h, 0); }},
      {"clustered", aps_clustered},
      {"corners and a cluster",
       [](Project& p, float w, float h) {
         aps_at_corners(p, w, h, 0.5f);
         aps_clustered(p, w, h);
       }},
  };
  // Four plans, four layouts and three uses make 48 combinations; the trace names the one that
  // fails.
  for (const Plan& plan : plans)
    for (const Layout& layout : layouts) {
      Project p = labels_plan(plan.w, plan.h);
      layout.place(p, plan.w, plan.h);
      for (const LabelUse& use : label_uses(p)) {
        SCOPED_TRACE(std::string(plan.name) + ", " + layout.name + ", " + use.name);
        const MapLabelLayout l = map_access_point_labels(p, use.params);
        ASSERT_EQ(l.labels.size(), p.aps.size());
        const auto w = static_cast<float>(l.map_width), h = static_cast<float>(l.map_height);
        for (std::size_t i = 0; i < l.labels.size(); ++i) {
          const LabelBox& b = l.labels[i].box;
          EXPECT_FALSE(l.labels[i].crowded) << i;
          EXPECT_GE(b.x, 0) << i;
          EXPECT_GE(b.y, 0) << i;
          EXPECT_LE(b.x + b.width, w) << i;
          EXPECT_LE(b.y + b.height, h) << i;
          // Runs over ordered pairs, not just j > i, because label i on marker j and label j on
          // marker i are separate checks.
          for (std::size_t j = 0; j < l.labels.size(); ++j) {
            if (j == i) continue;
            EXPECT_FALSE(boxes_overlap(b, l.labels[j].box)) << i << " on " << j;
            // No label lies on another access point's marker.
            const Vec2 c = l.anchors[j];
            // Clamping the marker's centre to the box gives the box's nearest point. For a marker
            // at (5, 5) and a box spanning x 0 to 60 and y 11 to 31 that is (5, 11), 6 px away and
            // clear of a radius of 4.
            const float nx = std::clamp(c.x, b.x, b.x + b.width), ny = std::clamp(c.y, b.y, b.y + b.height);
            EXPECT_GE(std::hypot(c.x - nx, c.y - ny), l.marker_radius - 0.01f) << i << " on marker " << j;
          }
        }
      }
    }
}

TEST(PlaceLabels, AnotherSideThenAShorterFormThenALeaderLine) {
  const LabelBox area{0, 0, 200, 60};
  auto request = [](Vec2 at, std::vector<Vec2> forms) {
    LabelRequest r;
    r.anchor = at;
    r.marker_radius = 4;
    r.gap = 6;
    r.forms = std::move(forms);
    return r;
  };
  // Two markers at the left end of a strip, one at its top, one at its
  // bottom: the second label leaves the first's side.
  {
    // Centred below its marker, the first box would start at x = 5 - 30 = -25, so it slides to 0;
    // its top is 5 + 6 = 11, the gap counting from the marker's centre. Below the second marker
    // the strip ends, and above it a box would span y 29 to 49 and hit the first, which ends at
    // 31.
    const std::vector<LabelRequest> rs = {request({5, 5}, {{60, 20}}), request({5, 55}, {{60, 20}})};
    const auto placed = place_labels(rs, area, {}, 1);
    EXPECT_EQ(placed[0].box, (LabelBox{0, 11, 60, 20}));  // below, slid in from the edge
    EXPECT_FALSE(boxes_overlap(placed[0].box, placed[1].box));
    EXPECT_FALSE(placed[1].leader);
  }
  // No room beside the marker for the long form: the short one.
  {
    // The long form needs y 36 to 86 below the marker, past the strip's 60, while the short one
    // ends at 50.
    const std::vector<LabelRequest> rs = {request({100, 30}, {{190, 50}, {40, 14}})};
    const auto placed = place_labels(rs, area, {}, 1);
    EXPECT_EQ(placed[0].form, 1u);
    EXPECT_FALSE(placed[0].leader);
  }
  // Every place beside the marker taken: farther away, with a leader line
  // from the marker's rim to the box.
  {
    // Blocks x 60 to 140 over the full height, with the marker in the middle. That leaves 60 px
    // free at either end, enough for a 30 px label.
    const std::vector<LabelBox> taken = {{60, 0, 80, 60}};
    const std::vector<LabelRequest> rs = {request({100, 30}, {{30, 14}})};
    const auto placed = place_labels(rs, area, taken, 1);
    ASSERT_TRUE(placed[0].leader);
    EXPECT_FALSE(placed[0].crowded);
    EXPECT_FALSE(boxes_overlap(placed[0].box, taken[0]));
    EXPECT_NEAR(std::hypot(placed[0].leader_from.x - 100, placed[0].leader_from.y - 30), 4, 1e-3);
  }
  // No room anywhere: crowded, but inside the area.
  {
    const std::vector<LabelBox> taken = {{0, 0, 200, 60}};
    const std::vector<LabelRequest> rs = {request({100, 30}, {{30, 14}})};
    const auto placed = place_labels(rs, area, taken, 1);
    EXPECT_TRUE(placed[0].crowded);
    // The fallback is the usual place below the marker: x = 100 - 30 / 2 = 85, y = 30 + 6 = 36.
    EXPECT_EQ(placed[0].box, (LabelBox{85, 36, 30, 14}));
  }
}

// The order matters because place_labels reports its choice as an index into the forms. Without
// channels the name is the single form, with no dangling separator; \xC2\xB7 is the middle dot in
// UTF-8.
TEST(AccessPointLabelForms, LongestFirst) {
  EXPECT_EQ(access_point_label_forms("AP-1", "36/100"),
            (std::vector<std::string>{"AP-1 \xC2\xB7 ch 36/100", "AP-1 \xC2\xB7 36/100", "AP-1"}));
  EXPECT_EQ(access_point_label_forms("AP-1", ""), (std::vector<std::string>{"AP-1"}));
}

}  // namespace
}  // namespace varnoke
