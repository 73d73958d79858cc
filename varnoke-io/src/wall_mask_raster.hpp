#pragma once

// The raster half of the wall mask: the grey of a plan image and its
// threshold, the grid of the smaller raster an enlargement was made from,
// and the read-back of that raster through a resampling filter's kernels.
// Pure numerics on a grey image, shared by build_wall_mask and its tests.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <varnoke/io/plan_import.hpp>

namespace varnoke::wallmask {

// [SECTION] Raster statistics and the threshold

struct GreyImage {
  uint64_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

using GreyHistogram = std::array<uint64_t, 256>;

// The luma of an RGBA pixel over white.
uint32_t luma_of(const uint8_t* px);
GreyImage lumas(const Rgba8Image& image);
GreyHistogram grey_histogram(const GreyImage& image);
uint32_t otsu_threshold(const GreyHistogram& count);
// Otsu's split into three classes: greys below the first bound, below the
// second, and the rest; {0, 0} with fewer than three greys.
std::array<uint32_t, 2> otsu_three_levels(const GreyHistogram& count);
// Rooms filled grey: the middle class of the three-level split where it is
// a mode of its own (a deep valley on either side), covers a fifth of the
// image or more, and Otsu's threshold would take it for ink. Its greys are
// lo <= v < hi, the mode itself from `foot` up; none on a plan of ink on
// paper alone.
struct GreyFills {
  uint32_t lo = 0, hi = 0;
  uint32_t foot = 0;
};
std::optional<GreyFills> grey_fills(const GreyHistogram& count);
// Otsu's threshold kept within 60 .. 200: a page of one grey is no ink.
// Grey fills are parted from the ink below them instead of joining it: the
// threshold lies between Otsu's three-level split and the fills' foot.
uint32_t ink_threshold(const GreyHistogram& count);

// The image turned by `deg` (clockwise on screen) about its centre, the
// same size, read by a Catmull-Rom cubic; what comes from outside it is
// white.
GreyImage turned(const GreyImage& image, double deg);

// Area, in pixels of a mask reduced by `f`, of the pixels whose grey lies in
// the middle half between the mean ink and the mean paper on either side of
// `threshold` (grey fills standing for the paper where there are some): the
// soft edges an enlarged or blurred image has and a drawn one has not.
double soft_edge_area(const GreyHistogram& hist, uint32_t threshold, uint64_t f);
// The mean ink's distance from the paper's median grey, on either side of
// `threshold`; at least 1.
double ink_contrast(const GreyHistogram& hist, uint32_t threshold);

// [SECTION] The resolution an image was drawn at

// Below this, the source's pixels are too close to the image's to bother.
constexpr double kLeastGrid = 1.4;
// Bins of an edge's position along its row or column.
constexpr double kPositionBins = 8;

struct EdgeCounts {
  std::vector<uint64_t> spacings;  // by spacing, kSpacingBins per px
  // By position along x and along y, kPositionBins per px: edges into ink
  // (or any mark) first, then edges out of it.
  std::vector<uint32_t> positions[4];
};

// How well the edges' positions along each axis sit at one phase of a grid
// of period k, and that phase (px, from -k/2 to k/2).
struct GridFit {
  double fit = 0;
  std::array<double, 2> phase{};
};

// With `by_place` each place weighs by the logarithm of its count, so that
// a few long lines (walls of one thickness, say) cannot make a grid alone.
GridFit position_fit(const EdgeCounts& c, double k, bool by_place = false);
// A grid's period from a guess within `reach` (a share of it) of it: the one
// at which the positions, over the whole image, keep their phase best.
GridFit refine_grid(const EdgeCounts& c, double& k, double reach);

// Filters whose enlargements are read from the sum of their kernels.
enum class Resampler : uint8_t { Lanczos3, BSpline, CatmullRom, Mitchell, Triangle };

// The filter's kernel `x` source pixels from its centre.
double resampler_weight(Resampler f, double x);

struct Grid {
  double scale = 0;  // image pixels per source pixel; 0 without a grid
  std::array<double, 2> phase{};
  // Set where the source is the least-squares sum of a filter's kernels.
  std::optional<Resampler> filter;
};

// The grid of an enlargement, or none (scale 0).
Grid find_grid(const GreyImage& image, uint32_t threshold);
// The smaller raster an enlargement by k was made from: its luma at the
// centre of every source pixel, between the image's own pixels read linearly.
GreyImage grid_samples(const GreyImage& image, double k, std::array<double, 2> phase);
// How far the image midway between a grid's source pixels lies from what
// the samples at them predict (the cubic through the four nearest), in
// shares of `contrast`, averaged over the places that span a fair part of
// it. An enlargement by k is smooth between its source pixels, so the
// samples predict it; an image of finer pixels holds some of its own there.
// Infinite where no place spans that much.
constexpr double kMidwayEdge = 0.3;
double midway_misfit(const GreyImage& image, double k, std::array<double, 2> phase, double contrast);

// [SECTION] The grid a resampling filter leaves

// A short stretch of a row (axis 0) or column (axis 1) with strong grey.
struct Stretch {
  int axis = 0;
  uint64_t line = 0;
  int64_t lo = 0, hi = 0;
  double energy = 0;
};

// The misfit per pixel an exact sum of the filter's kernels leaves: the
// rounding of the grey (1/12) and a little of the clamping at black and white.
constexpr double kMostFitMisfit = 0.4;
// A fit this close is the image's own filter: the others leave 0.2 or more.
constexpr double kExactFitMisfit = 0.1;

struct FilterGrid {
  double scale = 0;
  std::array<double, 2> shift{};
  double misfit = 1e300;
};

// Up to `per_axis` stretches a row and a column of the strongest grey,
// spread along each axis.
std::vector<Stretch> strong_stretches(const GreyImage& image, std::size_t per_axis);
// What stretch_misfit gives for a stretch with no more pixels off black and
// white than source pixels they reach: any sum fits it.
constexpr double kNoEvidence = -1;
// Squared misfit of the stretch as the filter's kernels summed on a grid of
// period k and `shift`, per pixel off black and white (kNoEvidence where
// those are no more than the source pixels they reach).
double stretch_misfit(const GreyImage& image, Resampler f, const Stretch& s, double k, double shift);
// The mean of stretch_misfit over the stretches that tell something; 1e300
// unless at least half of them do.
double grid_misfit(const GreyImage& image, Resampler f, const std::vector<Stretch>& stretches, double k,
                   std::array<double, 2> shift);
// Whether a fit of `misfit` at period k and `shift` is the grid's own: half a
// source pixel off it fits far worse.
bool keeps_its_phase(const GreyImage& image, Resampler f, const std::vector<Stretch>& stretches, double k,
                     std::array<double, 2> shift, double misfit);
// The grid at which the stretches are the filter's kernels summed, or none.
FilterGrid filter_grid(const GreyImage& image, Resampler f, const std::vector<Stretch>& stretches);
// The source an enlargement by the filter was made from.
GreyImage filter_source(const GreyImage& image, Resampler f, double k, std::array<double, 2> shift);

}  // namespace varnoke::wallmask
