#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plan_import_codecs.hpp"

namespace varnoke::plan_codec {

namespace {

// libpng reports errors by longjmp to the setjmp of the function that called
// it. Everything such a jump may skip lives in these plain structs, owned by
// the C++ caller, so no destructor is ever bypassed and no local of a setjmp
// function is read after a jump.
struct PngMessage {
  char text[256] = {};
};

void png_error_to_message(png_structp png, png_const_charp msg) {
  auto* m = static_cast<PngMessage*>(png_get_error_ptr(png));
  std::snprintf(m->text, sizeof m->text, "%s", msg ? msg : "PNG error");
  png_longjmp(png, 1);
}
void png_ignore_warning(png_structp, png_const_charp) {}

struct MemoryReader {
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

void png_read_from_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (n > r->size - r->pos) png_error(png, "PNG data ends too early");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t native_bytes_per_pixel = 0;
  int passes = 1;
};

struct ReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  MemoryReader reader;
  PngMessage message;
  PngHeader header;
};

// Frees the libpng state on every path out of decode_png.
struct ReadGuard {
  ReadState& s;
  ~ReadGuard() {
    if (s.png) png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
  }
};

// Reads the header and sets up the conversion to 8-bit RGBA. False with the
// message set on failure.
bool read_header(ReadState& s) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_read_fn(s.png, &s.reader, png_read_from_memory);
  png_read_info(s.png, s.info);

  png_uint_32 w = 0, h = 0;
  int depth = 0, color = 0;
  png_get_IHDR(s.png, s.info, &w, &h, &depth, &color, nullptr, nullptr, nullptr);
  const bool trns = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
  // Channels of the decoded form in the file's own format (a palette expands
  // to RGB, transparency chunks add alpha).
  uint32_t channels = 0;
  switch (color) {
    case PNG_COLOR_TYPE_GRAY: channels = trns ? 2 : 1; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_RGB: channels = trns ? 4 : 3; break;
    default: channels = 4; break;
  }
  s.header.width = w;
  s.header.height = h;
  s.header.native_bytes_per_pixel = channels * (depth == 16 ? 2 : 1);

  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
  if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
  if (trns) png_set_tRNS_to_alpha(s.png);
  if (depth == 16) png_set_scale_16(s.png);
  if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s.png);
  png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
  s.header.passes = png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  if (png_get_rowbytes(s.png, s.info) != static_cast<png_size_t>(w) * 4)
    png_error(s.png, "unexpected row layout after conversion to RGBA");
  return true;
}

// Decodes every row into `rows` (one pointer per row; in Measure mode they all
// point at one scratch row).
bool read_rows(ReadState& s, png_bytep* rows) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  for (int pass = 0; pass < s.header.passes; ++pass)
    for (uint32_t y = 0; y < s.header.height; ++y) png_read_row(s.png, rows[y], nullptr);
  return true;
}

struct WriteSink {
  uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

void png_write_to_memory(png_structp png, png_bytep in, png_size_t n) {
  auto* w = static_cast<WriteSink*>(png_get_io_ptr(png));
  if (n > w->capacity - w->size) {
    std::size_t cap = w->capacity ? w->capacity : 64 * 1024;
    while (n > cap - w->size) cap *= 2;
    auto* grown = static_cast<uint8_t*>(std::realloc(w->data, cap));
    if (!grown) png_error(png, "out of memory");
    w->data = grown;
    w->capacity = cap;
  }
  std::memcpy(w->data + w->size, in, n);
  w->size += n;
}
void png_flush_nothing(png_structp) {}

struct WriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  WriteSink sink;
  PngMessage message;
};

