#include <turbojpeg.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "plan_import_codecs.hpp"

namespace varnoke::plan_codec {

namespace {

struct TjHandle {
  tjhandle h = tjInitDecompress();
  ~TjHandle() {
    if (h) tjDestroy(h);
  }
};

FileError tj_error(tjhandle h) {
  return FileError::image(tjGetErrorStr2(h));
}

// Each scan of a progressive file is a pass over every coefficient of the
// image; real plans need a dozen at full size. This allows 32 passes over a
// plan of the largest size, and many more over a small one.
constexpr uint64_t kMaxScanPixels = uint64_t{32} * kMaxPlanSide * kMaxPlanSide;

// What the marker segments say about the decoder's work, found without
// decoding: the frame's components and whether the whole image's
// coefficients are held at once (progressive files, or scans that do not
// carry every component), and the number of scans.
struct JpegLayout {
  bool frame = false;
  bool progressive = false;
  uint32_t width = 0, height = 0;
  struct Component {
    uint32_t h = 1, v = 1;
  };
  std::vector<Component> components;
  uint32_t first_scan_components = 0;
  uint64_t scans = 0;

  bool whole_image_buffered() const {
    return progressive || (scans > 0 && first_scan_components < components.size());
  }
  // libjpeg-turbo keeps one 16-bit coefficient per sample, blocks rounded up
  // to whole MCUs.
  uint64_t coefficient_bytes() const {
    uint32_t hmax = 1, vmax = 1;
    for (const Component& c : components) hmax = std::max(hmax, c.h), vmax = std::max(vmax, c.v);
    uint64_t total = 0;
    for (const Component& c : components) {
      const uint64_t bw = (uint64_t{width} * c.h + hmax * 8 - 1) / (hmax * 8);
      const uint64_t bh = (uint64_t{height} * c.v + vmax * 8 - 1) / (vmax * 8);
      const uint64_t rw = (bw + c.h - 1) / c.h * c.h, rh = (bh + c.v - 1) / c.v * c.v;
      total += rw * rh * 64 * 2;
    }
    return total;
  }
};

// Walks the marker segments up to the end of the image, hopping over the
// entropy-coded data after each scan header. Damaged files are left to the
// decoder: the walk stops where it cannot go on.
JpegLayout jpeg_layout(std::span<const uint8_t> b) {
  JpegLayout out;
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return out;
  std::size_t at = 2;
  while (at + 1 < b.size()) {
    if (b[at] != 0xFF) {
      ++at;  // entropy-coded data, or stray bytes before a marker
      continue;
    }
    const uint8_t m = b[at + 1];
    if (m == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (m == 0x00 || (m >= 0xD0 && m <= 0xD7) || m == 0x01 || m == 0xD8) {  // stuffed byte, RSTn, TEM, SOI
      at += 2;
      continue;
    }
    if (m == 0xD9) break;  // EOI
    if (at + 4 > b.size()) break;
    const std::size_t len = (std::size_t{b[at + 2]} << 8) | b[at + 3];
    if (len < 2 || at + 2 + len > b.size()) break;
    const uint8_t* seg = &b[at + 4];
    const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof && !out.frame && len >= 8) {
      out.frame = true;
      out.progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
      out.height = (uint32_t{seg[1]} << 8) | seg[2];
      out.width = (uint32_t{seg[3]} << 8) | seg[4];
      const std::size_t n = seg[5];
      for (std::size_t i = 0; i < n && 8 + 3 * i + 3 <= len; ++i) {
        const uint8_t hv = seg[6 + 3 * i + 1];
        out.components.push_back({std::max<uint32_t>(1, hv >> 4), std::max<uint32_t>(1, hv & 15)});
      }
    } else if (m == 0xDA && len >= 3) {
      if (out.scans++ == 0) out.first_scan_components = seg[0];
    }
    at += 2 + len;
  }
  return out;
}

}  // namespace

JpegWork jpeg_work(std::span<const uint8_t> bytes) {
  const JpegLayout layout = jpeg_layout(bytes);
  JpegWork w;
  if (!layout.frame || layout.width == 0 || layout.height == 0) return w;
  const uint64_t pixels = uint64_t{layout.width} * layout.height;
  const uint32_t components = static_cast<uint32_t>(std::max<std::size_t>(1, layout.components.size()));
  w.samples = pixels * components;
  w.passes = layout.progressive ? 2 : 1;
  const uint64_t coefficients = layout.whole_image_buffered() ? layout.coefficient_bytes() : 0;
  w.refused = budget_error(layout.width, layout.height, components, coefficients).has_value() ||
              (layout.progressive && layout.scans > kMaxScanPixels / pixels);
  return w;
}

FileResult<Rgba8Image> decode_jpeg(std::span<const uint8_t> bytes, Mode mode) {
  TjHandle tj;
  if (!tj.h) return err(FileError::image(tjGetErrorStr2(nullptr)));
  // TurboJPEG takes a non-const pointer but does not write through it.
  auto* data = const_cast<unsigned char*>(bytes.data());
  const unsigned long size = static_cast<unsigned long>(bytes.size());

  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.h, data, size, &w, &h, &subsamp, &colorspace) != 0) return err(tj_error(tj.h));
  if (w <= 0 || h <= 0) return err(FileError::image("JPEG image has no pixels"));
  const uint32_t width = static_cast<uint32_t>(w);
  const uint32_t height = static_cast<uint32_t>(h);

  uint32_t native_bpp = 3;
  if (colorspace == TJCS_GRAY) native_bpp = 1;
  if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) native_bpp = 4;
  // Files that hold every coefficient of the image while decoding cost two
  // bytes per sample on top of the pixels.
  const JpegLayout layout = jpeg_layout(bytes);
  const bool layout_known = layout.frame && layout.width == width && layout.height == height;
  const uint64_t coefficients =
      layout_known && layout.whole_image_buffered() ? layout.coefficient_bytes() : 0;
  if (auto e = budget_error(width, height, native_bpp, coefficients)) return err(*e);
  // The header alone tells that an image is too large: decoding it first
  // would take seconds and hundreds of megabytes for nothing.
  if (auto e = side_limit_error(width, height)) return err(*e);
  if (layout_known && layout.progressive &&
      layout.scans > kMaxScanPixels / std::max<uint64_t>(1, uint64_t{width} * height))
    return err(FileError::image("the progressive JPEG image has " + std::to_string(layout.scans) +
                                " scans, too many for its " + std::to_string(width) + "\u00d7" +
                                std::to_string(height) + " px"));

  Rgba8Image image;
  image.width = width;
  image.height = height;
  std::vector<uint8_t> out;
  try {
    out.resize(static_cast<std::size_t>(width) * height * 4);
  } catch (const std::bad_alloc&) {
    return err(FileError::image("not enough memory to decode the JPEG image"));
  }
  // Warnings (such as stray bytes before a marker) leave a usable image, as
  // every viewer shows it; only errors refuse the file. Each progressive scan
  // costs a pass over the whole image, so a small file of endless scans would
  // keep the decoder busy for hours: past 500 scans the file is refused.
  if (tjDecompress2(tj.h, data, size, out.data(), w, 0, h, TJPF_RGBA, TJFLAG_LIMITSCANS) != 0 &&
      tjGetErrorCode(tj.h) != TJERR_WARNING)
    return err(tj_error(tj.h));
  if (mode == Mode::Keep) image.pixels = std::move(out);
  return image;
}

Result<std::vector<uint8_t>, std::string> encode_jpeg_rgbx(const uint8_t* rows, uint32_t width,
                                                           uint32_t height, int quality) {
  if (width == 0 || height == 0 || width > 65535 || height > 65535)
    return err("a JPEG image cannot be " + std::to_string(width) + "\u00d7" + std::to_string(height) + " px");
  struct Compressor {
    tjhandle h = tjInitCompress();
    unsigned char* buf = nullptr;
    ~Compressor() {
      if (buf) tjFree(buf);
      if (h) tjDestroy(h);
    }
  } tj;
  if (!tj.h) return err(std::string("cannot create the JPEG encoder"));
  unsigned long size = 0;
  if (tjCompress2(tj.h, rows, static_cast<int>(width), 0, static_cast<int>(height), TJPF_RGBX, &tj.buf, &size,
                  TJSAMP_420, quality, 0) != 0)
    return err(std::string(tjGetErrorStr2(tj.h)));
  try {
    return std::vector<uint8_t>(tj.buf, tj.buf + size);
  } catch (const std::bad_alloc&) {
    return err(std::string("out of memory"));
  }
}

}  // namespace varnoke::plan_codec
