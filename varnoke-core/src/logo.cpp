#include <varnoke/core/logo.hpp>

#include <algorithm>
#include <cmath>

namespace varnoke {
namespace {

struct Rgbaf {
  float r = 0, g = 0, b = 0, a = 0;  // premultiplied
};

float clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

// Lays a straight colour with coverage `a` over the premultiplied colour.
void over(Rgbaf& c, float r, float g, float b, float a) {
  c.r = a * r + (1 - a) * c.r;
  c.g = a * g + (1 - a) * c.g;
  c.b = a * b + (1 - a) * c.b;
  c.a = a + (1 - a) * c.a;
}

uint8_t to_byte(float v) {
  float s = std::round(clamp01(v) * 255.0f);
  return static_cast<uint8_t>(std::clamp(s, 0.0f, 255.0f));
}

}  // namespace

std::vector<uint8_t> render_logo(uint32_t n) {
  std::vector<uint8_t> out(static_cast<std::size_t>(n) * n * 4, 0);
  if (n == 0) return out;
  const float size = static_cast<float>(n);
  constexpr float kPx = 0.5f, kPy = 0.68f;
  constexpr float kRadii[3] = {0.17f, 0.30f, 0.43f};
  constexpr float kArc[3][3] = {{34, 197, 94}, {250, 204, 21}, {249, 115, 22}};
  constexpr float kHalfAngleDeg = 50.0f;
  constexpr float kDegPerRad = 57.29577951308232f;
  const float sin50 = std::sin(kHalfAngleDeg / kDegPerRad);
  const float cos50 = std::cos(kHalfAngleDeg / kDegPerRad);

  for (uint32_t row = 0; row < n; ++row) {
    for (uint32_t col = 0; col < n; ++col) {
      const float x = (static_cast<float>(col) + 0.5f) / size;
      const float y = (static_cast<float>(row) + 0.5f) / size;

      const float qx = std::fabs(x - 0.5f) - 0.27f;
      const float qy = std::fabs(y - 0.5f) - 0.27f;
      const float d =
          std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - 0.2f;
      const float shape = clamp01(0.5f - d * size);
      if (shape == 0.0f) continue;

      const float t = std::min((x + y) / 2.0f, 1.0f);
      Rgbaf c{shape * (37 + t * (11 - 37)) / 255.0f, shape * (99 + t * (30 - 99)) / 255.0f,
              shape * (235 + t * (91 - 235)) / 255.0f, shape};

      const float rho = std::hypot(x - kPx, y - kPy);
      const float halo = 0.28f * std::exp(-(rho / 0.13f) * (rho / 0.13f)) * shape;
      over(c, 1, 1, 1, halo);

      const float theta = std::atan2(x - kPx, kPy - y) * kDegPerRad;
      for (int i = 0; i < 3; ++i) {
        const float radius = kRadii[i];
        float dist;
        if (std::fabs(theta) <= kHalfAngleDeg) {
          dist = std::fabs(rho - radius);
        } else {
          const float side = theta < 0 ? -1.0f : 1.0f;
          const float ex = kPx + radius * sin50 * side;
          const float ey = kPy - radius * cos50;
          dist = std::hypot(x - ex, y - ey);
        }
        const float a = clamp01(0.5f - (dist - 0.04f) * size) * shape;
        over(c, kArc[i][0] / 255.0f, kArc[i][1] / 255.0f, kArc[i][2] / 255.0f, a);
      }

      const float dot = clamp01(0.5f - (rho - 0.075f) * size) * shape;
      over(c, 1, 1, 1, dot);

      uint8_t* px = &out[(static_cast<std::size_t>(row) * n + col) * 4];
      const float alpha = c.a;
      px[0] = alpha > 0 ? to_byte(c.r / alpha) : 0;
      px[1] = alpha > 0 ? to_byte(c.g / alpha) : 0;
      px[2] = alpha > 0 ? to_byte(c.b / alpha) : 0;
      px[3] = to_byte(alpha);
    }
  }
  return out;
}

}  // namespace varnoke
