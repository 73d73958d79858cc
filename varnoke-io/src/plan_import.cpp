/*
 * Loads a floor plan file for the program to keep. The lower-cased extension chooses the path, and
 * the whole file is read into memory. A PNG or JPEG is decoded once to prove it sound and to learn
 * its size, then stored as its original bytes. A PDF goes to the worker process, and each returned
 * page becomes a PNG plan that carries the source document and its page index. Failures travel
 * back as FileError values, and the two limit checks at the top serve the codecs as well.
 */
#include <varnoke/io/plan_import.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include <varnoke/core/numeric.hpp>

#include "pdf_worker.hpp"
#include "plan_import_codecs.hpp"
#include <varnoke/core/text_format.hpp>

namespace varnoke {

namespace plan_codec {

// Each side is tested on its own, and a side equal to the limit passes: 8192×8192 is accepted,
// while 8193×1 is refused despite its few pixels.
std::optional<FileError> side_limit_error(uint32_t width, uint32_t height) {
  if (width <= kMaxPlanSide && height <= kMaxPlanSide) return std::nullopt;
  return FileError::unsupported("image is " + std::to_string(width) + "\u00d7" + std::to_string(height) +
                                " px; the maximum is " + std::to_string(kMaxPlanSide) + " px per side");
}

std::optional<FileError> budget_error(uint32_t width, uint32_t height, uint32_t bytes_per_pixel,
                                      uint64_t working_bytes) {
  // At most 2^32 * 2^32 * 8 would wrap, so the product is checked.
  uint64_t need = 0;
  // The product of two 32-bit sides always fits in 64 bits, so only the multiplication by the
  // bytes per pixel can overflow. For example, 8192×8192 at 3 bytes needs 201326592 bytes before
  // the working bytes are added.
  bool fits = checked_mul_u64(uint64_t{width} * height, bytes_per_pixel, need);
  // Comparing with the room left below UINT64_MAX keeps this test from wrapping itself, which
  // adding first would not.
  if (fits && working_bytes > UINT64_MAX - need) fits = false;
  if (fits) need += working_bytes;
  if (fits && need <= kDecodeBudgetBytes) return std::nullopt;
  // After an overflow `need` holds no usable total, so the message gives a bound instead of a
  // number.
  const std::string amount = fits ? std::to_string(need) + " bytes" : "more than 2^64 bytes";
  return FileError::image("decoding " + std::to_string(width) + "\u00d7" + std::to_string(height) +
                          " px needs " + amount + ", over the memory limit of " +
                          std::to_string(kDecodeBudgetBytes) + " bytes");
}

// The extension is matched exactly, so callers pass it in lower case and without the dot.
FileResult<Rgba8Image> decode(std::string_view ext, std::span<const uint8_t> bytes, Mode mode) {
  if (ext == "png") return decode_png(bytes, mode);
  if (ext == "jpg" || ext == "jpeg") return decode_jpeg(bytes, mode);
  return err(FileError::unsupported("image type " + std::string(ext)));
}

}  // namespace plan_codec

namespace {

enum class PlanKind : uint8_t { Png, Jpeg, Pdf, Other };

// The file name's part after its last '.', ASCII-lower-cased; empty when there
// is none (no file name, "..", no '.', or a leading '.' only) or when it is not
// valid UTF-8.
std::string plan_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "..") return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  // The last dot counts: "Plan.v2.PNG" ends up as "png", and "plan." gives an empty extension.
  std::string ext = name.substr(dot + 1);
  if (invalid_utf8_offset(ext) != std::string_view::npos) return {};
  // Bytes of multi-byte UTF-8 characters lie outside A to Z, so they pass through unchanged.
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

PlanKind plan_kind(std::string_view ext) {
  if (ext == "png") return PlanKind::Png;
  if (ext == "jpg" || ext == "jpeg") return PlanKind::Jpeg;
  if (ext == "pdf") return PlanKind::Pdf;
  return PlanKind::Other;
}

FileError unsupported_format(std::string_view ext) {
  return FileError::unsupported("floor plan format " + std::string(ext) + " (use PNG, JPEG or PDF)");
}

struct File {
  std::FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
};

// Grows the buffer by 1 MiB a round, reads into the new tail and trims it to what arrived. A file
// of exactly 1 MiB takes a second round that reads nothing; an empty file yields an empty vector,
// not an error.
FileResult<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path) {
  File file;
  // Cleared so that a value left by an earlier call is not reported as the reason this open
  // failed.
  errno = 0;
#ifdef _WIN32
  file.f = _wfopen(path.c_str(), L"rb");
#else
  file.f = std::fopen(path.c_str(), "rbe");  // close-on-exec
#endif
  if (!file.f) return err(FileError::from_errno(errno ? errno : ENOENT));
  std::vector<uint8_t> out;
  try {
    constexpr std::size_t kChunk = 1 << 20;
    for (;;) {
      const std::size_t used = out.size();
      out.resize(used + kChunk);
      const std::size_t got = std::fread(out.data() + used, 1, kChunk, file.f);
      out.resize(used + got);
      // A short read means end of file or a read error alike; ferror tells them apart after the
      // loop.
      if (got < kChunk) break;
    }
  } catch (const std::bad_alloc&) {
    return err(FileError::io("the file is too large to read into memory"));
  }
  if (std::ferror(file.f)) return err(FileError::from_errno(errno ? errno : EIO));
  return out;
}

