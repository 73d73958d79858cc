#pragma once

#include <cstdint>
#include <span>

// The heat-map palette: the colour of a cell from its metric kind and value.
namespace varnoke {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct ColorStop {
  float value = 0;
  Rgb color;
};

// Kind byte of the difference scale as the callers pass it; any value past
// the six HeatmapMetric values selects it.
inline constexpr uint8_t kDifferenceScale = 255;

inline constexpr ColorStop kSignalStops[] = {
    {-90, {215, 48, 39}},  {-80, {244, 140, 50}}, {-72, {240, 220, 70}},
    {-67, {160, 210, 80}}, {-60, {50, 170, 80}},  {-45, {20, 110, 60}},
};
// SNR and SINR share one scale.
inline constexpr ColorStop kRatioStops[] = {
    {5, {215, 48, 39}},   {12, {244, 140, 50}}, {20, {240, 220, 70}},
    {25, {160, 210, 80}}, {32, {50, 170, 80}},  {45, {20, 110, 60}},
};
inline constexpr ColorStop kApCountStops[] = {
    {0, {215, 48, 39}}, {1, {240, 220, 70}}, {2, {50, 170, 80}}, {3, {40, 160, 170}}, {4, {60, 100, 200}},
};
inline constexpr ColorStop kOverlapStops[] = {
    {0, {50, 170, 80}},
    {1, {240, 220, 70}},
    {2, {244, 140, 50}},
    {3, {215, 48, 39}},
};
inline constexpr ColorStop kRequirementStops[] = {
    {0, {215, 48, 39}},
    {1, {50, 170, 80}},
};
// Measured minus predicted, dB.
inline constexpr ColorStop kDifferenceStops[] = {
    {-15, {215, 48, 39}}, {-6, {244, 140, 50}}, {0, {215, 215, 215}},
    {6, {120, 175, 235}}, {15, {60, 100, 200}},
};

// The stops of a kind (HeatmapMetric value 0..5, anything else: difference).
std::span<const ColorStop> color_stops(uint8_t kind);
// True for the counted kinds (ApCount, Overlap, MeetsRequirements), shown in
// steps rather than as a ramp.
bool color_scale_is_stepped(uint8_t kind);

// Colour of one cell. Cells without data (NaN) are the caller's to paint
// transparent; a NaN passed anyway gets the scale's first colour.
Rgb color_for_metric(uint8_t kind, float value);

}  // namespace varnoke
