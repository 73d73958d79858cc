#pragma once

#include <mupdf/fitz.h>

#include <cstdint>

// A bound on the drawing work of a PDF page, checked before a renderer (the
// plan raster, the wall mask) spends it: a page of a few hundred bytes can
// ask for hours of painting (a tiling pattern of a tiny step), which MuPDF's
// own abort does not stop.
namespace varnoke {

// Work units: one per path segment, per glyph, per image or shading and per
// pattern tile, plus the device pixels painted (clipped to the raster and the
// current clip) at the rates below. Far above any real plan, which stays
// under a million; at the plan render size it still allows about a hundred
// full-page fills, fifty full-page images or three full-page shadings.
inline constexpr uint64_t kMaxPdfDrawingWork = 20'000'000;

// Pixels per unit, from MuPDF's painting speed: fills, strokes and tile
// copies run at about a gigapixel a second, images about half that and
// smooth shadings some fifty times slower.
inline constexpr double kPdfFillPixelsPerUnit = 64;
inline constexpr double kPdfImagePixelsPerUnit = 32;
inline constexpr double kPdfShadePixelsPerUnit = 2;

// The failure text behind "cannot read PDF: ".
inline constexpr const char* kPdfTooComplex = "the drawing is too complex";

// Walks `page` once with a counting device, as a renderer would draw it
// through `ctm` onto `area` (device space), and tells whether its work exceeds
// `budget`; the walk stops early once it does. Runs MuPDF code: call it inside
// an fz_try region, where its errors arrive.
bool pdf_drawing_too_complex(fz_context* ctx, fz_page* page, fz_matrix ctm, fz_rect area,
                             uint64_t budget = kMaxPdfDrawingWork);

}  // namespace varnoke