FileResult<PlanImageSize> measure(std::string_view ext, std::span<const uint8_t> bytes) {
  auto image = plan_codec::decode(ext, bytes, plan_codec::Mode::Measure);
  if (!image) return err(std::move(image).error());
  return PlanImageSize{image->width, image->height};
}

// The position in the list doubles as the page index, so `pages` must start at page 0 and have no
// gaps.
std::vector<ImportedPlan> plans_of(std::vector<PdfPagePlan>&& pages, const SharedBytes& pdf) {
  std::vector<ImportedPlan> plans;
  plans.reserve(pages.size());
  for (std::size_t k = 0; k < pages.size(); ++k)
    plans.push_back(ImportedPlan{"png", std::move(pages[k].png), pages[k].image, pdf, k});
  return plans;
}

}  // namespace

StoredPlan floor_plan_copy(const ImportedPlan& plan) {
  return StoredPlan{RasterBytes{plan.ext, plan.bytes}, plan.pdf, plan.page};
}

// Takes over the plan's buffers, so the caller must not rely on their contents afterwards.
StoredPlan floor_plan_copy(ImportedPlan&& plan) {
  return StoredPlan{RasterBytes{std::move(plan.ext), std::move(plan.bytes)}, std::move(plan.pdf), plan.page};
}

FileResult<Rgba8Image> decode_plan_image(std::string_view ext, std::span<const uint8_t> bytes) {
  return plan_codec::decode(ext, bytes, plan_codec::Mode::Keep);
}

FileResult<ImportedPlan> import_plan(const std::filesystem::path& path) {
  return import_plan(path, PlanImportControl{});
}

FileResult<ImportedPlan> import_plan(const std::filesystem::path& path, const PlanImportControl& control) {
  const std::string ext = plan_extension(path);
  const PlanKind kind = plan_kind(ext);
  // Refused before the file is opened, so an unsupported name gives this error even when no such
  // file exists.
  if (kind == PlanKind::Other) return err(unsupported_format(ext));

  auto content = read_whole_file(path);
  if (!content) return err(std::move(content).error());
  if (kind == PlanKind::Pdf) {
    const SharedBytes pdf(std::move(content).value());
    auto pages = pdf_pages_in_worker(*pdf, 1, control.progress, control.cancel);
    if (!pages) return err(std::move(pages).error());
    // Guards the front() below, which is undefined on an empty vector.
    if (pages->empty()) return err(FileError::invalid_file("the PDF has no page 1"));
    return std::move(plans_of(std::move(pages).value(), pdf).front());
  }

  // Both JPEG spellings are stored as "jpg".
  const std::string stored_ext = kind == PlanKind::Png ? "png" : "jpg";
  // Measured before the bytes are moved into the result.
  auto size = measure(stored_ext, *content);
  if (!size) return err(std::move(size).error());
  return ImportedPlan{stored_ext, std::move(content).value(), *size, std::nullopt, 0};
}

FileResult<std::vector<ImportedPlan>> import_plans(const std::filesystem::path& path) {
  return import_plans(path, PlanImportControl{});
}

FileResult<std::vector<ImportedPlan>> import_plans(const std::filesystem::path& path,
                                                   const PlanImportControl& control) {
  if (plan_kind(plan_extension(path)) != PlanKind::Pdf) {
    // Unsupported types come this way too and get their error from import_plan. The control is not
    // passed on, since the image path neither reports progress nor asks for cancellation.
    auto plan = import_plan(path);
    if (!plan) return err(std::move(plan).error());
    std::vector<ImportedPlan> one;
    one.push_back(std::move(plan).value());
    return one;
  }

  auto content = read_whole_file(path);
  if (!content) return err(std::move(content).error());
  const SharedBytes pdf(std::move(content).value());
  // The file is the user's: its pages are drawn in the worker process.
  auto pages = pdf_pages_in_worker(*pdf, kMaxPdfPages, control.progress, control.cancel);
  if (!pages) return err(std::move(pages).error());
  // No pages would give an empty list here, where import_plan returns an error.
  return plans_of(std::move(pages).value(), pdf);
}

}  // namespace varnoke
