#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <varnoke/app/heatmap/heatmap.hpp>
#include <varnoke/app/look/icons.hpp>
#include <varnoke/core/channel.hpp>
#include <varnoke/core/metrics.hpp>
#include <varnoke/core/text.hpp>

// The exports of the File menu's Export submenu: the heat-map image and the
// two CSV lists. Each runs on the GUI thread inside the frame its entry was
// clicked in, writes through write_export_file (a failure leaves an earlier
// file as it was) and reports its outcome in the status notice.
namespace varnoke {

struct AppState;
class Gui;

// The metric's English name in exported titles and file names: "Signal
// strength", "SNR", "SINR", "AP count", "Channel overlap", "Coverage
// requirement".
const char* export_metric_name(HeatmapMetric metric);

// The image's title line, English only: "5 GHz · SNR (dB)", "5 GHz · AP
// count" (no unit), "5 GHz · Measured SNR", "5 GHz · Measured − predicted (SNR)".
std::string export_image_title(HeatmapSource source, HeatmapMetric metric, Band band);

// What an exported image is labelled with, all taken from the raster's own
// request rather than from the view, which may already show another band or
// metric whose map has not arrived.
struct HeatmapImageLabels {
  std::string title;      // export_image_title of the raster
  std::string file_name;  // "{project}-{metric}-{band}.png", each part through sanitize_file_stem
  Band band = Band::G5;   // whose access points are drawn
  uint8_t metric = 0;     // the raster's kind: a HeatmapMetric or kDifferenceKind
};
HeatmapImageLabels heatmap_image_labels(std::string_view project_name, const MetricRaster& raster);

// The chosen path with ".png" appended when its last component has no '.'
// after its first character ("map", ".hidden", "a.b/map").
std::filesystem::path with_image_extension(const std::filesystem::path& chosen);

// Asks for a file name and writes the current heat map as an image: PNG, JPEG
// (quality 75) or BMP as the name's extension says, the plan scaled to at
// most 4096 px wide with cells, walls, access points and legend. Refuses at
// once, writing nothing, an extension of no known format. Without a map yet,
// says it is still being computed; without a project, does nothing.
void export_heatmap_image(AppState& state, Gui& gui);

// Asks for a file name and writes the current floor's access points, one row
// per radio. Without a project, does nothing.
void export_ap_list_csv(AppState& state, Gui& gui);

// Asks for a file name and writes the active survey's measurements as CSV,
// one row per network heard at a point; the outcome is a status notice.
// Without a project or an active survey on the current floor, does nothing.
void export_survey_csv(AppState& state, Gui& gui);

// [SECTION] The Export submenu

enum class ExportEntry : uint8_t { PdfReport, HeatmapImage, ApList, SurveyCsv };

struct ExportMenuEntry {
  ExportEntry entry = ExportEntry::PdfReport;
  Icon icon = Icon::PdfFile;
  TextPair label{"", ""};
};

// The submenu's four entries in their order.
std::span<const ExportMenuEntry> export_menu_entries();

// What a click on the entry does: the PDF report opens its window, the
// others run their export.
void run_export_entry(AppState& state, Gui& gui, ExportEntry entry);

}  // namespace varnoke
