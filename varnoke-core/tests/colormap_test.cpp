#include <varnoke/core/colormap.hpp>

#include <cmath>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

TEST(ColorMap, StopsRampsAndSteps) {
  struct Case {
    uint8_t kind;
    float value;
    Rgb rgb;
  };
  const Case cases[] = {
      {0, -95, {215, 48, 39}},   {0, -40, {20, 110, 60}},    {0, -67, {160, 210, 80}},
      {0, -85, {230, 94, 45}},  // halves rounded away from zero
      {0, -90, {215, 48, 39}},   {0, -45, {20, 110, 60}},    {0, -63.5f, {105, 190, 80}},
      {1, 25, {160, 210, 80}},   {2, 25, {160, 210, 80}},    {2, 3, {215, 48, 39}},
      {1, 8.5f, {230, 94, 45}},  {2, 50, {20, 110, 60}},     {3, 2.4f, {50, 170, 80}},
      {3, 2.5f, {40, 160, 170}}, {3, -3, {215, 48, 39}},     {3, 9, {60, 100, 200}},
      {3, 0, {215, 48, 39}},     {3, 1, {240, 220, 70}},     {4, 0, {50, 170, 80}},
      {4, 7, {215, 48, 39}},     {4, 1.49f, {240, 220, 70}}, {5, 0, {215, 48, 39}},
      {5, 0.5f, {50, 170, 80}},  {5, 0.49f, {215, 48, 39}},  {5, 1, {50, 170, 80}},
      {255, 0, {215, 215, 215}}, {255, -20, {215, 48, 39}},  {255, 3, {168, 195, 225}},
      {255, 20, {60, 100, 200}}, {6, 3, {168, 195, 225}},    {200, 3, {168, 195, 225}},
      {6, -6, {244, 140, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.value);
    EXPECT_EQ(color_for_metric(c.kind, c.value), c.rgb);
  }
}

TEST(ColorMap, NanNeverReadsPastTheStops) {
  for (int kind : {0, 1, 3, 4, 5, 255}) {
    const auto stops = color_stops(static_cast<uint8_t>(kind));
    EXPECT_EQ(color_for_metric(static_cast<uint8_t>(kind), std::nanf("")), stops.front().color);
  }
}

}  // namespace
}  // namespace varnoke
