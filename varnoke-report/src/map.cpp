/*
 * Renders a floor map by layering value cells, gaps, walls and access points over a scaled plan.
 * The plan is prepared once as an opaque base and copied for each map, so several maps of a floor
 * can share it, provided they ask for the same size limits. One scale converts metres to map
 * pixels, and a separate one sizes markers and text to suit the map. Access point labels are laid
 * out together before they are drawn, and the same layout can be had without drawing. The legend
 * comes last because it changes the image's size.
 */
#include <varnoke/report/map.hpp>

#include <algorithm>
#include <cmath>

#include <varnoke/core/colormap.hpp>
#include <varnoke/core/invariant.hpp>
#include <varnoke/core/numeric.hpp>
#include <varnoke/core/parallel.hpp>
#include <varnoke/report/label_layout.hpp>

namespace varnoke {
namespace {

constexpr Rgba8 kBackground{245, 245, 242, 255};
constexpr Rgba8 kGapTint{200, 30, 30, 70};
constexpr Rgba8 kGapOutline{180, 20, 20, 230};
constexpr Rgba8 kGapDisc{180, 20, 20, 240};
constexpr Rgba8 kWhite{255, 255, 255, 255};
constexpr Rgba8 kMarkerActive{40, 110, 220, 255};
constexpr Rgba8 kMarkerInactive{130, 130, 130, 255};
constexpr Rgba8 kLabelBox{0, 0, 0, 175};
// Used for a wall whose material id is not in the project's list.
constexpr Rgba kMissingMaterial{90, 90, 90, 255};

struct MapGeometry {
  uint32_t width = 1;
  uint32_t height = 1;
  float scale = 1;
};

// A side never rounds down to zero, however thin the plan.
uint32_t rounded_side(float v) {
  return std::max<uint32_t>(1, saturating_cast<uint32_t>(round_half_away(v)));
}

// Fits the plan to the width and height limits. Where the height limit does not act, 4000 x 3000
// with a maximum width of 1400 gives scale 0.35 and 1400 x 1050.
MapGeometry map_geometry(const FloorPlan& plan, uint32_t max_width_px, uint32_t min_side_px) {
  const float w = static_cast<float>(std::max<uint32_t>(plan.width_px, 1));
  const float h = static_cast<float>(std::max<uint32_t>(plan.height_px, 1));
  // The height bound keeps a 1 x 4e9 record (which the project reader
  // accepts) from asking for gigabytes; every importable plan is within it.
  const float bound = std::min(static_cast<float>(max_width_px) / w, static_cast<float>(kMaxPlanSide) / h);
  // Plans are not enlarged, except below when the longer side would be under min_side_px. A 200 x
  // 100 plan with a minimum of 700 is scaled by 3.5 if the bound allows it.
  float scale = std::min(bound, 1.0f);
  if (std::max(w, h) * scale < static_cast<float>(min_side_px))
    scale = std::max(scale, std::min(bound, static_cast<float>(min_side_px) / std::max(w, h)));
  return {rounded_side(w * scale), rounded_side(h * scale), scale};
}

// Taps of a tent filter from n source samples onto m targets.
struct Taps {
  std::vector<uint32_t> first;   // per target
  std::vector<uint32_t> offset;  // per target into weights, plus one past the last
  std::vector<float> weights;
};

// When shrinking, the tent widens with the ratio so that each source sample contributes; when
// enlarging, it is one sample wide on both sides, which is linear interpolation. From 4 samples to
// 2, the first target takes samples 0 to 2 with weights 0.75, 0.75 and 0.25 before division by
// their sum. Both sizes must be at least 1.
Taps tent_taps(uint32_t n, uint32_t m) {
  Taps t;
  t.first.resize(m);
  t.offset.resize(uint64_t{m} + 1);
  const float ratio = static_cast<float>(n) / static_cast<float>(m);
  const float sigma = std::max(ratio, 1.0f);
  const int64_t last = int64_t{n} - 1;
  for (uint32_t o = 0; o < m; ++o) {
    const float c = (static_cast<float>(o) + 0.5f) * ratio;
    const int64_t lo = std::clamp<int64_t>(saturating_cast<int64_t>(std::floor(c - sigma)), 0, last);
    // At least one sample is taken per target, and the range stays within the source.
    const int64_t hi = std::clamp<int64_t>(saturating_cast<int64_t>(std::ceil(c + sigma)), lo + 1, n);
    t.first[o] = static_cast<uint32_t>(lo);
    t.offset[o] = static_cast<uint32_t>(t.weights.size());
    float sum = 0;
    const std::size_t begin = t.weights.size();
    for (int64_t i = lo; i < hi; ++i) {
      const float wgt = std::max(0.0f, 1.0f - std::fabs(static_cast<float>(i) - (c - 0.5f)) / sigma);
      t.weights.push_back(wgt);
      sum += wgt;
    }
    // Dividing by the sum keeps the brightness at the borders, where part of the tent falls
    // outside the source.
    if (sum > 0)
      for (std::size_t i = begin; i < t.weights.size(); ++i) t.weights[i] /= sum;
  }
  // The closing entry lets the last target find the end of its weights as the others do.
  t.offset[m] = static_cast<uint32_t>(t.weights.size());
  return t;
}

uint8_t to_byte(float v) {
  return static_cast<uint8_t>(clamp_f(round_half_away(v), 0.0f, 255.0f));
}

// Separable tent resize, vertical pass first, one output row at a time, then
// flattened over white.
Rgba8Image resize_plan(const Rgba8Image& src, uint32_t width, uint32_t height) {
  // The source must hold width x height x 4 bytes, as nothing is checked here; prepare_map_base
  // tests this first.
  Rgba8Image out{width, height, {}};
  out.pixels.resize(uint64_t{width} * height * 4);
  // Only the bytes of the image itself are copied; surplus data at the end is ignored.
  if (src.width == width && src.height == height) {
    std::copy_n(src.pixels.begin(), out.pixels.size(), out.pixels.begin());
  } else {
    const Taps rows = tent_taps(src.height, height);
    const Taps cols = tent_taps(src.width, width);
    // Rows are independent; each task keeps one row of vertical-pass sums.
    parallel_for(height, 16, [&](std::size_t begin, std::size_t end) {
      // As wide as the source, because the horizontal pass comes second. The sums stay in float,
      // so rounding happens only once, when the output byte is written.
      std::vector<float> column_mix(uint64_t{src.width} * 4);
      for (auto o = static_cast<uint32_t>(begin); o < end; ++o) {
        std::fill(column_mix.begin(), column_mix.end(), 0.0f);
        for (uint32_t t = rows.offset[o]; t < rows.offset[o + 1]; ++t) {
          const float w = rows.weights[t];
          // A target's samples are consecutive rows, counted from its first one.
          const uint8_t* line =
              src.pixels.data() + uint64_t{rows.first[o] + (t - rows.offset[o])} * src.width * 4;
          for (uint64_t i = 0; i < column_mix.size(); ++i) column_mix[i] += static_cast<float>(line[i]) * w;
        }
        uint8_t* dst = out.pixels.data() + uint64_t{o} * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
          float acc[4] = {0, 0, 0, 0};
          for (uint32_t t = cols.offset[x]; t < cols.offset[x + 1]; ++t) {
            const float w = cols.weights[t];
            const float* px = column_mix.data() + uint64_t{cols.first[x] + (t - cols.offset[x])} * 4;
            for (int c = 0; c < 4; ++c) acc[c] += px[c] * w;
          }
          for (int c = 0; c < 4; ++c) dst[4 * x + c] = to_byte(acc[c]);
        }
      }
    });
  }
  // Black at alpha 128 becomes 127. Afterwards each pixel is opaque, which the legend relies on
  // when it appends its strip without blending.
  for (uint64_t i = 0; i < out.pixels.size(); i += 4) {
    const float a = static_cast<float>(out.pixels[i + 3]) / 255.0f;
    for (int c = 0; c < 3; ++c)
      out.pixels[i + c] = to_byte(static_cast<float>(out.pixels[i + c]) * a + (1 - a) * 255);
    out.pixels[i + 3] = 255;
  }
  return out;
}

Rgba8Image filled(uint32_t width, uint32_t height, Rgba8 colour) {
  Rgba8Image img{width, height, std::vector<uint8_t>(uint64_t{width} * height * 4)};
  for (uint64_t i = 0; i < img.pixels.size(); i += 4) {
    img.pixels[i] = colour.r, img.pixels[i + 1] = colour.g, img.pixels[i + 2] = colour.b;
    img.pixels[i + 3] = colour.a;
  }
  return img;
}

// These metrics are drawn as whole cells, because a blend of two steps would show a value that
// neither cell has.
bool stepped(uint8_t metric) {
  return metric == 3 || metric == 4 || metric == 5;
}

// `s` is map pixels per metre. The nearest cell decides whether a pixel is painted; smooth metrics
// then blend its value with the neighbours.
void draw_cells(MapCanvas& canvas, const MapParams& p, float s) {
  const uint64_t cells = p.grid.cell_count();
  require(p.values.size() >= cells, "map values cover their grid");
  // Rounded down, so an opacity below 1/255 draws nothing.
  const uint8_t alpha8 =
      static_cast<uint8_t>(std::floor(clamp_f(clamp_f(p.opacity, 0.0f, 1.0f) * 255.0f, 0.0f, 255.0f)));
  if (alpha8 == 0 || cells == 0) return;
  const float cols_f = static_cast<float>(p.grid.cols), rows_f = static_cast<float>(p.grid.rows);
  const float cell = p.grid.cell_m;
  Rgba8Image& img = canvas.image;
  // Grid coordinates of the pixel centres, one per column and one per row.
  std::vector<float> gxs(img.width);
  // Whole numbers fall on cell centres. With 20 pixels per metre and 0.5 m cells from origin 0,
  // the centre of pixel 4 is at 0.225 m, which gives -0.05 and rounds to column 0.
  for (uint32_t x = 0; x < img.width; ++x)
    gxs[x] = ((static_cast<float>(x) + 0.5f) / s - p.grid.origin.x) / cell - 0.5f;
  const bool smooth = !stepped(p.metric);
  // Call only after `inside` has accepted the position: converting a negative or too large float
  // to an unsigned integer is undefined.
  auto value_at = [&](float col, float row) {
    return p.values[static_cast<uint64_t>(row) * p.grid.cols + static_cast<uint64_t>(col)];
  };
  auto inside = [&](float col, float row) { return col >= 0 && col < cols_f && row >= 0 && row < rows_f; };
  // Each row blends only its own pixels.
  parallel_for(img.height, 8, [&](std::size_t row_begin, std::size_t row_end) {
    for (auto y = static_cast<uint32_t>(row_begin); y < row_end; ++y) {
      const float gy = ((static_cast<float>(y) + 0.5f) / s - p.grid.origin.y) / cell - 0.5f;
      const float ny = round_half_away(gy);
      const float fy = std::floor(gy);
      const float ty = gy - fy;
      for (uint32_t x = 0; x < img.width; ++x) {
        const float gx = gxs[x];
        const float nx = round_half_away(gx);
        if (!inside(nx, ny)) continue;
        float value = value_at(nx, ny);
        if (smooth) {
          const float fx = std::floor(gx);
          // Blending needs four neighbours within the grid and none of them NaN. Otherwise the
          // nearest cell's value stays, so the edge of a blank area follows the cell borders and
          // no colour leaks into it.
          if (inside(fx, fy) && inside(fx + 1, fy + 1)) {
            const float p00 = value_at(fx, fy), p10 = value_at(fx + 1, fy);
            const float p01 = value_at(fx, fy + 1), p11 = value_at(fx + 1, fy + 1);
            if (!std::isnan(p00) && !std::isnan(p10) && !std::isnan(p01) && !std::isnan(p11)) {
              const float tx = gx - fx;
              const float top = p00 + (p10 - p00) * tx;
              const float bottom = p01 + (p11 - p01) * tx;
              value = top + (bottom - top) * ty;
            }
          }
        }
        // Blank cells leave the plan as it is.
        if (std::isnan(value)) continue;
        const Rgb c = color_for_metric(p.metric, value);
        blend_pixel(img, x, y, Rgba8{c.r, c.g, c.b, alpha8}, 1);
      }
    }
  });
}

// `s` converts metres to map pixels and `k` sizes the marks. Cells are tinted first, so that
// outlines and numbers lie on top.
void draw_gaps(MapCanvas& canvas, const MapGaps& gaps, float s, float k) {
  const GridSpec& g = gaps.grid;
  require(g.cols != 0, "gap grid has columns");
  const uint64_t cells = g.cell_count();
  require(gaps.cell_zones.size() >= cells, "gap zones cover their grid");
  const float cell = g.cell_m;
  for (uint64_t i = 0; i < cells; ++i) {
    // Label 0 means the cell belongs to no gap.
    if (gaps.cell_zones[i] == 0) continue;
    // Cells run row by row: with 10 columns, index 23 is column 3 of row 2.
    const auto col = static_cast<float>(i % g.cols), row = static_cast<float>(i / g.cols);
    fill_rect_px(canvas, (g.origin.x + (col + 0.5f) * cell - cell / 2) * s,
                 (g.origin.y + (row + 0.5f) * cell - cell / 2) * s, cell * s, cell * s, kGapTint);
  }
  for (const CoverageZone& z : gaps.zones) {
    const float x0 = z.bbox_min.x * s, y0 = z.bbox_min.y * s, x1 = z.bbox_max.x * s, y1 = z.bbox_max.y * s;
    const float w = 1.5f * k;
    draw_thick_line(canvas, x0, y0, x1, y0, w, kGapOutline);
    draw_thick_line(canvas, x1, y0, x1, y1, w, kGapOutline);
    draw_thick_line(canvas, x1, y1, x0, y1, w, kGapOutline);
    draw_thick_line(canvas, x0, y1, x0, y0, w, kGapOutline);
    const float cx = z.centroid.x * s, cy = z.centroid.y * s;
    // The radius must match the obstacles in lay_out_ap_labels, or access point labels could cover
    // the number.
    fill_disc(canvas, cx, cy, 11 * k, kGapDisc);
    const std::string number = std::to_string(z.number);
    // Measured at the size it is drawn with, so that half the width and height centre it on the
    // disc.
    const TextSize t = measure_text_px(canvas, number, 13 * k);
    draw_text_px(canvas, cx - t.width / 2, cy - t.height / 2, number, 13 * k, kWhite);
  }
}

void draw_walls(MapCanvas& canvas, const Project& project, float s) {
  // A wall is 0.12 m thick on the map, kept between 1.5 and 6 pixels: 20 pixels per metre give
  // 2.4, while 60 would give 7.2 and are cut to 6.
  const float width = clamp_f(0.12f * s, 1.5f, 6.0f);
  for (const Wall& wall : project.walls) {
    Rgba colour = kMissingMaterial;
    for (const Material& m : project.materials.materials) {
      if (m.id == wall.material) {
        colour = m.color;
        break;
      }
    }
    // Each channel is reduced to 55 %, so 200 becomes 110. The material's own alpha is not used.
    auto dark = [](uint8_t c) { return static_cast<uint8_t>(std::floor(static_cast<float>(c) * 0.55f)); };
    draw_thick_line(canvas, wall.segment.a.x * s, wall.segment.a.y * s, wall.segment.b.x * s,
                    wall.segment.b.y * s, width, Rgba8{dark(colour.r), dark(colour.g), dark(colour.b), 255});
  }
}

constexpr Rgba8 kLeader{0, 0, 0, 175};

// Lists the channels of the enabled radios in the band, such as "36/100". An empty result means
// there are none, and draw_access_points then greys the marker.
std::string channels_in(const AccessPoint& ap, uint8_t band) {
  std::string channels;
  for (const Radio& r : ap.radios) {
    if (!r.enabled || static_cast<uint8_t>(r.channel.band) != band) continue;
    if (!channels.empty()) channels += '/';
    channels += std::to_string(r.channel.number);
  }
  return channels;
}

// The access points' labels of one map, laid out against each other, the
// markers and the gap numbers.
struct ApLabels {
  float px = 0;  // text size
  std::vector<std::vector<std::string>> texts;
  std::vector<LabelRequest> requests;
  std::vector<PlacedLabel> placed;
};

// Texts, requests and placed labels share the index of project.aps. The map size must exclude any
// legend, so that labels stay on the map itself.
ApLabels lay_out_ap_labels(const MapCanvas& canvas, float map_width, float map_height, const Project& project,
                           const MapParams& p, float s, float k) {
  ApLabels out;
  out.px = 12 * k;
  for (const AccessPoint& ap : project.aps) {
    // A map that is not about one band shows names only.
    const std::string channels = p.band == kEveryBand ? std::string() : channels_in(ap, p.band);
    out.texts.push_back(access_point_label_forms(ap.name, channels));
  }
  // A label wider than a narrow map is drawn smaller, so that its box fits
  // the map's width; every label of the map keeps one size.
  float widest = 0;
  for (const auto& forms : out.texts)
    widest = std::max(widest, measure_text_px(canvas, forms.back(), out.px).width);
  // The 8 pixels are the box's padding of 6 and 2 to spare. A name 120 wide on a map 100 wide is
  // scaled by 92 / 120, so its box is about 98 wide.
  if (widest + 8 > map_width && widest > 0) out.px *= std::max(map_width - 8, 0.0f) / widest;
  for (std::size_t i = 0; i < project.aps.size(); ++i) {
    LabelRequest r;
    r.anchor = {project.aps[i].position.x * s, project.aps[i].position.y * s};
    // The radius of the white disc that draw_access_points paints, so labels avoid the whole
    // marker.
    r.marker_radius = 8 * k;
    r.gap = 11 * k - 2;
    for (const std::string& text : out.texts[i]) {
      const TextSize t = measure_text_px(canvas, text, out.px);
      // Room for the text inset of 3 pixels at the sides and 2 at top and bottom used when
      // drawing.
      r.forms.push_back({t.width + 6, t.height + 4});
    }
    out.requests.push_back(std::move(r));
  }
  std::vector<LabelBox> obstacles;
  if (p.gaps)
    for (const CoverageZone& z : p.gaps->zones) {
      const float r = 11 * k;
      // The square around the number disc of a gap.
      obstacles.push_back({z.centroid.x * s - r, z.centroid.y * s - r, 2 * r, 2 * r});
    }
  out.placed = place_labels(out.requests, {0, 0, map_width, map_height}, obstacles, std::max(2.0f, 3 * k));
  return out;
}

// Markers come first, then the joining lines and then the labels, so that no line or marker
// crosses a text.
void draw_access_points(MapCanvas& canvas, const Project& project, const MapParams& p, float s, float k) {
  const ApLabels labels = lay_out_ap_labels(canvas, static_cast<float>(canvas.image.width),
                                            static_cast<float>(canvas.image.height), project, p, s, k);
  for (const AccessPoint& ap : project.aps) {
    // Without a single band each marker counts as active.
    const bool active = p.band == kEveryBand || !channels_in(ap, p.band).empty();
    const float x = ap.position.x * s, y = ap.position.y * s;
    fill_disc(canvas, x, y, 8 * k, kWhite);
    fill_disc(canvas, x, y, 6 * k, active ? kMarkerActive : kMarkerInactive);
  }
  for (const PlacedLabel& l : labels.placed)
    if (l.leader)
      draw_thick_line(canvas, l.leader_from.x, l.leader_from.y, l.leader_to.x, l.leader_to.y,
                      std::max(1.0f, k), kLeader);
  for (std::size_t i = 0; i < labels.placed.size(); ++i) {
    const PlacedLabel& l = labels.placed[i];
    fill_rect_px(canvas, l.box.x, l.box.y, l.box.width, l.box.height, kLabelBox);
    // The form chosen by the layout selects the text, so box and text belong together.
    draw_text_px(canvas, l.box.x + 3, l.box.y + 2, labels.texts[i][l.form], labels.px, kWhite);
  }
}

struct MarkScale {
  MapGeometry g;
  // Map pixels per metre: the map's scale times the plan's pixels per metre, so 0.35 x 50 gives
  // 17.5.
  float s = 1;
  float k = 1;      // the legend's
  float marks = 1;  // markers', labels' and gap numbers'
};

MarkScale mark_scale(const Project& project, const MapParams& params) {
  MarkScale m;
  m.g = map_geometry(project.plan, params.max_width_px, params.min_side_px);
  m.s = m.g.scale * pixels_per_metre(project.plan);
  // A map 1200 wide counts as 1, within 0.6 to 2. At 1400 wide and a label_scale of 2.4 this gives
  // 2.8.
  m.k = fmax_num(params.label_scale, 0.1f) * clamp_f(static_cast<float>(m.g.width) / 1200.0f, 0.6f, 2.0f);
  // Marks on the map keep to its shorter side: a marker with its label takes
  // about 31 k of height, at most half of a thin map's. The legend below has
  // its own room and keeps k. A caller that knows the size the map is shown
  // at gives the label's size itself, kept to what a label box on a thin
  // map's height can take.
  const auto shorter = static_cast<float>(std::min(m.g.width, m.g.height));
  // Label text is 12 units high, hence the division. A label_px of 30 on a map whose shorter side
  // is 600 gives 2.5; without label_px, a k of 2.8 on a side of 120 is cut to 2.
  m.marks =
      params.label_px > 0 ? std::min(params.label_px / 12, shorter / 24) : std::min(m.k, shorter / 60.0f);
  return m;
}

}  // namespace

