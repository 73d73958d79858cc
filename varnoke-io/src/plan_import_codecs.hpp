#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varnoke/core/result.hpp>
#include <varnoke/io/plan_import.hpp>

// The PNG and JPEG codecs behind the plan import. Each call owns its decoder
// state; the C libraries' longjmp error paths never leave these functions.
namespace varnoke {
struct PdfImportWork;
}

namespace varnoke::plan_codec {

// Keep: return the RGBA pixels. Measure: decode every pixel to prove the data
// is sound, but keep only a row at a time and return an image without pixels.
enum class Mode : uint8_t { Keep, Measure };

// PNG follows decode_plan_image's order: budget from the header, full
// decode, then the 8192 px check. JPEG checks the side from the header too.
FileResult<Rgba8Image> decode_png(std::span<const uint8_t> bytes, Mode mode);
FileResult<Rgba8Image> decode_jpeg(std::span<const uint8_t> bytes, Mode mode);

// What decoding a JPEG costs, from its marker segments alone: the samples of
// its frame, the passes over them (a progressive file's scans make about two),
// and whether the plan decoder's rules refuse it (its memory, with the
// coefficients a progressive file holds, or too many scans for its size).
struct JpegWork {
  uint64_t samples = 0;
  uint64_t passes = 1;
  bool refused = false;
};
JpegWork jpeg_work(std::span<const uint8_t> bytes);

// decode_plan_image's decoder choice, with the mode passed through.
FileResult<Rgba8Image> decode(std::string_view ext, std::span<const uint8_t> bytes, Mode mode);

// 8-bit RGB PNG (colour type 2) of `height` rows of 3 * width bytes, `stride`
// bytes apart. The error is the encoder's message.
Result<std::vector<uint8_t>, std::string> encode_png_rgb(const uint8_t* rows, uint32_t width, uint32_t height,
                                                         std::size_t stride);

// 8-bit RGBA PNG of tightly packed rows (zlib's fast level, the Up filter).
Result<std::vector<uint8_t>, std::string> encode_png_rgba(const uint8_t* rows, uint32_t width,
                                                          uint32_t height);
// Baseline JPEG of tightly packed RGBA rows, the fourth byte ignored.
Result<std::vector<uint8_t>, std::string> encode_jpeg_rgbx(const uint8_t* rows, uint32_t width,
                                                           uint32_t height, int quality);

// Pixels a page is drawn into; never zero-filled (every page clears what it uses).
struct PagePixels {
  std::unique_ptr<uint8_t[]> data;
  std::size_t size = 0;
};

// render_pdf_page drawing into `pixels`, grown when the page needs more and
// otherwise reused as it is: a caller rendering many pages keeps one buffer
// sized for the largest. The same PNG bytes as render_pdf_page. The page's
// drawing work is also taken from `import` when given, the sum of the pages
// of one import.
FileResult<std::vector<uint8_t>> render_pdf_page(std::span<const uint8_t> pdf, uint64_t page,
                                                 PagePixels& pixels, PdfImportWork* import = nullptr);

// "image is W×H px; the maximum is 8192 px per side" as Unsupported when a side
// is too long.
std::optional<FileError> side_limit_error(uint32_t width, uint32_t height);
// Image error when width × height × bytes_per_pixel, plus what the decoder
// holds besides (`working_bytes`), exceeds the budget.
std::optional<FileError> budget_error(uint32_t width, uint32_t height, uint32_t bytes_per_pixel,
                                      uint64_t working_bytes = 0);

}  // namespace varnoke::plan_codec
