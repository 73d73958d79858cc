#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <varnoke/core/channel.hpp>
#include <varnoke/core/result.hpp>
#include <varnoke/core/text.hpp>

// The project model as the application holds it in memory, its stored form,
// the floor operations and the plan scale.
namespace varnoke {

// [SECTION] Value types

struct Vec2 {
  float x = 0;
  float y = 0;
  bool operator==(const Vec2&) const = default;
};

struct Segment {
  Vec2 a;
  Vec2 b;
  bool operator==(const Segment&) const = default;
};

// Two image points (pixels) and their real distance (metres).
struct Calibration {
  Vec2 a_px;
  Vec2 b_px;
  float distance_m = 0;
  bool operator==(const Calibration&) const = default;
};

struct FloorPlan {
  uint32_t width_px = 0;
  uint32_t height_px = 0;
  std::optional<Calibration> calibration;
  bool operator==(const FloorPlan&) const = default;
};

struct FloorInfo {
  std::string name;
  float height_m = 3.0f;
  float slab_loss_db = 15.0f;
  Vec2 offset_m;
  bool operator==(const FloorInfo&) const = default;
};

// One f32 per band, indexed in Band order (2.4, 5, 6 GHz).
struct PerBand {
  std::array<float, 3> values{};
  float& operator[](Band b) { return values[band_index(b)]; }
  float operator[](Band b) const { return values[band_index(b)]; }
  bool operator==(const PerBand&) const = default;
};

struct Wall {
  Segment segment;
  uint32_t material = 0;
  std::optional<float> thickness_cm;
  bool operator==(const Wall&) const = default;
};

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

struct Material {
  uint32_t id = 0;
  std::string name;
  Rgba color;
  PerBand attenuation;
  std::optional<float> thickness_cm;
  bool operator==(const Material&) const = default;
};

struct MaterialLibrary {
  std::vector<Material> materials;
  bool operator==(const MaterialLibrary&) const = default;
};

enum class Mount : uint8_t { Ceiling = 0, Wall = 1 };

struct AntennaPattern {
  float beamwidth_deg = 360.0f;
  float front_to_back_db = 0.0f;
  bool operator==(const AntennaPattern&) const = default;
};

struct Radio {
  Channel channel;
  float tx_power = 0;
  float antenna_gain = 0;
  bool enabled = true;
  bool operator==(const Radio&) const = default;
};

struct AccessPoint {
  uint32_t id = 0;
  std::string name;
  std::string vendor;
  std::string model;
  Vec2 position;
  float height_m = 0;
  float orientation_deg = 0;
  Mount mount = Mount::Ceiling;
  AntennaPattern pattern;
  std::vector<Radio> radios;
  bool operator==(const AccessPoint&) const = default;
};

// The model new access points store when no catalog model is chosen: an
// identifier in the file, named in the reader's language wherever it is shown.
inline constexpr std::string_view kGenericModelId = "Generic";
inline bool has_generic_model(const AccessPoint& ap) {
  return ap.vendor.empty() && ap.model == kGenericModelId;
}

enum class SecurityKind : uint8_t {
  Open = 0,
  Owe = 1,
  Wep = 2,
  WpaPersonal = 3,
  Wpa2Personal = 4,
  Wpa3Personal = 5,
  Enterprise = 6,
  Unknown = 7,
};
// "open", "owe", … "unknown".
const char* security_key(SecurityKind kind);
// "Open", "OWE", … "Unknown" (same in both languages).
const char* security_label(SecurityKind kind);

struct BssReading {
  std::string bssid;
  std::string ssid;
  float rssi = 0;
  uint32_t frequency_mhz = 0;
  SecurityKind security = SecurityKind::Unknown;
  bool operator==(const BssReading&) const = default;
};

struct Measurement {
  uint32_t id = 0;
  Vec2 position;
  int64_t timestamp_ms = 0;
  std::vector<BssReading> readings;
  bool operator==(const Measurement&) const = default;
};

struct Survey {
  std::string name;
  std::string source;
  std::vector<Measurement> measurements;
  bool operator==(const Survey&) const = default;
};

struct Floor {
  FloorInfo info;
  FloorPlan plan;
  std::vector<Wall> walls;
  std::vector<AccessPoint> aps;
  std::vector<Survey> surveys;
  bool operator==(const Floor&) const = default;
};

struct FreeSpace {
  bool operator==(const FreeSpace&) const = default;
};
struct LogDistance {
  PerBand exponent;
  float ref_distance_m = 1.0f;
  bool operator==(const LogDistance&) const = default;
};
using PathLossModel = std::variant<FreeSpace, LogDistance>;

struct PropagationSettings {
  PathLossModel model = LogDistance{PerBand{{2.0f, 2.0f, 2.0f}}, 1.0f};
  float receiver_height_m = 1.0f;
  float receiver_gain = 0.0f;
  float noise_figure = 6.0f;
  bool operator==(const PropagationSettings&) const = default;
};

struct Requirements {
  float min_rssi = -67.0f;
  float min_snr = 25.0f;
  float cca_threshold = -82.0f;
  bool operator==(const Requirements&) const = default;
};

enum class InterpolationMethod : uint8_t { Idw = 0, Kriging = 1 };

struct InterpolationSettings {
  InterpolationMethod method = InterpolationMethod::Idw;
  float idw_power = 2.0f;
  uint64_t neighbors = 12;
  float max_distance_m = 6.0f;
  bool operator==(const InterpolationSettings&) const = default;
};

struct MeasuredSettings {
  InterpolationSettings interpolation;
  std::vector<std::string> ssids;
  float missing_rssi = -100.0f;
  bool operator==(const MeasuredSettings&) const = default;
};

// The open project: the active floor's contents inline, every other floor in
// `other_floors` (floor i < active_floor at entry i, floor i > active_floor at
// entry i - 1). Defaults are those of a new project, apart from the materials,
// which a new project takes from default_materials().
struct Project {
  std::string name;
  MaterialLibrary materials;
  PropagationSettings settings;
  Requirements requirements;
  float grid_cell_m = 0.25f;
  MeasuredSettings survey_settings;
  bool cross_floor = true;
  uint64_t active_floor = 0;
  FloorInfo floor_info;
  FloorPlan plan;
  std::vector<Wall> walls;
  std::vector<AccessPoint> aps;
  std::vector<Survey> surveys;
  std::vector<Floor> other_floors;
  bool operator==(const Project&) const = default;

