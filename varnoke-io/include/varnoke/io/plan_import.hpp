#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varnoke/io/file_error.hpp>
#include <varnoke/io/project_file.hpp>

// Floor plans from PNG, JPEG and PDF files, and the decoding of stored plan
// rasters. Every function here is a pure function of its arguments (and of the
// named file): no shared state, safe on any thread, several at once.
namespace varnoke {

// Largest accepted plan side in pixels; 8193 is refused.
inline constexpr uint32_t kMaxPlanSide = 8192;
// Decoded pixel data, in the file's own pixel format, a decoder may allocate.
inline constexpr uint64_t kDecodeBudgetBytes = 512ull * 1024 * 1024;
// Longer side of a rendered PDF page.
inline constexpr uint32_t kPdfRenderSide = 4096;
// Pages after this many are left out of a PDF import.
inline constexpr std::size_t kMaxPdfPages = 40;

// 8-bit RGBA raster: 4 bytes per pixel in the order R, G, B, A (alpha not
// premultiplied), rows from the top, each row from the left, no gaps:
// pixels.size() == 4 * width * height.
struct Rgba8Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
  bool operator==(const Rgba8Image&) const = default;
};

// Size of an imported plan's raster, learnt by decoding it in full (which also
// proves it decodes within the limits). The pixels themselves are not kept, so
// that a 40-page import does not hold 40 decoded pages: whoever needs them
// calls decode_plan_image(ext, bytes).
struct PlanImageSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PlanImageSize&) const = default;
};

// One imported plan. Its stored form is the StoredPlan with the same ext,
// bytes, pdf and page; `image` is never stored.
struct ImportedPlan {
  std::string ext;                          // "png" or "jpg": the encoding of `bytes`
  std::vector<uint8_t> bytes;               // image file as read, or the PNG of a PDF page
  PlanImageSize image;                      // 1..8192 on each side
  std::optional<SharedBytes> pdf;  // whole source PDF, shared by its pages; none for PNG/JPEG
  uint64_t page = 0;                        // 0-based PDF page; 0 for PNG/JPEG
  bool operator==(const ImportedPlan&) const = default;
};

// The stored form: raster ext and bytes, source PDF and page; the size is not
// stored. The second form moves the bytes instead of copying them.
StoredPlan floor_plan_copy(const ImportedPlan& plan);
StoredPlan floor_plan_copy(ImportedPlan&& plan);

// Decodes a stored raster to 8-bit RGBA. `ext` picks the decoder exactly
// ("png", or "jpg"/"jpeg"; nothing else, case-sensitive); the content is not
// sniffed. Refuses data whose decoded size (with a progressive JPEG's
// coefficients) exceeds kDecodeBudgetBytes before decoding any pixel (Image),
// and images over 8192 px on a side (Unsupported; a JPEG from its header).
// EXIF orientation is not applied.
FileResult<Rgba8Image> decode_plan_image(std::string_view ext, std::span<const uint8_t> bytes);

// Imports one plan, chosen by the path's extension (ASCII case ignored: png,
// jpg, jpeg, pdf); a PDF gives its first page. The extension is checked before
// the file is touched.
FileResult<ImportedPlan> import_plan(const std::filesystem::path& path);

// A PDF gives one plan per page in page order, at most kMaxPdfPages, and an
// empty list when it has no page; any other file the one plan of import_plan.
// The first failing page fails the whole call.
FileResult<std::vector<ImportedPlan>> import_plans(const std::filesystem::path& path);

// What a caller off the window's thread follows and stops: `progress` gets
// the pages done out of those imported, from the calling thread; a `cancel`
// that answers true ends the PDF's reading at once (the result is then an
// error not worth showing).
struct PlanImportControl {
  std::function<void(uint64_t done, uint64_t total)> progress;
  std::function<bool()> cancel;
};
// A PDF's pages are drawn in a worker process limited by the operating
// system; a worker that dies is a "cannot read PDF: " error.
FileResult<std::vector<ImportedPlan>> import_plans(const std::filesystem::path& path,
                                                   const PlanImportControl& control);
// import_plan, followed and stopped the same way: only a PDF's first page is
// drawn.
FileResult<ImportedPlan> import_plan(const std::filesystem::path& path, const PlanImportControl& control);

// The PDF reader itself, run in this process: defined in the PDF worker's own
// library (varnoke-pdf-reader), which only the worker and its tests link;
// the program reaches it through the worker (import_plans).

// Number of pages of a PDF held in memory.
FileResult<uint64_t> pdf_page_count(std::span<const uint8_t> pdf);

// PNG bytes of the 0-based page rendered on opaque white with its longer side
// at kPdfRenderSide px (crop box within the media box, /Rotate applied).
FileResult<std::vector<uint8_t>> render_pdf_page(std::span<const uint8_t> pdf, uint64_t page);

}  // namespace varnoke
