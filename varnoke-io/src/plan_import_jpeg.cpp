#include <turbojpeg.h>

#include <new>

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

}  // namespace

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

  int native = TJPF_RGB;
  uint32_t native_bpp = 3;
  if (colorspace == TJCS_GRAY) {
    native = TJPF_GRAY;
    native_bpp = 1;
  } else if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
    native = TJPF_CMYK;
    native_bpp = 4;
  }
  if (auto e = budget_error(width, height, native_bpp)) return err(*e);

  // Accepted images decode straight to RGBA; an oversized one is decoded in its
  // own format only to tell damaged data from a merely large image.
  const bool rgba = !side_limit_error(width, height);
  const int format = rgba ? TJPF_RGBA : native;
  const std::size_t bpp = rgba ? 4 : native_bpp;
  Rgba8Image image;
  image.width = width;
  image.height = height;
  std::vector<uint8_t> out;
  try {
    out.resize(static_cast<std::size_t>(width) * height * bpp);
  } catch (const std::bad_alloc&) {
    return err(FileError::image("not enough memory to decode the JPEG image"));
  }
  // Warnings (such as stray bytes before a marker) leave a usable image, as
  // every viewer shows it; only errors refuse the file. Each progressive scan
  // costs a pass over the whole image, so a small file of endless scans would
  // keep the decoder busy for hours: past 500 scans the file is refused.
  if (tjDecompress2(tj.h, data, size, out.data(), w, 0, h, format, TJFLAG_LIMITSCANS) != 0 &&
      tjGetErrorCode(tj.h) != TJERR_WARNING)
    return err(tj_error(tj.h));
  if (auto e = side_limit_error(width, height)) return err(*e);
  if (mode == Mode::Keep) image.pixels = std::move(out);
  return image;
}

}  // namespace varnoke::plan_codec
