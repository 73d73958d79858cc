// The wall mask of a plan: the PDF page's drawing when it inks enough, else
// the raster, read at the resolution its line work was drawn for.
#include <varnoke/io/wall_mask.hpp>

#include <algorithm>

#include <varnoke/core/parallel.hpp>

#include "pdf_worker.hpp"
#include "wall_mask_raster.hpp"

namespace varnoke {

using namespace wallmask;

namespace {

float scale_of(uint64_t image_width, uint64_t mask_width) {
  // An empty plan has no pixels to scale; 1 keeps the value finite.
  if (mask_width == 0) return 1.0f;
  return static_cast<float>(image_width) / static_cast<float>(mask_width);
}

bool cancelled(const CancelCheck& cancel) {
  return cancel && cancel();
}

// The smaller raster `grid` says the image was enlarged from.
GreyImage read_back(const GreyImage& image, const Grid& grid) {
  return grid.filter ? filter_source(image, *grid.filter, grid.scale, grid.phase)
                     : grid_samples(image, grid.scale, grid.phase);
}

// Ink below `threshold`, reduced by `f` where any pixel of a block is.
InkMask ink_of(const GreyImage& grey, uint32_t threshold, uint64_t f) {
  const uint64_t w = grey.width, h = grey.height;
  const uint64_t mw = (w + f - 1) / f, mh = (h + f - 1) / f;
  InkMask out{MaskBytes(mw * mh), mw, mh};
  const uint8_t* px = grey.pixels.data();
  parallel_for(static_cast<std::size_t>(mh), 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t oy = b; oy < e; ++oy) {
      uint8_t* dst = out.data.data() + oy * mw;
      std::fill(dst, dst + mw, 0);
      const uint64_t y1 = std::min<uint64_t>(h, (oy + 1) * f);
      for (uint64_t y = oy * f; y < y1; ++y) {
        const uint8_t* row = px + y * w;
        if (f == 1) {
          for (uint64_t x = 0; x < w; ++x) dst[x] = row[x] < threshold;
        } else {
          for (uint64_t x = 0; x < w; ++x) dst[x / f] |= row[x] < threshold;
        }
      }
    }
  });
  return out;
}

// Whether the scan holds the page's line work: nearly all of the raster's
// ink lies within the rectangle it covers (`rx`, `ry` raster pixels per
// mask pixel). A page whose scan is only part of the plan is read whole.
bool scan_holds_the_ink(const GreyImage& raster, uint32_t threshold, const PageScan& scan, double rx,
                        double ry) {
  constexpr double kSlack = 2, kMostOutside = 0.01;
  const double x0 = scan.x0 * rx - kSlack, x1 = scan.x1 * rx + kSlack;
  const double y0 = scan.y0 * ry - kSlack, y1 = scan.y1 * ry + kSlack;
  uint64_t ink = 0, outside = 0;
  for (uint64_t y = 0; y < raster.height; ++y) {
    const uint8_t* row = raster.pixels.data() + y * raster.width;
    const double cy = static_cast<double>(y) + 0.5;
    const bool in_rows = cy >= y0 && cy <= y1;
    for (uint64_t x = 0; x < raster.width; ++x) {
      if (row[x] >= threshold) continue;
      ++ink;
      const double cx = static_cast<double>(x) + 0.5;
      outside += !(in_rows && cx >= x0 && cx <= x1);
    }
  }
  return static_cast<double>(outside) <= kMostOutside * static_cast<double>(ink);
}

