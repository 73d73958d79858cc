#pragma once

#include <turbojpeg.h>
#include <zlib.h>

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


// `data` through zlib, as a FlateDecode stream holds it.
inline std::string deflated(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), 9) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(size);
  return out;
}

inline std::string be32_bytes(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A one-page PDF whose only cross-reference section is a stream of the given
// /Size, /W and /Index (an empty one: MuPDF reads what the dictionary lists).
inline std::string xref_stream_pdf(uint64_t size, const std::string& w, const std::string& index) {
  std::string pdf = "%PDF-1.5\n";
  const std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>",
                                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"};
  for (std::size_t i = 0; i < objs.size(); ++i) pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  const std::size_t at = pdf.size();
  pdf += "4 0 obj\n<< /Type /XRef /Size " + std::to_string(size) + " /W " + w + " /Index " + index +
         " /Root 1 0 R /Length 0 >>\nstream\n\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  return pdf;
}

// One A4 page drawing the image XObject `image` (its dictionary and data)
// over the whole page.
inline std::string image_page_pdf(const std::string& dict, const std::string& data) {
  PdfPage page;
  page.attrs = "/MediaBox [0 0 595 842] /Resources << /XObject << /Im0 5 0 R >> >>";
  page.content = "q 595 0 0 842 0 0 cm /Im0 Do Q";
  return make_pdf({page}, "", "", {stream_object("/Type /XObject /Subtype /Image " + dict, data)});
}

// The hostile files of each kind the reader's own limits used to miss, a few
// hundred bytes to a few KB each, and what refuses them.
struct HostilePdf {
  const char* name;
  std::string pdf;
  const char* refusal;  // the text after "invalid file: cannot read PDF: "
  bool slow = false;     // refused only after the reader's own second of work
};

inline std::vector<HostilePdf> hostile_pdfs() {
  std::vector<HostilePdf> out;
  out.push_back({"an xref stream listing one range 1000 times with no entry width",
                 xref_stream_pdf(5, "[0 0 0]", "[" + repeated("0 5 ", 1000) + "]"),
                 "the cross-reference stream's entries have no width"});
  out.push_back({"an xref stream listing one range twice", xref_stream_pdf(5, "[1 2 1]", "[0 5 0 5]"),
                 "the cross-reference stream lists the same entries more than once"});
  out.push_back({"an xref stream listing entries past its /Size", xref_stream_pdf(5, "[1 2 1]", "[0 3 1000000 5]"),
                 "the cross-reference stream lists entries beyond its /Size"});
  out.push_back({"a 600-byte file declaring 6 million objects", xref_stream_pdf(6'000'000, "[1 2 1]", "[0 6000000]"),
                 "the cross-reference table declares more entries than the file can hold"});
  // A JPX codestream whose size marker says 20000 x 20000 x 3, under a
  // dictionary of 100 x 100.
  std::string siz = "\xFF\x4F\xFF\x51" + std::string("\x00\x29\x00\x00", 4) + be32_bytes(20000) +
                    be32_bytes(20000) + be32_bytes(0) + be32_bytes(0) + be32_bytes(20000) + be32_bytes(20000) +
                    be32_bytes(0) + be32_bytes(0) + std::string("\x00\x03\x07\x01\x01\x07\x01\x01\x07\x01\x01", 11) +
                    "\xFF\xD9";
  out.push_back({"a JPX image of 20000 x 20000 px in 100 x 100",
                 image_page_pdf("/Width 100 /Height 100 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode", siz),
                 kPdfTooComplex});
  const std::vector<uint8_t> jpeg = hollow_jpeg(23170, 23170, true, 480, false);
  out.push_back({"a progressive JPEG of 23170 x 23170 px and 480 scans",
                 image_page_pdf("/Width 23170 /Height 23170 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                std::string(jpeg.begin(), jpeg.end())),
                 kPdfTooComplex});
  // JBIG2 segments: a page of 40000 x 40000 and a generic region as large,
  // under a dictionary of 16 x 16.
  const std::string page_info = be32_bytes(0) + std::string("\x30\x00\x01", 3) + be32_bytes(19) + be32_bytes(40000) +
                                be32_bytes(40000) + be32_bytes(0) + be32_bytes(0) + std::string("\x00\x00\x00", 3);
  const std::string region = be32_bytes(1) + std::string("\x26\x00\x01", 3) + be32_bytes(26) + be32_bytes(40000) +
                             be32_bytes(40000) + be32_bytes(0) + be32_bytes(0) + std::string(10, '\0');
  out.push_back({"a JBIG2 region of 40000 x 40000 px in 16 x 16",
                 image_page_pdf("/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
                                page_info + region),
                 kPdfTooComplex});
  out.push_back({"an image of 4 G samples Flate-compressed twice",
                 image_page_pdf("/Width 65536 /Height 65536 /ColorSpace /DeviceGray /BitsPerComponent 8"
                                " /Filter [/FlateDecode /FlateDecode]",
                                deflated(deflated(std::string(1 << 16, '\0')))),
                 kPdfTooComplex});
  {
    PdfPage page;
    page.attrs = "/MediaBox [0 0 595 842] /Resources << /Shading << /Sh0 5 0 R >> >>";
    page.content = "/Sh0 sh";
    out.push_back({"a mesh shading of 48 MiB of vertex data",
                   make_pdf({page}, "", "",
                            {stream_object("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 16"
                                           " /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 595 0 842 0 1]"
                                           " /Filter /FlateDecode",
                                           deflated(std::string(std::size_t{48} << 20, '\0')))}),
                   kPdfTooComplex});
  }
  {
    out.push_back({"one Tj of 5 million glyphs",
                   make_pdf({PdfPage{"/MediaBox [0 0 595 842] /Resources << /Font << /F0 5 0 R >> >>", ""}}, "", "",
                            {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}),
                   kPdfTooComplex, true});
    // The content replaced by a Flate stream of the one long string.
    std::string& pdf = out.back().pdf;
    const std::string text = deflated("0 g BT /F0 1 Tf 10 10 Td (" + std::string(5'000'000, 'a') + ") Tj ET");
    const std::string plain = "4 0 obj\n<< /Length 0 >>\nstream\n\nendstream";
    const std::size_t at = pdf.find(plain);
    pdf.replace(at, plain.size(), "4 0 obj\n" + stream_object("/Filter /FlateDecode", text));
    // Offsets after it moved: let MuPDF rebuild the table, as it does for
    // any damaged file.
  }
  {
    // Forms of nothing, each running the one below it a hundred times.
    PdfPage page;
    page.attrs = "/MediaBox [0 0 595 842] /Resources << /XObject << /F 9 0 R >> >>";
    page.content = "/F Do";
    std::vector<std::string> forms;
    forms.push_back(stream_object("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", ""));
    for (int level = 1; level <= 4; ++level)
      forms.push_back(stream_object("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F " +
                                        std::to_string(4 + level) + " 0 R >> >>",
                                    repeated("/F Do ", 100)));
    out.push_back({"empty forms run 100 million times", make_pdf({page}, "", "", forms), kPdfTooComplex, true});
  }
  {
    // Strokes of 50 short pieces each, scattered over an A1 sheet: each one's
    // bound is the page.
    std::string c = "0 G 0.3 w\n";
    for (int s = 0; s < 4000 * 50; ++s) {
      c += std::to_string(40 + (s * 37) % 2300) + " " + std::to_string(40 + (s * 53) % 1600) + " m " +
           std::to_string(48 + (s * 37) % 2300) + " " + std::to_string(40 + (s * 53) % 1600 + s % 7) + " l\n";
      if (s % 50 == 49) c += "S\n";
    }
    PdfPage page{"/MediaBox [0 0 2384 1684]", ""};
    out.push_back({"4000 strokes of pieces scattered over the page", make_pdf({page}), kPdfTooComplex});
    std::string& pdf = out.back().pdf;
    const std::string plain = "4 0 obj\n<< /Length 0 >>\nstream\n\nendstream";
    pdf.replace(pdf.find(plain), plain.size(), "4 0 obj\n" + stream_object("/Filter /FlateDecode", deflated(c)));
  }
  {
    // Forty pages, each just under the page's limit.
    std::vector<PdfPage> pages(40, PdfPage{"/MediaBox [0 0 595 842]", "0 g " + repeated("0 0 595 842 re f\n", 90)});
    out.push_back({"40 pages each just under the page limit", make_pdf(pages), kPdfTooComplex, true});
  }
  return out;
}

}  // namespace varnoke::test