MapBase prepare_map_base(const Project& project, const Rgba8Image* plan_image, uint32_t max_width_px,
                         uint32_t min_side_px) {
  const MapGeometry g = map_geometry(project.plan, max_width_px, min_side_px);
  MapBase base;
  // Kept so that render_floor_map can check that a base was made for the limits it is given.
  base.max_width_px = max_width_px;
  base.min_side_px = min_side_px;
  if (plan_image && plan_image->width > 0 && plan_image->height > 0) {
    const uint64_t needed = uint64_t{plan_image->width} * plan_image->height;
    // Short data is drawn as an opaque white plan; white stays white through
    // the resize, so its own size is never allocated.
    if (plan_image->pixels.size() / 4 < needed)
      base.image = filled(g.width, g.height, kWhite);
    else
      base.image = resize_plan(*plan_image, g.width, g.height);
  } else {
    // Without a usable plan the marks are drawn on a plain background of the same size.
    base.image = filled(g.width, g.height, kBackground);
  }
  return base;
}

// Prepares a base for a single map. To draw several maps of a floor, prepare it once and use the
// other overload, which saves the repeated resize.
Rgba8Image render_floor_map(const Project& project, const Rgba8Image* plan_image, const MapParams& params) {
  return render_floor_map(
      project, prepare_map_base(project, plan_image, params.max_width_px, params.min_side_px), params);
}

