#include <varnoke/core/predict.hpp>

#include <algorithm>
#include <cmath>
#include <variant>

#include <varnoke/core/invariant.hpp>
#include <varnoke/core/numeric.hpp>
#include <varnoke/core/parallel.hpp>

#include "wall_math.hpp"

namespace varnoke {

namespace {

// The max and min of the model ignore a NaN argument (fmax_num, fmin_num), so
// a NaN orientation or beamwidth caps the penalty instead of poisoning the value.

// Everything of one radio's prediction that does not depend on the receiving
// point, worked out once with the same operations the per-point formula uses.
struct RadioModel {
  float ax = 0, ay = 0;
  float dz = 0;    // access point height above the receiver
  float base = 0;  // tx_power + antenna_gain + receiver_gain
  float fspl_f = 0;
  bool free_space = true;
  float r0 = 1, ref_loss = 0, ten_n = 0;
  bool directional = false;
  float bw1 = 360, fb = 0, cos_o = 1, sin_o = 0;
  Band band = Band::G2_4;
};

// hypot in f32 through an exact double sum of squares: as accurate as the
// library's and inlined, since it runs twice per cell.
inline float hypot_f(float x, float y) {
  const double dx = x, dy = y;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

float fspl(float r, float fspl_f) {
  return 20.0f * std::log10(r) + fspl_f - 27.55f;
}

RadioModel make_model(const AccessPoint& ap, const Radio& radio, const PropagationSettings& settings) {
  RadioModel m;
  m.ax = ap.position.x;
  m.ay = ap.position.y;
  m.dz = ap.height_m - settings.receiver_height_m;
  m.base = radio.tx_power + radio.antenna_gain + settings.receiver_gain;
  m.band = radio.channel.band;
  m.fspl_f = 20.0f * std::log10(channel_centre_mhz(radio.channel));
  if (const auto* ld = std::get_if<LogDistance>(&settings.model)) {
    m.free_space = false;
    // A stored reference distance that is not positive would make every
    // prediction -inf or NaN; it counts as the usual 1 m.
    m.r0 = ld->ref_distance_m > 0.0f ? ld->ref_distance_m : 1.0f;
    m.ref_loss = fspl(std::max(m.r0, 0.1f), m.fspl_f);
    m.ten_n = 10.0f * ld->exponent[m.band];
  }
  float bw = 360.0f, fb = 0.0f;
  if (ap.mount == Mount::Wall) {
    bw = ap.pattern.beamwidth_deg;
    fb = ap.pattern.front_to_back_db;
  }
  m.directional = !(bw >= 360.0f || fb <= 0.0f);
  m.bw1 = fmax_num(bw, 1.0f);
  m.fb = fb;
  const float o = ap.orientation_deg * 0.017453292f;
  m.cos_o = std::cos(o);
  m.sin_o = std::sin(o);
  return m;
}

// What a receiving point gives every radio of one access point alike: the
// horizontal distance, the floored 3D distance and its logarithms.
struct PointTerms {
  float h = 0, dp = 0, log_dp = 0, log_ratio = 0;
};

PointTerms point_terms(const RadioModel& m, float x, float y) {
  PointTerms t;
  t.h = hypot_f(m.ax - x, m.ay - y);
  t.dp = fmax_num(hypot_f(t.h, m.dz), 0.1f);
  t.log_dp = std::log10(t.dp);
  if (!m.free_space && !(m.r0 >= t.dp)) t.log_ratio = std::log10(t.dp / m.r0);
  return t;
}

// Received power at (x, y) for a known wall loss.
float power_at(const RadioModel& m, const PointTerms& t, float x, float y, float wall_loss) {
  float loss;
  if (m.free_space || m.r0 >= t.dp) {
    loss = 20.0f * t.log_dp + m.fspl_f - 27.55f;
  } else {
    loss = m.ref_loss + m.ten_n * t.log_ratio;
  }
  float penalty = 0.0f;
  if (m.directional && !(t.h < 1e-4f)) {
    const float dx = x - m.ax, dy = y - m.ay;
    const float k = std::clamp((dx * m.cos_o + dy * m.sin_o) / t.h, -1.0f, 1.0f);
    const float theta = fmin_num(std::fabs(std::acos(k) * 57.29578f), 180.0f);
    const float q = theta / m.bw1;
    penalty = fmin_num(12.0f * (q * q), m.fb);
  }
  return m.base - loss - wall_loss - penalty;
}

// Per-wall terms of the crossing test that depend only on the common start
// point of every query of one raster, plus the wall's loss in the radio's band.
struct WallTerm {
  float qx, qy, tnum;
  float s0x, s0y, sx, sy, slen1;
};

// Convex hull of the access point and a tile's cell centres, as five points;
// a wall that stays farther than `margin` from it cannot be crossed by a ray
// to any cell of the tile.
struct Wedge {
  double px[5], py[5];
  double margin;

  bool may_touch(double ax, double ay, double bx, double by) const {
    auto separated = [&](double nx, double ny) {
      double pmin = nx * px[0] + ny * py[0], pmax = pmin;
      for (int i = 1; i < 5; ++i) {
        const double v = nx * px[i] + ny * py[i];
        pmin = std::min(pmin, v);
        pmax = std::max(pmax, v);
      }
      const double sa = nx * ax + ny * ay, sb = nx * bx + ny * by;
      const double m = margin * std::sqrt(nx * nx + ny * ny);
      return std::min(sa, sb) > pmax + m || std::max(sa, sb) < pmin - m;
    };
    if (separated(1, 0) || separated(0, 1)) return false;
    if (separated(-(by - ay), bx - ax)) return false;
    for (int i = 1; i < 5; ++i) {
      if (separated(-(py[i] - py[0]), px[i] - px[0])) return false;
    }
    return true;
  }

  // x-range of the hull within y in [y0, y1]; false when it has none there.
  bool x_range(double y0, double y1, double& lo, double& hi) const {
    lo = INFINITY;
    hi = -INFINITY;
    for (int i = 0; i < 5; ++i) {
      if (py[i] >= y0 && py[i] <= y1) {
        lo = std::min(lo, px[i]);
        hi = std::max(hi, px[i]);
      }
    }
    // Every edge of the hull is among the point pairs, and every pair lies in it.
    for (int i = 0; i < 5; ++i) {
      for (int j = i + 1; j < 5; ++j) {
        if (py[i] == py[j]) continue;
        for (double y : {y0, y1}) {
          if ((py[i] - y) * (py[j] - y) > 0) continue;
          const double x = px[i] + (y - py[i]) * (px[j] - px[i]) / (py[j] - py[i]);
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
      }
    }
    return lo <= hi;
  }
};

// Tile side in cells. A wider tile spreads the cost of finding its candidate
// walls over more cells but gives each cell more candidates to test; the
// balance lies at about 2 m over the square root of the wall density (walls
// per square metre), within 1.6 to 4.8 m.
uint64_t tile_side(float cell_m, const WallIndex& walls) {
  double metres = 1.6;
  if (walls.cell_count() > 0) {
    const double side = walls.cell_size();
    const double density = double(walls.wall_count()) / (double(walls.cell_count()) * side * side);
    if (density > 0) metres = std::clamp(2.0 / std::sqrt(density), 1.6, 4.8);
  }
  const double t = std::round(metres / cell_m);
  if (!(t >= 4.0)) return 4;
  return t > 32.0 ? 32 : static_cast<uint64_t>(t);
}

}  // namespace

float received_power_at(const AccessPoint& ap, const Radio& radio, float x, float y, const WallIndex& walls,
                        const PropagationSettings& settings, WallStamps& stamps) {
  const RadioModel m = make_model(ap, radio, settings);
  const float w = walls.loss_along(ap.position, {x, y}, radio.channel.band, stamps);
  return power_at(m, point_terms(m, x, y), x, y, w);
}

std::vector<std::vector<float>> compute_radio_rasters(const GridSpec& grid, const AccessPoint& ap,
                                                      std::span<const uint64_t> radio_indices,
                                                      const WallIndex& walls,
                                                      const PropagationSettings& settings) {
  std::vector<std::vector<float>> outs(radio_indices.size());
  compute_radio_rasters(grid, ap, radio_indices, walls, settings, outs);
  return outs;
}

void compute_radio_rasters(const GridSpec& grid, const AccessPoint& ap,
                           std::span<const uint64_t> radio_indices, const WallIndex& walls,
                           const PropagationSettings& settings, std::span<std::vector<float>> outs) {
  for (uint64_t i : radio_indices)
    require(i < ap.radios.size(), "radio index past the access point's radios");
  require(outs.size() == radio_indices.size(), "one output raster per radio");
  const uint64_t n = grid.cell_count();
  const std::size_t jobs = radio_indices.size();
  // Every cell is written below: resizing keeps what is there.
  for (auto& o : outs) o.resize(n);
  if (n == 0 || jobs == 0) return;

  std::vector<RadioModel> models;
  std::vector<std::size_t> job_band;  // position of the job's band in `bands`
  std::vector<Band> bands;
  for (uint64_t i : radio_indices) {
    const Radio& radio = ap.radios[i];
    models.push_back(make_model(ap, radio, settings));
    auto it = std::find(bands.begin(), bands.end(), radio.channel.band);
    if (it == bands.end()) it = bands.insert(bands.end(), radio.channel.band);
    job_band.push_back(static_cast<std::size_t>(it - bands.begin()));
  }
  const std::size_t nb = bands.size();
  const Vec2 p = ap.position;

  // Rays of one access point all start at its position, so the start-point
  // terms of every wall are shared by all cells and all its radios.
  const auto& recs = walls.records();
  std::vector<WallTerm> terms(recs.size());
  for (std::size_t i = 0; i < recs.size(); ++i) {
    const WallIndex::WallRecord& r = recs[i];
    const float qx = r.sx - p.x, qy = r.sy - p.y;
    terms[i] = {qx, qy, qx * r.dy - qy * r.dx, r.sx, r.sy, r.dx, r.dy, r.len1};
  }

  // Tolerance of the tile cull: far above the rounding of the exact test and
  // its 1e-6 parameter slack at the scale of the floor.
  double extent = std::max(std::fabs(double{p.x}), std::fabs(double{p.y}));
  extent = std::max({extent, std::fabs(double{grid.origin.x}), std::fabs(double{grid.origin.y}),
                     std::fabs(double{grid.origin.x} + double(grid.cols) * grid.cell_m),
                     std::fabs(double{grid.origin.y} + double(grid.rows) * grid.cell_m)});
  extent = std::max({extent, std::fabs(double{walls.origin().x}), std::fabs(double{walls.origin().y}),
                     std::fabs(double{walls.origin().x} + double(walls.cols()) * walls.cell_size()),
                     std::fabs(double{walls.origin().y} + double(walls.rows()) * walls.cell_size())});
  const double margin = 1e-3 + 1e-5 * extent;
  const bool cull = walls.cell_count() > 0 && std::isfinite(extent);

  const uint64_t side = tile_side(grid.cell_m, walls);
  const uint64_t tile_cols = (grid.cols + side - 1) / side;
  const uint64_t tile_rows = (grid.rows + side - 1) / side;
  uint64_t tiles = 0;
  require(checked_mul_u64(tile_cols, tile_rows, tiles), "grid cell count overflows");
  const double wox = walls.origin().x, woy = walls.origin().y, wcs = walls.cell_size();
  const int64_t wcols = static_cast<int64_t>(walls.cols()), wrows = static_cast<int64_t>(walls.rows());
  const auto& offsets = walls.cell_offsets();
  const auto& list = walls.cell_wall_list();

  parallel_for(tiles, 4, [&](std::size_t t0, std::size_t t1) {
    WallStamps stamps;
    std::vector<uint32_t> cand;
    // Candidates of the current tile, one array per term so the test of all
    // candidates against one ray runs as a vector loop.
    std::vector<float> c_qx, c_qy, c_tnum, c_sx, c_sy, c_slen1, c_loss[3];
    std::vector<int32_t> flag;
    std::vector<uint32_t> hits;
    float sums[3];
    for (uint64_t tile = t0; tile < t1; ++tile) {
      const uint64_t r0 = tile / tile_cols * side, r1 = std::min(grid.rows, r0 + side);
      const uint64_t c0 = tile % tile_cols * side, c1 = std::min(grid.cols, c0 + side);
      const Vec2 lo = grid.cell_centre(c0, r0), hi = grid.cell_centre(c1 - 1, r1 - 1);
      const double gx = std::max({double{lo.x} - p.x, 0.0, double{p.x} - hi.x});
      const double gy = std::max({double{lo.y} - p.y, 0.0, double{p.y} - hi.y});
      // Rays shorter than 1 m meet the loose ends of the crossing test's
      // tolerances; those cells take the plain per-cell walk.
      const bool near = !(std::sqrt(gx * gx + gy * gy) >= 1.0 + margin);
      if (!cull || near) {
        for (uint64_t r = r0; r < r1; ++r) {
          for (uint64_t c = c0; c < c1; ++c) {
            const Vec2 q = grid.cell_centre(c, r);
            for (std::size_t b = 0; b < nb; ++b) sums[b] = walls.loss_along(p, q, bands[b], stamps);
            const PointTerms pt = point_terms(models[0], q.x, q.y);
            for (std::size_t j = 0; j < jobs; ++j) {
              outs[j][r * grid.cols + c] = power_at(models[j], pt, q.x, q.y, sums[job_band[j]]);
            }
          }
        }
        continue;
      }

      Wedge wedge;
      wedge.px[0] = p.x;
      wedge.py[0] = p.y;
      wedge.px[1] = lo.x, wedge.py[1] = lo.y;
      wedge.px[2] = hi.x, wedge.py[2] = lo.y;
      wedge.px[3] = lo.x, wedge.py[3] = hi.y;
      wedge.px[4] = hi.x, wedge.py[4] = hi.y;
      wedge.margin = margin;
      const double ylo = std::min(double{p.y}, double{lo.y}) - margin;
      const double yhi = std::max(double{p.y}, double{hi.y}) + margin;
      const int64_t wr0 = std::max<int64_t>(0, saturating_cast<int64_t>(std::floor((ylo - woy) / wcs)));
      const int64_t wr1 =
          std::min<int64_t>(wrows - 1, saturating_cast<int64_t>(std::floor((yhi - woy) / wcs)));
      stamps.begin_query(recs.size());
      cand.clear();
      for (int64_t wr = wr0; wr <= wr1; ++wr) {
        const double y0 = std::max(ylo, woy + double(wr) * wcs) - margin;
        const double y1 = std::min(yhi, woy + double(wr + 1) * wcs) + margin;
        double xa, xb;
        if (!wedge.x_range(y0, y1, xa, xb)) continue;
        const int64_t wc0 =
            std::max<int64_t>(0, saturating_cast<int64_t>(std::floor((xa - margin - wox) / wcs)));
        const int64_t wc1 =
            std::min<int64_t>(wcols - 1, saturating_cast<int64_t>(std::floor((xb + margin - wox) / wcs)));
        for (int64_t wc = wc0; wc <= wc1; ++wc) {
          const uint64_t cell = static_cast<uint64_t>(wr) * walls.cols() + static_cast<uint64_t>(wc);
          for (uint64_t k = offsets[cell]; k < offsets[cell + 1]; ++k) {
            const uint32_t w = list[k];
            if (stamps.stamps[w] == stamps.generation) continue;
            stamps.stamps[w] = stamps.generation;
            const WallTerm& t = terms[w];
            if (wedge.may_touch(t.s0x, t.s0y, double{t.s0x} + t.sx, double{t.s0y} + t.sy)) cand.push_back(w);
          }
        }
      }
      // Candidates in wall order give the same sum as the single query.
      std::sort(cand.begin(), cand.end());
      const std::size_t nc = cand.size();
      for (auto* v : {&c_qx, &c_qy, &c_tnum, &c_sx, &c_sy, &c_slen1}) v->resize(nc);
      for (std::size_t b = 0; b < nb; ++b) c_loss[b].resize(nc);
      flag.resize(nc);
      hits.resize(nc + 1);
      uint32_t* hit = hits.data();
      for (std::size_t i = 0; i < nc; ++i) {
        const WallTerm& t = terms[cand[i]];
        c_qx[i] = t.qx, c_qy[i] = t.qy, c_tnum[i] = t.tnum;
        c_sx[i] = t.sx, c_sy[i] = t.sy, c_slen1[i] = t.slen1;
        for (std::size_t b = 0; b < nb; ++b) c_loss[b][i] = recs[cand[i]].loss[band_index(bands[b])];
      }
      const float *qx = c_qx.data(), *qy = c_qy.data(), *tn = c_tnum.data();
      const float *sx = c_sx.data(), *sy = c_sy.data(), *sl = c_slen1.data();
      int32_t* fl = flag.data();

      for (uint64_t r = r0; r < r1; ++r) {
        for (uint64_t c = c0; c < c1; ++c) {
          const Vec2 q = grid.cell_centre(c, r);
          const float rx = q.x - p.x, ry = q.y - p.y;
          const float tol_r = wall_math::kEps * std::max(wall_math::length(rx, ry), 1.0f);
          // The crossing case of the test for every candidate at once: 1 for
          // a crossing, 2 where the wall is parallel and needs the full test.
          int32_t parallel = 0;
          for (std::size_t i = 0; i < nc; ++i) {
            const float den = rx * sy[i] - ry * sx[i];
            const int32_t crossing = std::fabs(den) >= tol_r * sl[i];
            const float t = tn[i] / den;
            const float u = (qx[i] * ry - qy[i] * rx) / den;
            // Bitwise, not short-circuit, so the loop has no branches.
            const int32_t in = (t >= -wall_math::kEps) & (t <= wall_math::kUpper) & (u >= -wall_math::kEps) &
                               (u <= wall_math::kUpper);
            fl[i] = (in & crossing) | ((crossing ^ 1) << 1);
            parallel |= crossing ^ 1;
          }
          if (parallel) {
            for (std::size_t i = 0; i < nc; ++i) {
              if (fl[i] != 2) continue;
              const WallTerm& t = terms[cand[i]];
              fl[i] = wall_math::touches_pre(p, rx, ry, tol_r, t.qx, t.qy, t.tnum, t.s0x, t.s0y, t.sx, t.sy,
                                             t.slen1);
            }
          }
          // The crossed walls, in wall order, gathered without branches.
          std::size_t nh = 0;
          for (std::size_t i = 0; i < nc; ++i) {
            hit[nh] = static_cast<uint32_t>(i);
            nh += static_cast<std::size_t>(fl[i] != 0);
          }
          // Three running sums side by side (an unused band reads zeros).
          float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f;
          const float* l0 = c_loss[0].data();
          const float* l1 = c_loss[nb > 1 ? 1 : 0].data();
          const float* l2 = c_loss[nb > 2 ? 2 : 0].data();
          for (std::size_t h = 0; h < nh; ++h) {
            const uint32_t i = hit[h];
            s0 += l0[i];
            s1 += l1[i];
            s2 += l2[i];
          }
          sums[0] = s0;
          sums[1] = s1;
          sums[2] = s2;
          const PointTerms pt = point_terms(models[0], q.x, q.y);
          for (std::size_t j = 0; j < jobs; ++j) {
            outs[j][r * grid.cols + c] = power_at(models[j], pt, q.x, q.y, sums[job_band[j]]);
          }
        }
      }
    }
  });
}

std::vector<float> compute_radio_raster(const GridSpec& grid, const AccessPoint& ap, uint64_t radio_index,
                                        const WallIndex& walls, const PropagationSettings& settings) {
  const uint64_t one[] = {radio_index};
  return std::move(compute_radio_rasters(grid, ap, one, walls, settings)[0]);
}

}  // namespace varnoke
