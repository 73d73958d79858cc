#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdf_fixture.hpp"
#include "pdf_guard.hpp"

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

// A stream object of `content` with extra dictionary entries `dict`.
inline std::string stream_object(const std::string& dict, const std::string& content) {
  return "<< " + dict + " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
         "\nendstream";
}

inline std::string repeated(const std::string& op, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += op;
  return s;
}

// One A4 page whose `count` drawings each cost MuPDF's painter the whole page
// (a mask, a group buffer, a glyph or a cell copy per object), while the
// operators stay few and cheap to count:
//   "clips"          triangle clips of the page, one after the other
//   "nested clips"   the same clips, each inside the last
//   "groups"         empty transparency groups of the page's size
//   "knockout"       knockout groups of the page's size with two fills each
//   "soft mask"      small fills under a luminosity soft mask of the page
//   "glyphs"         page-size glyphs stacked on one spot
//   "type3"          Type 3 glyphs whose procedure fills the page `count` times, five glyphs
//   "tall cells"     a tiling pattern of `count` x 0.5 pt steps whose cell is
//                    0.5 pt wide and 500,000 pt tall (count 0: up to the page's width)
inline std::string page_work_pdf(const std::string& kind, int count) {
  const std::string page_box = "/MediaBox [0 0 595 842] ";
  const std::string triangle = "0 0 m 1190 0 l 0 1684 l h W n ";
  std::string content, resources;
  std::vector<std::string> objects;
  if (kind == "clips") {
    content = "0 g " + repeated("q " + triangle + "10 10 5 5 re f Q\n", count);
  } else if (kind == "nested clips") {
    content = "0 g " + repeated("q " + triangle + "\n", count) + "10 10 5 5 re f " + repeated("Q ", count);
  } else if (kind == "groups" || kind == "knockout") {
    const bool knockout = kind == "knockout";
    resources = "/Resources << /XObject << /Fm0 5 0 R >> >>";
    objects.push_back(
        stream_object("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency" +
                          std::string(knockout ? " /K true" : "") + " >>",
                      knockout ? "0 g 10 10 5 5 re f 20 20 5 5 re f" : ""));
    content = repeated("/Fm0 Do\n", count);
  } else if (kind == "soft mask") {
    resources = "/Resources << /ExtGState << /GS0 5 0 R >> >>";
    objects.push_back("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 6 0 R >> >>");
    objects.push_back(stream_object(
        "/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency /CS /DeviceRGB >>",
        "1 g 0 0 595 842 re f"));
    content = "q /GS0 gs 0 g " + repeated("10 10 5 5 re f\n", count) + "Q";
  } else if (kind == "glyphs") {
    resources = "/Resources << /Font << /F0 5 0 R >> >>";
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    content = "0 g BT /F0 1000 Tf " + repeated("1 0 0 1 0 0 Tm (M) Tj\n", count) + "ET";
  } else if (kind == "type3") {
    resources = "/Resources << /Font << /F0 5 0 R >> >>";
    objects.push_back(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
        " /CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
        " /FirstChar 97 /LastChar 97 /Widths [0] /Resources << >> >>");
    objects.push_back(stream_object("", "0 0 0 0 1000 1000 d1 " + repeated("0 0 1000 1000 re f\n", count)));
    content = "0 g BT /F0 842 Tf 0 0 Td (aaaaa) Tj ET";
  } else if (kind == "tall cells") {
    resources = "/Resources << /Pattern << /P0 5 0 R >> >>";
    objects.push_back(
        stream_object("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 0.5 500000] /XStep 0.5 /YStep 0.5"
                      " /Resources << >>",
                      "0 g 0 0 0.5 500000 re f"));
    const double width = count > 0 ? count * 0.5 : 595;
    content = "/Pattern cs /P0 scn 0 0 " + std::to_string(width) + " 842 re f";
  }
  return make_pdf({PdfPage{page_box + resources, content}}, "", "", objects);
}

// Page limits for the scope of a test: lowered to show the backstop, or raised
// so that a test of the work count does not hang on the machine's speed.
struct ScopedPdfPageLimits {
  PdfPageLimits saved = pdf_page_limits();
  explicit ScopedPdfPageLimits(PdfPageLimits limits) { set_pdf_page_limits(limits); }
  ~ScopedPdfPageLimits() { set_pdf_page_limits(saved); }
  ScopedPdfPageLimits(const ScopedPdfPageLimits&) = delete;
  ScopedPdfPageLimits& operator=(const ScopedPdfPageLimits&) = delete;
};
inline constexpr PdfPageLimits kUnhurriedPdfPages{std::chrono::minutes(10), PdfPageLimits{}.memory};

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
