#include <varnoke/core/measured.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>

#include <varnoke/core/invariant.hpp>
#include <varnoke/core/metrics.hpp>
#include <varnoke/core/numeric.hpp>
#include <varnoke/core/parallel.hpp>

namespace varnoke {

namespace {

// Bins of the empirical semivariogram that the kriging fit uses.
constexpr std::size_t kVariogramBins = 15;

bool ssid_selected(const MeasuredSettings& settings, const std::string& ssid) {
  if (settings.ssids.empty()) return true;
  return std::find(settings.ssids.begin(), settings.ssids.end(), ssid) != settings.ssids.end();
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A piece of a BSSID as one byte: hex digits of either case, an optional
// leading '+', leading zeros allowed, value at most 255.
std::optional<uint8_t> hex_byte(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : piece) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(d);
    if (value > 255) return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

void append_hex(std::string& out, unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

// NaN of either sign ranks above every number.
float ranking_key(float v) {
  return v != v ? std::numeric_limits<float>::quiet_NaN() : v;
}

}  // namespace

std::optional<std::pair<Band, uint16_t>> channel_of_frequency(uint32_t f) {
  auto make = [](Band b, uint32_t n) { return std::make_optional(std::pair{b, static_cast<uint16_t>(n)}); };
  if (f == 2484) return make(Band::G2_4, 14);
  if (f == 5935) return make(Band::G6, 2);
  // Inside a range, a frequency off the 5 MHz raster has no band at all.
  if (f >= 2412 && f <= 2472) return (f - 2407) % 5 == 0 ? make(Band::G2_4, (f - 2407) / 5) : std::nullopt;
  if (f >= 5955 && f <= 7115) return (f - 5950) % 5 == 0 ? make(Band::G6, (f - 5950) / 5) : std::nullopt;
  if (f >= 5150 && f <= 5925) return f % 5 == 0 ? make(Band::G5, (f - 5000) / 5) : std::nullopt;
  return std::nullopt;
}

std::string radio_group_key(const BssReading& reading) {
  uint8_t bytes[6] = {};
  std::size_t count = 0;
  std::string_view rest = reading.bssid;
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view piece = rest.substr(0, colon);
    if (auto b = hex_byte(piece)) {
      if (count < 6) bytes[count] = *b;
      ++count;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  std::string key = std::to_string(reading.frequency_mhz);
  key += '|';
  if (count != 6) return key + reading.bssid;
  // One radio announces several networks whose BSSIDs differ only in the
  // locally administered bit and the last hex digit.
  append_hex(key, bytes[0] & ~2u, 2);
  for (int i = 1; i < 5; ++i) {
    key += ':';
    append_hex(key, bytes[i], 2);
  }
  key += ':';
  append_hex(key, bytes[5] >> 4, 1);
  key += 'x';
  return key;
}

MeasuredGrids measured_grids(const Survey& survey, const GridSpec& grid, const MeasuredSettings& settings) {
  MeasuredGrids out;
  MeasuredWorkspace workspace;
  measured_grids(survey, grid, settings, out, workspace);
  return out;
}

void measured_grids(const Survey& survey, const GridSpec& grid, const MeasuredSettings& settings,
                    MeasuredGrids& out, MeasuredWorkspace& workspace) {
  const std::size_t n = survey.measurements.size();
  const uint64_t cells = grid.cell_count();
  std::vector<Vec2> positions;
  positions.reserve(n);
  for (const Measurement& m : survey.measurements) positions.push_back(m.position);

  std::map<std::string, std::size_t> radio_of;
  std::vector<Channel> channels;
  std::vector<std::vector<float>> series;
  for (std::size_t i = 0; i < n; ++i) {
    for (const BssReading& r : survey.measurements[i].readings) {
      if (!ssid_selected(settings, r.ssid)) continue;
      const auto band_channel = channel_of_frequency(r.frequency_mhz);
      if (!band_channel) continue;
      auto [it, fresh] = radio_of.try_emplace(radio_group_key(r), channels.size());
      if (fresh) {
        channels.push_back(
            closest_valid_channel(band_channel->first, band_channel->second, ChannelWidth::Mhz20));
        series.emplace_back(n, settings.missing_rssi);
      }
      float& entry = series[it->second][i];
      entry = fmax_num(entry, r.rssi);
    }
  }

  out.grid = grid;
  out.variogram.reset();
  if (settings.interpolation.method == InterpolationMethod::Kriging) {
    out.variogram = fit_variogram(empirical_variogram(positions, series, kVariogramBins));
  }
  InterpolationWeights& table = workspace.table;
  build_neighbor_table(grid, positions, settings.interpolation, out.variogram, table,
                       workspace.interpolation);

  // Rasters and mask are written in full below: resizing keeps what is there.
  const std::size_t m = series.size();
  out.has_data.resize(cells);
  out.rasters.resize(m);
  for (std::size_t s = 0; s < m; ++s) {
    RadioRaster& r = out.rasters[s];
    r.values.resize(cells);
    r.fingerprint.reset();
    r.radio_index = 0;
    r.ap_id = static_cast<uint32_t>(s + 1);
    r.ap_ordinal = 0;
    r.channel = channels[s];
  }
  // Point-major samples: a cell's entries are read once and applied to every
  // radio, each sum still taken in entry order as apply_weights does.
  std::vector<float>& by_point = workspace.by_point;
  by_point.resize(n * m);
  for (std::size_t s = 0; s < m; ++s) {
    for (std::size_t i = 0; i < n; ++i) by_point[i * m + s] = series[s][i];
  }
  parallel_for(cells, 4096, [&](std::size_t begin, std::size_t end) {
    std::vector<float> acc(m);
    for (std::size_t c = begin; c < end; ++c) {
      const uint64_t e0 = table.offsets[c], e1 = table.offsets[c + 1];
      out.has_data[c] = e0 != e1;
      if (e0 == e1) {
        for (std::size_t s = 0; s < m; ++s) out.rasters[s].values[c] = kNoSignalDbm;
        continue;
      }
      std::fill(acc.begin(), acc.end(), 0.0f);
      for (uint64_t e = e0; e < e1; ++e) {
        const float w = table.weights[e];
        const float* v = by_point.data() + std::size_t{table.indices[e]} * m;
        for (std::size_t s = 0; s < m; ++s) acc[s] += w * v[s];
      }
      for (std::size_t s = 0; s < m; ++s) out.rasters[s].values[c] = acc[s] != acc[s] ? kNoSignalDbm : acc[s];
    }
  });
}

std::optional<float> best_measured_rssi(const Measurement& point, const MeasuredSettings& settings,
                                        uint8_t band) {
  std::optional<float> best;
  for (const BssReading& r : point.readings) {
    if (!ssid_selected(settings, r.ssid)) continue;
    if (band != kEveryBand) {
      const auto band_channel = channel_of_frequency(r.frequency_mhz);
      if (!band_channel || band_index(band_channel->first) != band) continue;
    }
    if (!best || total_less(ranking_key(*best), ranking_key(r.rssi))) best = r.rssi;
  }
  return best;
}

}  // namespace varnoke
