#pragma once

#include <varnoke/core/text.hpp>

// Texts of the Export submenu and of the image and CSV exports, Spanish first.
namespace varnoke::texts {

inline constexpr TextPair kHeatmapStillComputing{
    "El mapa de calor aún se está calculando; inténtalo en un momento.",
    "The heat map is still being computed; try again in a moment."};
inline constexpr TextPair kExportImageDialogTitle{"Exportar imagen del mapa de calor",
                                                  "Export heat map image"};
inline constexpr TextPair kPngImageFilter{"Imagen PNG", "PNG image"};
inline constexpr TextPair kImageSaved{"Guardado {} ({}×{} px).", "Saved {} ({}×{} px)."};
inline constexpr TextPair kCouldNotSaveImage{"No se pudo guardar {}: {}", "Could not save {}: {}"};
inline constexpr TextPair kUnsupportedImageFormat{"formato de imagen no admitido «{}» (usa png, jpg o bmp)",
                                                  "unsupported image format \"{}\" (use png, jpg or bmp)"};
inline constexpr TextPair kNotEnoughMemoryForImage{"no hay memoria suficiente para dibujar la imagen",
                                                   "not enough memory to draw the image"};

inline constexpr TextPair kExportApsDialogTitle{"Exportar puntos de acceso", "Export access points"};
inline constexpr TextPair kApsExported{"{} puntos de acceso exportados a {}.",
                                       "Exported {} access points to {}."};
inline constexpr TextPair kCouldNotExport{"No se pudo exportar: {}", "Could not export: {}"};

inline constexpr TextPair kExportSurveyDialogTitle{"Exportar mediciones (CSV)", "Export survey CSV"};
inline constexpr TextPair kSurveyExported{"Exportado {}.", "Exported {}."};

}  // namespace varnoke::texts