// Rendered plans and exported maps are mostly flat areas with thin lines:
// zlib's fast level with the Up filter alone is several times quicker than
// the defaults (a 4096 px map: 0.6 s against 2.2 s) for files about a
// third larger, and the image export runs inside one frame.
bool write_rows(WriteState& s, const uint8_t* rows, uint32_t width, uint32_t height, std::size_t stride,
                int color_type) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_write_fn(s.png, &s.sink, png_write_to_memory, png_flush_nothing);
  png_set_IHDR(s.png, s.info, width, height, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(s.png, 1);
  png_set_filter(s.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(s.png, s.info);
  for (uint32_t y = 0; y < height; ++y)
    png_write_row(s.png, const_cast<png_bytep>(rows + static_cast<std::size_t>(y) * stride));
  png_write_end(s.png, nullptr);
  return true;
}

}  // namespace

FileResult<Rgba8Image> decode_png(std::span<const uint8_t> bytes, Mode mode) {
  ReadState s;
  s.reader = {bytes.data(), bytes.size(), 0};
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.message, png_error_to_message, png_ignore_warning);
  if (!s.png) return err(FileError::image("cannot create the PNG decoder"));
  ReadGuard guard{s};
  s.info = png_create_info_struct(s.png);
  if (!s.info) return err(FileError::image("cannot create the PNG decoder"));

  if (!read_header(s)) return err(FileError::image(s.message.text));
  const PngHeader h = s.header;
  if (auto e = budget_error(h.width, h.height, h.native_bytes_per_pixel)) return err(*e);

  // An image over the side limit is still decoded in full first, so that
  // damaged data reads as such; its pixels are never kept.
  const bool keep = mode == Mode::Keep && !side_limit_error(h.width, h.height);
  Rgba8Image image;
  image.width = h.width;
  image.height = h.height;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> scratch;
  try {
    rows.resize(h.height);
    if (keep) {
      image.pixels.resize(static_cast<std::size_t>(h.width) * h.height * 4);
      for (uint32_t y = 0; y < h.height; ++y)
        rows[y] = image.pixels.data() + static_cast<std::size_t>(y) * h.width * 4;
    } else {
      scratch.resize(static_cast<std::size_t>(h.width) * 4);
      for (auto& r : rows) r = scratch.data();
    }
  } catch (const std::bad_alloc&) {
    return err(FileError::image("not enough memory to decode the PNG image"));
  }
  if (!read_rows(s, rows.data())) return err(FileError::image(s.message.text));
  if (auto e = side_limit_error(h.width, h.height)) return err(*e);
  return image;
}

namespace {

Result<std::vector<uint8_t>, std::string> encode_png(const uint8_t* rows, uint32_t width, uint32_t height,
                                                     std::size_t stride, int color_type) {
  WriteState s;
  s.png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.message, png_error_to_message, png_ignore_warning);
  if (!s.png) return err(std::string("cannot create the PNG encoder"));
  s.info = png_create_info_struct(s.png);
  bool ok = s.info && write_rows(s, rows, width, height, stride, color_type);
  std::string message = s.info ? s.message.text : "cannot create the PNG encoder";
  png_destroy_write_struct(&s.png, s.info ? &s.info : nullptr);

  Result<std::vector<uint8_t>, std::string> out = err(std::move(message));
  if (ok) {
    try {
      out = std::vector<uint8_t>(s.sink.data, s.sink.data + s.sink.size);
    } catch (const std::bad_alloc&) {
      out = err(std::string("out of memory"));
    }
  }
  std::free(s.sink.data);
  return out;
}

}  // namespace

Result<std::vector<uint8_t>, std::string> encode_png_rgb(const uint8_t* rows, uint32_t width, uint32_t height,
                                                         std::size_t stride) {
  return encode_png(rows, width, height, stride, PNG_COLOR_TYPE_RGB);
}

Result<std::vector<uint8_t>, std::string> encode_png_rgba(const uint8_t* rows, uint32_t width,
                                                          uint32_t height) {
  return encode_png(rows, width, height, std::size_t{width} * 4, PNG_COLOR_TYPE_RGB_ALPHA);
}

}  // namespace varnoke::plan_codec
