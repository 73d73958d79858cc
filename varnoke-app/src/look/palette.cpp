#include <varnoke/app/look/palette.hpp>

#include <cmath>

namespace varnoke {

const Palette& light_palette() {
  static const Palette p{
      {233, 236, 241}, {255, 255, 255}, {245, 246, 248}, {234, 237, 241}, {255, 255, 255},
      {223, 227, 233}, {15, 23, 42},    {100, 112, 132}, {37, 99, 235},   {229, 238, 255},
      {22, 163, 74},   {217, 119, 6},   {220, 38, 38},
  };
  return p;
}

const Palette& dark_palette() {
  static const Palette p{
      {11, 13, 18},  {19, 22, 28},    {27, 31, 39},    {36, 41, 51},   {15, 18, 23},
      {42, 48, 59},  {232, 235, 240}, {141, 150, 165}, {59, 130, 246}, {26, 43, 75},
      {34, 197, 94}, {245, 158, 11},  {239, 68, 68},
  };
  return p;
}

Color scale_channels(Color c, float factor) {
  auto scale = [&](uint8_t v) {
    float s = std::round(static_cast<float>(v) * factor);
    if (s < 0) s = 0;
    if (s > 255) s = 255;
    return static_cast<uint8_t>(s);
  };
  return {scale(c.r), scale(c.g), scale(c.b), scale(c.a)};
}

Color straight_from_premultiplied(Color c) {
  if (c.a == 0) return {0, 0, 0, 0};
  auto unscale = [&](uint8_t v) {
    const unsigned s = (unsigned{v} * 255 + c.a / 2) / c.a;
    return static_cast<uint8_t>(s > 255 ? 255 : s);
  };
  return {unscale(c.r), unscale(c.g), unscale(c.b), c.a};
}

Color badge_fill(Color c) {
  return {c.r, c.g, c.b, scale_channels(c, 0.16f).a};
}

}  // namespace varnoke