// The wall mask of a plan's grey, whose pixels lie on the plan as `base`
// says: read turned back where it is turned a little, at the pixels an
// enlargement was made from where it keeps their grid, else brought to the
// resolution its line work was drawn for.
WallMask grey_wall_mask(GreyImage grey, const InkPlacement& base, const CancelCheck& cancel) {
  WallMask out;
  const GreyHistogram hist = grey_histogram(grey);
  const uint32_t threshold = ink_threshold(hist);
  const uint64_t longer = std::max(grey.width, grey.height);
  const uint64_t reduce = std::max<uint64_t>((longer + 2999) / 3000, 1);  // whole-factor reduction read
  if (cancelled(cancel)) return out;

  // A scan turned a little off its plan is read turned back, so that its
  // walls run along the rows and columns detection follows; proposals are
  // turned forward again onto the plan.
  InkMask ink = ink_of(grey, threshold, reduce);
  const double skew = line_skew_deg(ink);
  if (cancelled(cancel)) return out;
  if (skew != 0) {
    grey = turned(grey, -skew);
    if (cancelled(cancel)) return out;
  }
  // The turn is about the centre of what is read; placements are uniform
  // scales, so on the plan it is the same turn about that centre's place.
  const double centre_x = base.offset_x + base.scale_x * static_cast<double>(grey.width) / 2;
  const double centre_y = base.offset_y + base.scale_y * static_cast<double>(grey.height) / 2;
  auto turned_forward = [&](WallMask m) {
    if (skew != 0) {
      m.skew_deg = static_cast<float>(skew);
      m.skew_cx = static_cast<float>(centre_x);
      m.skew_cy = static_cast<float>(centre_y);
    }
    return m;
  };

  // An enlargement is read at the pixels it was made from, as a plan at its
  // own size, where it keeps their grid.
  const Grid grid = find_grid(grey, threshold);
  if (grid.scale >= kLeastGrid && grid.scale >= static_cast<double>(reduce)) {
    const GreyImage source = read_back(grey, grid);
    const InkPlacement at{base.scale_x * grid.scale, base.scale_y * grid.scale,
                          base.offset_x + base.scale_x * grid.phase[0],
                          base.offset_y + base.scale_y * grid.phase[1]};
    if (cancelled(cancel)) return out;
    return turned_forward(wall_mask_from_ink(ink_of(source, ink_threshold(grey_histogram(source)), 1), at));
  }

  // The ink the turn was measured on is the square one: the turned grey is read.
  if (skew != 0) ink = ink_of(grey, threshold, reduce);
  if (cancelled(cancel)) return out;
  const auto whole = static_cast<double>(reduce);
  const InkPlacement at{base.scale_x * whole, base.scale_y * whole, base.offset_x, base.offset_y};
  return turned_forward(wall_mask_from_ink(std::move(ink), at, soft_edge_area(hist, threshold, reduce)));
}

}  // namespace

WallMask build_wall_mask(const Rgba8Image& image, const std::optional<SharedBytes>& pdf, uint64_t page,
                         const CancelCheck& cancel) {
  const uint64_t w = image.width, h = image.height;
  require(image.pixels.size() == w * h * 4, "Rgba8Image pixels do not match its size");
  const uint64_t longer = std::max(w, h);
  const uint64_t f = std::max<uint64_t>((longer + 2999) / 3000, 1);
  const uint64_t mw = (w + f - 1) / f, mh = (h + f - 1) / f;

  WallMask out;
  PageScan scan;  // of a page holding a scanned plan
  if (pdf) {
    // Drawn in the worker process: the file is the user's, not ours.
    bool stopped = false;
    auto drawn = pdf_wall_mask_in_worker(**pdf, page, mw, mh, [&] { return stopped = cancelled(cancel); });
    if (stopped) return out;
    if (drawn) {
      uint64_t ink = 0;
      for (uint8_t b : drawn->mask.data) ink += b;
      if (ink > (mw * mh) / 500) {
        out.mask = std::move(drawn->mask);
        if (cancelled(cancel)) return out;
        out.params = estimate_detect_params(out.mask);
        // The page is drawn to fit the mask on each axis.
        out.scale = scale_of(w, mw);
        out.scale_y = scale_of(h, mh);
        out.from_raster = false;
        return out;
      }
      scan = std::move(drawn->scan);
    }
    if (cancelled(cancel)) return out;
  }

  GreyImage grey = lumas(image);
  if (scan.width > 0) {
    // A page's scan is read as the scan itself, at its own pixels, where it
    // holds the page's ink: the page it came on changes nothing.
    const double rx = scale_of(w, mw), ry = scale_of(h, mh);
    if (scan_holds_the_ink(grey, ink_threshold(grey_histogram(grey)), scan, rx, ry)) {
      const double sx = (scan.x1 - scan.x0) / static_cast<double>(scan.width);
      const double sy = (scan.y1 - scan.y0) / static_cast<double>(scan.height);
      const InkPlacement on_page{rx * sx, ry * sy, rx * scan.x0, ry * scan.y0};
      return grey_wall_mask(GreyImage{scan.width, scan.height, std::move(scan.grey)}, on_page, cancel);
    }
    if (cancelled(cancel)) return out;
  }
  return grey_wall_mask(std::move(grey), InkPlacement{}, cancel);
}

}  // namespace varnoke
