// The grey of a plan image, its histogram and the threshold parting ink
// from paper.
#include <algorithm>

#include <varnoke/core/parallel.hpp>

#include "wall_mask_raster.hpp"

namespace varnoke::wallmask {

uint32_t luma_of(const uint8_t* px) {
  const float a = static_cast<float>(px[3]) / 255.0f;
  float l = (1.0f - a) * 255.0f + (0.299f * static_cast<float>(px[0]) + 0.587f * static_cast<float>(px[1]) +
                                   0.114f * static_cast<float>(px[2])) *
                                      a;
  l = std::clamp(l, 0.0f, 255.0f);
  return static_cast<uint32_t>(l);
}

uint32_t otsu_threshold(const GreyHistogram& count) {
  double n = 0, s = 0;
  for (int v = 0; v < 256; ++v) {
    n += static_cast<double>(count[v]);
    s += static_cast<double>(v) * static_cast<double>(count[v]);
  }
  uint32_t threshold = 128;
  double best = 0, wb = 0, sum_b = 0;
  for (int v = 0; v < 256; ++v) {
    wb += static_cast<double>(count[v]);
    if (wb == 0) continue;
    const double wf = n - wb;
    if (wf == 0) break;
    sum_b += static_cast<double>(v) * static_cast<double>(count[v]);
    const double mb = sum_b / wb, mf = (s - sum_b) / wf;
    const double between = wb * wf * (mb - mf) * (mb - mf);
    if (between > best) {
      best = between;
      threshold = static_cast<uint32_t>(v);
    }
  }
  return threshold;
}

GreyImage lumas(const Rgba8Image& image) {
  GreyImage out{image.width, image.height, std::vector<uint8_t>(std::size_t{image.width} * image.height)};
  const uint8_t* px = image.pixels.data();
  parallel_for(out.pixels.size(), 1u << 16, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) out.pixels[i] = static_cast<uint8_t>(luma_of(px + 4 * i));
  });
  return out;
}

GreyHistogram grey_histogram(const GreyImage& image) {
  const uint64_t w = image.width, h = image.height;
  const uint8_t* px = image.pixels.data();
  const std::size_t rows_per_chunk = std::max<std::size_t>(1, (1u << 18) / std::max<uint64_t>(w, 1));
  const std::size_t chunks = static_cast<std::size_t>((h + rows_per_chunk - 1) / rows_per_chunk);
  std::vector<GreyHistogram> partial(chunks);
  parallel_for(chunks, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t c = b; c < e; ++c) {
      auto& hist = partial[c];
      hist.fill(0);
      const uint64_t y1 = std::min<uint64_t>(h, (c + 1) * rows_per_chunk);
      for (uint64_t i = c * rows_per_chunk * w; i < y1 * w; ++i) ++hist[px[i]];
    }
  });
  GreyHistogram hist{};
  for (const auto& p : partial)
    for (int v = 0; v < 256; ++v) hist[v] += p[v];
  return hist;
}

uint32_t ink_threshold(const GreyHistogram& count) {
  return std::clamp<uint32_t>(otsu_threshold(count), 60, 200);
}

double soft_edge_area(const GreyHistogram& hist, uint32_t threshold, uint64_t f) {
  double ink = 0, ink_sum = 0, paper = 0, paper_sum = 0;
  for (uint32_t v = 0; v < 256; ++v) {
    const double n = static_cast<double>(hist[v]);
    (v < threshold ? ink : paper) += n;
    (v < threshold ? ink_sum : paper_sum) += n * v;
  }
  if (ink == 0 || paper == 0) return 0;
  const double dark = ink_sum / ink, light = paper_sum / paper;
  const double lo = dark + 0.25 * (light - dark), hi = dark + 0.75 * (light - dark);
  double grey = 0;
  for (uint32_t v = 0; v < 256; ++v)
    if (v >= lo && v <= hi) grey += static_cast<double>(hist[v]);
  return grey / static_cast<double>(f * f);
}

}  // namespace varnoke::wallmask