Rgba8Image render_floor_map(const Project& project, const MapBase& base, const MapParams& params) {
  // A base made for other limits could differ in size, and everything drawn from the scale would
  // be misplaced.
  require(base.max_width_px == params.max_width_px && base.min_side_px == params.min_side_px,
          "map base prepared for this map width");
  const MarkScale m = mark_scale(project, params);
  require(base.image.width == m.g.width && base.image.height == m.g.height, "map base of this floor");
  const float s = m.s, k = m.k, marks = m.marks;
  // Draws on a copy, so parallel calls can share one base.
  MapCanvas canvas = new_map_canvas(base.image);
  const bool coloured = params.metric != kNoMapMetric;
  if (coloured) draw_cells(canvas, params, s);
  // The order matters: gaps tint the coloured cells, walls stay visible over both, and access
  // points lie on top.
  if (params.gaps) draw_gaps(canvas, *params.gaps, s, marks);
  if (params.show_walls) draw_walls(canvas, project, s);
  if (params.show_aps) draw_access_points(canvas, project, params, s, marks);
  // Only after the other layers, as they take the canvas size for the map's. Without a metric
  // there is no scale to show, and the title is ignored.
  if (coloured && params.legend_title)
    return draw_map_legend(std::move(canvas.image), *params.legend_title, params.legend_labels, params.metric,
                           k);
  return std::move(canvas.image);
}

// Gives the label places render_floor_map would use for the same parameters, as both take their
// scale and layout from the same functions.
MapLabelLayout map_access_point_labels(const Project& project, const MapParams& params) {
  const MarkScale m = mark_scale(project, params);
  // A single pixel is enough, since the canvas only measures text.
  const MapCanvas canvas = new_map_canvas(Rgba8Image{1, 1, {0, 0, 0, 0}});
  ApLabels labels = lay_out_ap_labels(canvas, static_cast<float>(m.g.width), static_cast<float>(m.g.height),
                                      project, params, m.s, m.marks);
  MapLabelLayout out;
  out.map_width = m.g.width;
  out.map_height = m.g.height;
  // Taken from the layout because long names may have made the text smaller than 12 times the mark
  // scale.
  out.text_px = labels.px;
  out.marker_radius = 8 * m.marks;
  for (const LabelRequest& r : labels.requests) out.anchors.push_back(r.anchor);
  out.labels = std::move(labels.placed);
  return out;
}

}  // namespace varnoke
