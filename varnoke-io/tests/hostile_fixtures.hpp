#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdf_fixture.hpp"

// Small files that ask a reader for far more work or memory than their size
// suggests, made in a few lines so that no large file is stored.
namespace varnoke::test {

// One A4 page filled with a tiling pattern whose cell is `step` pt square.
inline std::string tiling_pattern_pdf(double step) {
  const std::string s = std::to_string(step), half = std::to_string(step / 2);
  const std::string cell = "0 0 " + half + " " + half + " re f";
  PdfPage page;
  page.attrs = "/MediaBox [0 0 595 842] /Resources << /Pattern << /P0 5 0 R >> >>";
  page.content = "/Pattern cs /P0 scn 0 0 595 842 re f";
  return make_pdf({page}, "", "",
                  {"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + s + " " + s + "] /XStep " +
                   s + " /YStep " + s + " /Resources << >> /Length " + std::to_string(cell.size()) +
                   " >>\nstream\n" + cell + "\nendstream"});
}

// A JPEG whose frame header declares `width` × `height` px but whose scans
// hold no data: `scans` copies of a real first scan's header for a
// progressive file, the one real 16 × 16 px scan for a baseline file, or no
// scan at all when `scans` is 0. `gray` picks one component, else 4:4:4 colour.
inline std::vector<uint8_t> hollow_jpeg(uint16_t width, uint16_t height, bool progressive, int scans,
                                        bool gray = true) {
  tjhandle tj = tjInitCompress();
  std::vector<uint8_t> pixels(16 * 16 * 3, 128);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int flags = progressive ? TJFLAG_PROGRESSIVE : 0;
  if (tjCompress2(tj, pixels.data(), 16, 0, 16, TJPF_RGB, &out, &size, gray ? TJSAMP_GRAY : TJSAMP_444, 90,
                  flags) != 0)
    throw std::runtime_error(tjGetErrorStr2(tj));
  std::vector<uint8_t> small(out, out + size);
  tjFree(out);
  tjDestroy(tj);

  // Marker segments up to the first scan: patch the frame size, note the scan.
  std::vector<uint8_t> head, first_scan;
  std::size_t at = 2;
  while (at + 4 <= small.size()) {
    const uint8_t marker = small[at + 1];
    const std::size_t len = (std::size_t{small[at + 2]} << 8) | small[at + 3];
    if (marker == 0xC0 || marker == 0xC2) {
      small[at + 5] = static_cast<uint8_t>(height >> 8), small[at + 6] = static_cast<uint8_t>(height);
      small[at + 7] = static_cast<uint8_t>(width >> 8), small[at + 8] = static_cast<uint8_t>(width);
    }
    if (marker == 0xDA) {
      first_scan.assign(small.begin() + static_cast<std::ptrdiff_t>(at),
                        small.begin() + static_cast<std::ptrdiff_t>(at + 2 + len));
      break;
    }
    at += 2 + len;
  }
  head.assign(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(at));
  if (scans == 0 || progressive) {
    for (int i = 0; i < scans; ++i) head.insert(head.end(), first_scan.begin(), first_scan.end());
    head.push_back(0xFF);
    head.push_back(0xD9);
    return head;
  }
  return small;  // baseline: the real scan of the small image, then EOI
}

}  // namespace varnoke::test
