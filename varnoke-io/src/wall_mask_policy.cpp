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

}  // namespace

WallMask build_wall_mask(const Rgba8Image& image, const std::optional<SharedBytes>& pdf, uint64_t page,
                         const CancelCheck& cancel) {
  const uint64_t w = image.width, h = image.height;
  require(image.pixels.size() == w * h * 4, "Rgba8Image pixels do not match its size");
  const uint64_t longer = std::max(w, h);
  const uint64_t f = std::max<uint64_t>((longer + 2999) / 3000, 1);
  const uint64_t mw = (w + f - 1) / f, mh = (h + f - 1) / f;

  WallMask out;
  double image_scale = 0;  // of a page holding a scanned plan
  if (pdf) {
    // Drawn in the worker process: the file is the user's, not ours.
    bool stopped = false;
    auto drawn = pdf_wall_mask_in_worker(**pdf, page, mw, mh, [&] { return stopped = cancelled(cancel); });
    if (stopped) return out;
    if (drawn) image_scale = drawn->image_scale;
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
    }
    if (cancelled(cancel)) return out;
  }

  // The luma once, then the histogram, the grid and the mask from it.
  GreyImage grey = lumas(image);
  const GreyHistogram hist = grey_histogram(grey);
  const uint32_t threshold = ink_threshold(hist);
  if (cancelled(cancel)) return out;

  // What is read, where its pixels lie on the plan, and its threshold. A
  // page's scan is first read at its own pixels, where the image keeps the
  // scale the page was drawn at (else that scale tells nothing).
  InkPlacement at{1, 1, 0, 0};
  uint32_t t = threshold;
  uint64_t reduce = f;  // whole-factor reduction of the image read
  bool scan_pixels = false;
  if (image_scale * static_cast<double>(f) >= kLeastGrid) {
    const Grid page_grid = find_grid(grey, threshold, image_scale * static_cast<double>(f));
    if (page_grid.known) {
      grey = read_back(grey, page_grid);
      at = {page_grid.scale, page_grid.scale, page_grid.phase[0], page_grid.phase[1]};
      t = ink_threshold(grey_histogram(grey));
      reduce = 1;
      scan_pixels = true;
    }
    if (cancelled(cancel)) return out;
  }

  // A scan turned a little off its plan is read turned back, so that its
  // walls run along the rows and columns detection follows; proposals are
  // turned forward again onto the plan.
  InkMask ink = ink_of(grey, t, reduce);
  const double skew = line_skew_deg(ink);
  if (cancelled(cancel)) return out;
  if (skew != 0) {
    grey = turned(grey, -skew);
    if (cancelled(cancel)) return out;
  }
  // The turn is about the centre of what is read; placements are uniform
  // scales, so on the plan it is the same turn about that centre's place.
  const double centre_x = at.offset_x + at.scale_x * static_cast<double>(grey.width) / 2;
  const double centre_y = at.offset_y + at.scale_y * static_cast<double>(grey.height) / 2;
  auto turned_forward = [&](WallMask m) {
    if (skew != 0) {
      m.skew_deg = static_cast<float>(skew);
      m.skew_cx = static_cast<float>(centre_x);
      m.skew_cy = static_cast<float>(centre_y);
    }
    return m;
  };

  // An enlargement (a page's scan, read at its own pixels, may itself be
  // one: the container tells the scan's scale, not the plan's) is read at
  // the pixels it was made from, as a plan at its own size, where it keeps
  // their grid.
  const Grid grid = find_grid(grey, t, 0);
  if (grid.scale >= kLeastGrid && grid.scale >= static_cast<double>(reduce)) {
    const GreyImage source = read_back(grey, grid);
    at = {at.scale_x * grid.scale, at.scale_y * grid.scale, at.offset_x + at.scale_x * grid.phase[0],
          at.offset_y + at.scale_y * grid.phase[1]};
    if (cancelled(cancel)) return out;
    return turned_forward(wall_mask_from_ink(ink_of(source, ink_threshold(grey_histogram(source)), 1), at));
  }

  // The ink the turn was measured on is the square one: the turned grey is read.
  if (skew != 0) ink = ink_of(grey, t, reduce);
  if (cancelled(cancel)) return out;
  if (scan_pixels) return turned_forward(wall_mask_from_ink(std::move(ink), at));
  const auto whole = static_cast<double>(f);
  return turned_forward(wall_mask_from_ink(std::move(ink), InkPlacement{whole, whole, 0, 0},
                                           soft_edge_area(hist, threshold, f)));
}

}  // namespace varnoke