  std::size_t floor_count() const { return other_floors.size() + 1; }
};

// Stored form. The last four members are the single-floor form of older files:
// read, never written.
struct ProjectRepr {
  std::string name;
  MaterialLibrary materials;
  PropagationSettings settings;
  Requirements requirements;
  float grid_cell_m = 0.25f;
  MeasuredSettings survey_settings;
  bool cross_floor = true;
  uint64_t active_floor = 0;
  std::vector<Floor> floors;
  std::optional<FloorPlan> plan;
  std::vector<Wall> walls;
  std::vector<AccessPoint> aps;
  std::vector<Survey> surveys;
  bool operator==(const ProjectRepr&) const = default;
};

// [SECTION] Whole projects

// The twelve preset materials, ids 1 to 12.
MaterialLibrary default_materials();

// A new project for an imported plan file: name from the path (last extension
// dropped, "Untitled" without a file name), the first page's size, and one
// further floor per extra page size in `pages_px`.
struct PlanSize {
  uint32_t width_px = 0;
  uint32_t height_px = 0;
};
Project new_project(const std::string& plan_path, const std::vector<PlanSize>& pages_px);
// "plan.final.png" -> "plan.final"; "" or a path ending in a separator -> "Untitled".
std::string project_name_from_path(const std::string& path);

Project clone_project(const Project& project);

// Fails with "project has no floors" when there are neither floors nor a
// single-floor plan. An active index past the last floor selects the last.
Result<Project, std::string> project_from_repr(ProjectRepr repr);
ProjectRepr project_to_repr(Project project);

// Fills the reference thickness of materials without one from the preset of
// exactly the same name.
void fill_legacy_material_thickness(MaterialLibrary& library);
// Removes every material with the id; true when at least one went.
bool remove_material(MaterialLibrary& library, uint32_t id);

// [SECTION] Floors

void insert_floor(Project& project, std::size_t index, Floor floor);
std::optional<Floor> remove_floor(Project& project, std::size_t index);
void set_active_floor(Project& project, std::size_t index);
std::vector<Floor> all_floors(const Project& project);
Project project_for_floor(const Project& project, std::size_t index);
// Index past the last floor stops the program.
float slab_loss_between(const Project& project, std::size_t a, std::size_t b);
// Sum of the heights of the floors below `index`.
float floor_elevation(const Project& project, std::size_t index);
// The active floor's access points plus, with cross_floor, moved and weakened
// copies of those up to two floors above and below.
std::vector<AccessPoint> visible_access_points(const Project& project);
// Index past the last floor stops the program.
std::string floor_display_name(const Project& project, std::size_t index, Lang lang);
std::vector<Band> bands_in_use(const Project& project);

// Read access to floor i without moving floors (i past the last: the last).
struct FloorView {
  const FloorInfo& info;
  const FloorPlan& plan;
  const std::vector<Wall>& walls;
  const std::vector<AccessPoint>& aps;
  const std::vector<Survey>& surveys;
};
FloorView floor_view(const Project& project, std::size_t index);

// [SECTION] Plan scale

inline constexpr float kDefaultPixelsPerMetre = 20.0f;

// A calibration is usable when its distance is finite and positive, its points
// are finite and more than 1 px apart, and the resulting scale is finite and
// positive. An unusable one is kept as stored but treated as absent.
bool calibration_usable(const Calibration& c);
// |a_px - b_px| / distance_m for a usable calibration, else 20.
float pixels_per_metre(const FloorPlan& plan);

struct SizeM {
  float width = 0;
  float height = 0;
  bool operator==(const SizeM&) const = default;
};
SizeM plan_size_m(const FloorPlan& plan);
Vec2 metres_to_pixels(const FloorPlan& plan, Vec2 metres);
Vec2 pixels_to_metres(const FloorPlan& plan, Vec2 pixels);

// Replaces the plan's calibration and scales the geometry so that it stays on
// the same image pixels. Does nothing at all when the new calibration is
// present but unusable, or when scaling would make a coordinate non-finite.
void rescale_floor_geometry(FloorPlan& plan, const std::optional<Calibration>& calibration,
                            std::vector<Wall>& walls, std::vector<AccessPoint>& aps,
                            std::vector<Survey>& surveys);
void set_calibration(Project& project, const std::optional<Calibration>& calibration);
// Number of other floors of the same pixel size, without a calibration of their
// own, that took the active floor's.
std::size_t propagate_calibration(Project& project);

}  // namespace varnoke
