/*
 * Grabs the root window of an X display as packed 8-bit RGB and writes such images out as PNG.
 * Each capture opens its own connection, fetches the whole screen in one request and converts
 * every pixel through three channel decoders built from the image's own colour masks. The PNG half
 * needs no X connection, only a filled image.
 */
#include "screen_capture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstring>
#include <memory>

namespace varnoke::test {

namespace {

// The default handler ends the process on any protocol error; a failed
// request here only fails the screenshot.
int ignore_error(Display*, XErrorEvent*) {
  return 0;
}

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ImageDestroyer {
  void operator()(XImage* i) const { XDestroyImage(i); }
};

// Bit position and width of a colour mask, to bring its channel to 8 bits.
struct Channel {
  unsigned shift = 0, bits = 0;
  // Mask 0xF800 gives shift 11 and 5 bits; an empty mask returns early, as the first loop would
  // never end on it.
  explicit Channel(unsigned long mask) {
    if (mask == 0) return;
    while (!(mask & 1)) mask >>= 1, ++shift;
    while (mask & 1) mask >>= 1, ++bits;
  }
  uint8_t of(unsigned long pixel) const {
    if (bits == 0) return 0;
    const unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
    // Wide channels drop low bits, narrow ones are stretched to the full range: with 5 bits, 31
    // becomes 255 and 16 becomes 131. The zero-width check above also keeps this from dividing by
    // zero.
    return static_cast<uint8_t>(bits >= 8 ? v >> (bits - 8) : (v * 255) / ((1ul << bits) - 1));
  }
};

}  // namespace

std::optional<Image> capture_screen(const std::string& display) {
  // The handler is process-wide and stays installed after the return.
  XSetErrorHandler(ignore_error);
  std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(display.c_str()));
  if (!d) return std::nullopt;
  const Window root = DefaultRootWindow(d.get());
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(d.get(), root, &attrs) || attrs.width <= 0 || attrs.height <= 0)
    return std::nullopt;
  std::unique_ptr<XImage, ImageDestroyer> xi(
      XGetImage(d.get(), root, 0, 0, static_cast<unsigned>(attrs.width), static_cast<unsigned>(attrs.height),
                AllPlanes, ZPixmap));
  if (!xi || xi->width != attrs.width || xi->height != attrs.height) return std::nullopt;
  const Channel r(xi->red_mask), g(xi->green_mask), b(xi->blue_mask);
  Image out;
  out.width = static_cast<uint32_t>(xi->width);
  out.height = static_cast<uint32_t>(xi->height);
  out.rgb.resize(std::size_t{out.width} * out.height * 3);
  // A 32-bit pixel in the server's byte order is read as it lies; anything
  // else pixel by pixel through the library.
  const bool direct = xi->bits_per_pixel == 32 && xi->byte_order == LSBFirst;
  for (uint32_t y = 0; y < out.height; ++y) {
    // Rows may end in padding, so the step is the image's own line length, not width * 4.
    const auto* row = reinterpret_cast<const unsigned char*>(xi->data) + std::size_t{y} * xi->bytes_per_line;
    uint8_t* dst = out.rgb.data() + std::size_t{y} * out.width * 3;
    for (uint32_t x = 0; x < out.width; ++x, dst += 3) {
      unsigned long p;
      if (direct) {
        const unsigned char* s = row + std::size_t{x} * 4;
        // Bytes 10 20 30 00 (hex) become 0x00302010, from which a red mask of 0xFF0000 takes 0x30.
        p = static_cast<unsigned long>(s[0]) | static_cast<unsigned long>(s[1]) << 8 |
            static_cast<unsigned long>(s[2]) << 16 | static_cast<unsigned long>(s[3]) << 24;
      } else {
        p = XGetPixel(xi.get(), static_cast<int>(x), static_cast<int>(y));
      }
      dst[0] = r.of(p);
      dst[1] = g.of(p);
      dst[2] = b.of(p);
    }
  }
  return out;
}

bool write_png(const Image& image, const std::string& path) {
  // libpng gets a bare pointer, so the buffer's length must be proven here.
  if (image.width == 0 || image.height == 0 ||
      image.rgb.size() != std::size_t{image.width} * image.height * 3)
    return false;
  png_image out;
  std::memset(&out, 0, sizeof out);
  out.version = PNG_IMAGE_VERSION;
  out.width = image.width;
  out.height = image.height;
  out.format = PNG_FORMAT_RGB;
  out.flags = PNG_IMAGE_FLAG_FAST;
  return png_image_write_to_file(&out, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
}

}  // namespace varnoke::test
