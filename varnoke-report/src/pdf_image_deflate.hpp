#pragma once

#include <zlib.h>

#include <varnoke/report/pdfdoc.hpp>

// The image encoder with zlib's memory functions given, so that tests can
// make its allocations fail.
namespace varnoke::pdf {

struct DeflateMemory {
  alloc_func zalloc = Z_NULL;
  free_func zfree = Z_NULL;
  voidpf opaque = Z_NULL;
};

// encode_pdf_image through `memory`. zlib running out of memory throws
// std::bad_alloc, any other start-up failure std::runtime_error; the stream
// is ended on every path.
PdfImage encode_pdf_image(const Rgba8Image& image, const DeflateMemory& memory);

}  // namespace varnoke::pdf
