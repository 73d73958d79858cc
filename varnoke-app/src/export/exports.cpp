#include <varnoke/app/export/exports.hpp>

#include <new>
#include <optional>
#include <vector>

#include <varnoke/app/export/export_texts.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/io/csv_export.hpp>
#include <varnoke/io/file_names.hpp>
#include <varnoke/io/files.hpp>
#include <varnoke/io/image_encode.hpp>
#include <varnoke/io/plan_import.hpp>
#include <varnoke/report/map.hpp>

namespace varnoke {

namespace {

// The map's width bound: the plan is never drawn larger than this.
constexpr uint32_t kImageMaxWidthPx = 4096;

std::vector<FileFilter> csv_filters() {
  return {FileFilter{"CSV", {"csv"}}};
}

// The last component's extension without the dot; empty when it has none.
std::string extension_of(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

void image_failed(AppState& state, const std::filesystem::path& path, std::string_view cause) {
  set_status(state, format_text(tr(texts::kCouldNotSaveImage), {path_text(path), cause}), true);
}

}  // namespace

// [SECTION] Names and titles

const char* export_metric_name(HeatmapMetric metric) {
  switch (metric) {
    case HeatmapMetric::Signal: return "Signal strength";
    case HeatmapMetric::Snr: return "SNR";
    case HeatmapMetric::Sinr: return "SINR";
    case HeatmapMetric::ApCount: return "AP count";
    case HeatmapMetric::Overlap: return "Channel overlap";
    case HeatmapMetric::MeetsRequirements: return "Coverage requirement";
  }
  return "";
}

std::string export_image_title(HeatmapSource source, HeatmapMetric metric, Band band) {
  const std::string b = band_label(band);
  const std::string m = export_metric_name(metric);
  switch (source) {
    case HeatmapSource::Difference: return b + " · Measured − predicted (" + m + ")";
    case HeatmapSource::Measured: return b + " · Measured " + m;
    case HeatmapSource::Predicted: break;
  }
  switch (metric) {
    case HeatmapMetric::Signal: return b + " · " + m + " (dBm)";
    case HeatmapMetric::Snr:
    case HeatmapMetric::Sinr: return b + " · " + m + " (dB)";
    default: return b + " · " + m;
  }
}

HeatmapImageLabels heatmap_image_labels(std::string_view project_name, const MetricRaster& raster) {
  HeatmapImageLabels out;
  // A difference raster is kind 255 whatever source it claims.
  const HeatmapSource source = raster.kind == kDifferenceKind ? HeatmapSource::Difference : raster.source;
  out.title = export_image_title(source, raster.metric, raster.band);
  out.file_name = sanitize_file_stem(project_name) + "-" +
                  sanitize_file_stem(export_metric_name(raster.metric)) + "-" +
                  sanitize_file_stem(band_label(raster.band)) + ".png";
  out.band = raster.band;
  out.metric = raster.kind;
  return out;
}

std::filesystem::path with_image_extension(const std::filesystem::path& chosen) {
  return with_default_extension(chosen, "png");
}

// [SECTION] Heat-map image

void export_heatmap_image(AppState& state, Gui& gui) {
  if (!state.document) return;
  // Shared, so a result arriving while the dialog is open cannot free it.
  const std::shared_ptr<const MetricRaster> raster = state.heatmap_view.heatmap_raster;
  if (!raster) {
    set_status(state, tr(texts::kHeatmapStillComputing), true);
    return;
  }
  const Document& doc = *state.document;
  const HeatmapImageLabels labels = heatmap_image_labels(doc.project.name, *raster);
  auto chosen =
      dialog_path(state, gui.file_dialogs().save_file(tr(texts::kExportImageDialogTitle), labels.file_name,
                                                      {FileFilter{tr(texts::kPngImageFilter), {"png"}}}));
  if (!chosen) return;
  const std::filesystem::path path = with_image_extension(*chosen);
  // The format is known before anything is drawn: a name no encoder takes
  // costs nothing and writes nothing.
  const std::string ext = extension_of(path);
  const std::optional<ImageFormat> format = image_format_for_extension(ext);
  if (!format) {
    image_failed(state, path, format_text(tr(texts::kUnsupportedImageFormat), {ext}));
    return;
  }

  EncodedImage encoded = err(std::string());
  uint32_t width = 0, height = 0;
  try {
    // A plan that cannot be decoded leaves the map without it, silently.
    std::optional<Rgba8Image> plan;
    if (const PlanHandle& entry = current_plan(doc); entry && entry->raster) {
      auto decoded = decode_plan_image(entry->raster->ext, entry->raster->bytes);
      if (decoded) plan = std::move(decoded).value();
    }
    MapParams params;
    params.legend_title = labels.title;
    params.values = raster->values;
    params.grid = raster->grid;
    params.opacity = state.heatmap_opacity;
    params.metric = labels.metric;
    params.max_width_px = kImageMaxWidthPx;
    params.label_scale = 1.0f;
    params.show_walls = true;
    params.show_aps = true;
    params.band = static_cast<uint8_t>(labels.band);
    Rgba8Image image = render_floor_map(doc.project, plan ? &*plan : nullptr, params);
    plan.reset();
    width = image.width;
    height = image.height;
    encoded = encode_image(image, *format);
  } catch (const std::bad_alloc&) {
    image_failed(state, path, tr(texts::kNotEnoughMemoryForImage));
    return;
  }
  if (!encoded) {
    image_failed(state, path, encoded.error());
    return;
  }
  const std::vector<uint8_t>& bytes = *encoded;
  auto written =
      write_export_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!written) {
    image_failed(state, path, written.error().message);
    return;
  }
  set_status(
      state,
      format_text(tr(texts::kImageSaved), {path_text(path), std::to_string(width), std::to_string(height)}),
      false);
}

// [SECTION] CSV lists

void export_ap_list_csv(AppState& state, Gui& gui) {
  if (!state.document) return;
  const Project& project = state.document->project;
  auto path = dialog_path(
      state, gui.file_dialogs().save_file(tr(texts::kExportApsDialogTitle),
                                          sanitize_file_stem(project.name) + "-aps.csv", csv_filters()));
  if (!path) return;
  auto written = write_export_file(*path, ap_list_csv_text(project));
  if (!written) {
    set_status(state, format_text(tr(texts::kCouldNotExport), {describe_file_error(written.error())}), true);
    return;
  }
  set_status(state,
             format_text(tr(texts::kApsExported), {std::to_string(project.aps.size()), path_text(*path)}),
             false);
}

void export_survey_csv(AppState& state, Gui& gui) {
  if (!state.document) return;
  const std::vector<Survey>& surveys = state.document->project.surveys;
  if (state.active_survey >= surveys.size()) return;
  // A copy: the dialog blocks, and nothing of the document is held across it.
  const Survey survey = surveys[state.active_survey];
  // The survey's own name, unsanitised: the dialog shows it and decides what
  // can be picked.
  auto path = dialog_path(state, gui.file_dialogs().save_file(tr(texts::kExportSurveyDialogTitle),
                                                              survey.name + ".csv", csv_filters()));
  if (!path) return;
  auto written = write_export_file(*path, survey_csv_text(survey));
  if (!written) {
    set_status(state, format_text(tr(texts::kCouldNotExport), {describe_file_error(written.error())}), true);
    return;
  }
  set_status(state, format_text(tr(texts::kSurveyExported), {path_text(*path)}), false);
}

// [SECTION] The Export submenu

std::span<const ExportMenuEntry> export_menu_entries() {
  static constexpr ExportMenuEntry kEntries[] = {
      {ExportEntry::PdfReport, Icon::PdfFile, texts::kExportPdf},
      {ExportEntry::HeatmapImage, Icon::Picture, texts::kExportImage},
      {ExportEntry::ApList, Icon::Table, texts::kExportApCsv},
      {ExportEntry::SurveyCsv, Icon::Table, texts::kExportSurveyCsv},
  };
  return kEntries;
}

void run_export_entry(AppState& state, Gui& gui, ExportEntry entry) {
  if (wait_for_typing(state, [entry](AppState& s, Gui& g) { run_export_entry(s, g, entry); })) return;
  switch (entry) {
    case ExportEntry::PdfReport: state.report_window_open = true; return;
    case ExportEntry::HeatmapImage: export_heatmap_image(state, gui); return;
    case ExportEntry::ApList: export_ap_list_csv(state, gui); return;
    case ExportEntry::SurveyCsv: export_survey_csv(state, gui); return;
  }
}

}  // namespace varnoke
