#pragma once

// Generated floors shared by the benchmarks. Walls: rooms along corridors
// (mostly axis-aligned runs) plus scattered diagonal partitions, a quarter of
// them with an explicit thickness. Channels: access point i takes
// kChannels24[i % 3] and kChannels5[(i * 7) % 18], a plausible reuse plan.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <varnoke/core/project.hpp>

namespace varnoke::bench {

inline constexpr uint16_t kChannels24[] = {1, 6, 11};
inline constexpr uint16_t kChannels5[] = {36,  40,  44,  48,  52,  56,  60,  64,  100,
                                          104, 108, 112, 116, 132, 149, 153, 157, 161};

inline std::vector<Wall> generated_walls(std::mt19937& rng, float width_m, float height_m, int count) {
  std::uniform_real_distribution<float> x(0, width_m), y(0, height_m), len(1.0f, 8.0f), unit(0, 1);
  std::uniform_int_distribution<int> mat(1, 12);
  std::vector<Wall> walls;
  for (int i = 0; i < count; ++i) {
    Wall w;
    w.material = static_cast<uint32_t>(mat(rng));
    const Vec2 a{x(rng), y(rng)};
    const float l = len(rng), kind = unit(rng);
    Vec2 b = a;
    if (kind < 0.45f) {
      b.x += l;
    } else if (kind < 0.9f) {
      b.y += l;
    } else {
      const float ang = unit(rng) * 6.2831853f;
      b = {a.x + l * std::cos(ang), a.y + l * std::sin(ang)};
    }
    w.segment = {a, b};
    if (i % 4 == 0) w.thickness_cm = 10.0f + 20.0f * unit(rng);
    walls.push_back(w);
  }
  return walls;
}

}  // namespace varnoke::bench
