// Reading "project.json": the header (with text positions) and the second
// pass that turns the value tree of "project" into a ProjectRepr.
//
// [SECTION] Record reading
// [SECTION] Settings records
// [SECTION] Floors, walls and access points
// [SECTION] Surveys
// [SECTION] The project object
// [SECTION] Header and source information

#include <algorithm>
#include <array>
#include <iterator>
#include <functional>
#include <span>

#include <varnoke/core/invariant.hpp>

#include "json_text.hpp"
#include "project_json.hpp"

namespace varnoke {
namespace {

// [SECTION] Record reading

// Every member name some record of the document reads, in byte order. The
// first pass builds no other member (see read_header); read_record checks
// that its fields are all here.
// clang-format off
constexpr std::string_view kKnownMembers[] = {
    "2.4GHz", "5GHz", "6GHz", "a", "a_px", "active_floor", "antenna_gain", "aps", "attenuation",
    "b", "b_px", "band", "beamwidth_deg", "bssid", "calibration", "cca_threshold", "channel",
    "color", "cross_floor", "distance_m", "enabled", "exponent", "floors", "format",
    "format_version", "frequency_mhz", "front_to_back_db", "grid_cell_m", "height_m", "height_px",
    "id", "idw_power", "info", "interpolation", "material", "materials", "max_distance_m",
    "measurements", "method", "min_rssi", "min_snr", "missing_rssi", "model", "mount", "name",
    "neighbors", "noise_figure", "number", "offset_m", "orientation_deg", "pattern", "plan",
    "position", "project", "radios", "readings", "receiver_gain", "receiver_height_m",
    "ref_distance_m", "requirements", "rssi", "security", "segment", "settings", "slab_loss_db",
    "source", "ssid", "ssids", "survey_settings", "surveys", "thickness_cm", "timestamp_ms",
    "tx_power", "type", "vendor", "walls", "width", "width_px", "x", "y",
};
// clang-format on

bool known_member(std::string_view name) {
  // Binary search needs kKnownMembers in strict byte order, where '_' sorts before lower-case
  // letters, so "a_px" stands before "active_floor". A name put in the wrong place can be missed
  // here although it is in the list. Both the filter of the first pass and the check in
  // read_record depend on this answer.
  return std::binary_search(std::begin(kKnownMembers), std::end(kKnownMembers), name);
}

// What a record does when a member is not there. An object complains only about Required, while an
// array also complains about OptionalInObject. A member that is present as null still goes to its
// read function, which alone decides whether null is accepted.
enum class Presence : uint8_t {
  Required,
  Defaulted,         // takes the record's default when absent
  Optional,          // absent when missing or null
  OptionalInObject,  // absent when missing from an object, yet a positional form must hold it
};

// One member of a record T. The read function writes straight into its place in T. It is a plain
// function pointer, so the lambdas in the tables can't capture anything, and the tables can be
// constexpr.
template <typename T>
struct Field {
  std::string_view name;
  Presence presence;
  ReadError (*read)(const Json&, T&);
};

// Everything read_record needs to know about a record. The order of the fields is also the order
// of the elements in the array form, so moving or inserting a field changes which arrays are
// understood.
template <typename T>
struct RecordSpec {
  std::string_view expecting;    // "struct Floor"
  // Used when an array is too short. The count in the text is written by hand and nothing compares
  // it with the table, so change it together with the fields.
  std::string_view length_text;  // "struct Floor with 5 elements"
  std::span<const Field<T>> fields;
};

// An object's members are read in the tree's (byte) order of their names, so
// of several faulty members the one sorting first is reported; then the
// first absent required member in declared order is named. An array lists
// the members positionally. `skip_key` and `first` let a tagged record set
// its tag aside without copying the rest.
template <typename T>
ReadError read_record(const Json& v, const RecordSpec<T>& spec, T& out, std::string_view skip_key = {},
                      std::size_t first = 0) {
  // Members are read into a fresh value, which supplies the defaults for absent ones. It reaches
  // `out` only at the end, so a failure halfway leaves the caller's record as it was.
  T value{};
  const auto& fields = spec.fields;
  // Worked out once for each T, from the fields of the first call. The answer is reused for later
  // calls, which suits one table for each record type.
  static const bool all_known =
      std::all_of(fields.begin(), fields.end(), [](const Field<T>& f) { return known_member(f.name); });
  // A field missing from the list would be dropped by the first pass and look absent here: a
  // required one would be reported as missing, and a defaulted one would silently lose the value
  // in the file. Stopping at once makes a forgotten list entry show up on the first read of that
  // record.
  if (!all_known) invariant_failed("a project member is missing from the known member names");
  if (v.is_object()) {
    // One flag for each field, by its index in the table. A table may therefore hold at most 16
    // fields; the longest one, ProjectRepr, has 13.
    std::array<bool, 16> seen{};
    for (auto it = v.begin(); it != v.end(); ++it) {
      // An empty skip_key means the record has no tag, so nothing is set aside.
      if (!skip_key.empty() && it.key() == skip_key) continue;
      // A name that belongs to another record passes the first pass but matches nothing here, and
      // is ignored without an error. An "ssid" inside a wall is such a case.
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name != it.key()) continue;
        // Set before the value is read, so a member counts as present whatever its value is. A
        // null in a required member is thus left to the read function and is not reported as
        // missing.
        seen[i] = true;
        if (ReadError e = fields[i].read(it.value(), value)) return e;
        break;
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (!seen[i] && fields[i].presence == Presence::Required) return missing_field(fields[i].name);
  } else if (v.is_array()) {
    // Number of elements after the tag. The min keeps the unsigned subtraction from wrapping when
    // the array is shorter than `first`. With first = 1, an array of 3 gives n = 2 and an empty
    // one gives 0.
    const std::size_t n = v.size() - std::min(first, v.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < n) {
        if (ReadError e = fields[i].read(v[first + i], value)) return e;
      } else if (fields[i].presence == Presence::Required ||
                 fields[i].presence == Presence::OptionalInObject) {
        // Elements can be left out only at the end, and only while the remaining fields are
        // Defaulted or Optional. For a FloorPlan, [800, 600] fails with length 2 because
        // calibration is OptionalInObject, while [800, 600, null] is read. The object form may
        // simply omit calibration.
        return invalid_length(n, spec.length_text);
      }
    }
    // Checked after the fields, so a faulty element is reported before a surplus one. The tag is
    // not part of the reported length.
    if (n > fields.size()) return invalid_length(n, "fewer elements in array");
  } else {
    return invalid_type(v, spec.expecting);
  }
  out = std::move(value);
  return std::nullopt;
}

// Takes the field count from the array itself. The result keeps only a span over that array, so
// the table must outlive the spec; the readers below make both static constexpr for this reason.
template <typename T, std::size_t N>
constexpr RecordSpec<T> record(std::string_view expecting, std::string_view length_text,
                               const Field<T> (&fields)[N]) {
  return {expecting, length_text, std::span<const Field<T>>(fields, N)};
}

constexpr Presence kReq = Presence::Required;
constexpr Presence kDef = Presence::Defaulted;
constexpr Presence kOpt = Presence::Optional;

// The pattern of most readers below: a table of fields, a spec made from it, and one call of
// read_record. Both {"x": 1, "y": 2} and [1, 2] give the same point.
ReadError read_vec2(const Json& v, Vec2& out) {
  static constexpr Field<Vec2> kFields[] = {
      {"x", kReq, [](const Json& j, Vec2& p) { return read_f32(j, p.x); }},
      {"y", kReq, [](const Json& j, Vec2& p) { return read_f32(j, p.y); }},
  };
  static constexpr auto kSpec = record("struct Vec2", "struct Vec2 with 2 elements", kFields);
  return read_record(v, kSpec, out);
}

// [SECTION] Settings records

ReadError read_per_band(const Json& v, PerBand& out) {
  // The position in `values` follows the band order of read_band: 2.4GHz is 0, 5GHz is 1 and 6GHz
  // is 2. Keep the two in step, or values would be stored under another band.
  static constexpr Field<PerBand> kFields[] = {
      {"2.4GHz", kReq, [](const Json& j, PerBand& p) { return read_f32(j, p.values[0]); }},
      {"5GHz", kReq, [](const Json& j, PerBand& p) { return read_f32(j, p.values[1]); }},
      {"6GHz", kReq, [](const Json& j, PerBand& p) { return read_f32(j, p.values[2]); }},
  };
  static constexpr auto kSpec = record("struct PerBand", "struct PerBand with 3 elements", kFields);
  return read_record(v, kSpec, out);
}

// A colour has no object form, so it doesn't go through read_record. The four bytes are collected
// first and `out` is assigned only when all of them and the length are right.
ReadError read_color(const Json& v, Rgba& out) {
  constexpr std::string_view kExpected = "an array of length 4";
  if (!v.is_array()) return invalid_type(v, kExpected);
  uint8_t c[4] = {};
  for (std::size_t i = 0; i < 4; ++i) {
    // The length is tested as the elements are consumed, so a bad element is reported before a
    // wrong length. [1, 2, 3] reads three values and then fails with length 3, while a faulty
    // second element fails at that element.
    if (i >= v.size()) return invalid_length(v.size(), kExpected);
    if (ReadError e = read_u8(v[i], c[i])) return e;
  }
  if (v.size() > 4) return invalid_length(v.size(), "fewer elements in array");
  out = Rgba{c[0], c[1], c[2], c[3]};
  return std::nullopt;
}

ReadError read_material(const Json& v, Material& out) {
  static constexpr Field<Material> kFields[] = {
      {"id", kReq, [](const Json& j, Material& m) { return read_u32(j, m.id); }},
      {"name", kReq, [](const Json& j, Material& m) { return read_string(j, m.name); }},
      {"color", kReq, [](const Json& j, Material& m) { return read_color(j, m.color); }},
      {"attenuation", kReq, [](const Json& j, Material& m) { return read_per_band(j, m.attenuation); }},
      {"thickness_cm", kOpt, [](const Json& j, Material& m) { return read_optional_f32(j, m.thickness_cm); }},
  };
  static constexpr auto kSpec = record("struct Material", "struct Material with 5 elements", kFields);
  return read_record(v, kSpec, out);
}

// The library is a record around the list, not the list itself: {"materials": [...]} as an object,
// or an array whose first element is the list.
ReadError read_material_library(const Json& v, MaterialLibrary& out) {
  static constexpr Field<MaterialLibrary> kFields[] = {
      {"materials", kReq,
       [](const Json& j, MaterialLibrary& l) { return read_list(j, l.materials, read_material); }},
  };
  static constexpr auto kSpec =
      record("struct MaterialLibrary", "struct MaterialLibrary with 1 element", kFields);
  return read_record(v, kSpec, out);
}

// The tag picks the variant before anything else is read. It is the member "type" of an object or
// the first element of an array, so {"type": "free_space"} and ["free_space"] mean the same.
ReadError read_path_loss_model(const Json& v, PathLossModel& out) {
  static constexpr std::string_view kTags[] = {"free_space", "log_distance"};
  const Json* tag = nullptr;
  if (v.is_object()) {
    const auto it = v.find("type");
    // Tested before the iterator is dereferenced, as an object without "type" has no tag to point
    // at.
    if (it == v.end()) return missing_field("type");
    tag = &*it;
  } else if (v.is_array()) {
    // An empty array has no element 0, so it is reported as a missing tag before v[0] is touched.
    if (v.empty()) return missing_field("type");
    tag = &v[0];
  } else {
    return invalid_type(v, "internally tagged enum PathLossModel");
  }
  if (!tag->is_string()) return invalid_type(*tag, "variant identifier");
  const std::string& name = tag->get_ref<const std::string&>();
  if (name == kTags[0]) {
    // This variant has no fields of its own. Other members or further elements are neither read
    // nor counted, so they can't cause an error here.
    out = FreeSpace{};
    return std::nullopt;
  }
  if (name != kTags[1]) return unknown_variant(name, kTags);
  static constexpr Field<LogDistance> kFields[] = {
      {"exponent", kReq, [](const Json& j, LogDistance& m) { return read_per_band(j, m.exponent); }},
      {"ref_distance_m", kReq, [](const Json& j, LogDistance& m) { return read_f32(j, m.ref_distance_m); }},
  };
  static constexpr auto kSpec = record("struct variant PathLossModel::LogDistance",
                                       "struct variant PathLossModel::LogDistance with 2 elements", kFields);
  LogDistance model;
  // The whole value is passed again, with the tag set aside in both forms: by name in an object,
  // by starting at element 1 in an array. A lone ["log_distance"] therefore fails with length 0,
  // not 1.
  if (ReadError e = read_record(v, kSpec, model, "type", 1)) return e;
  out = model;
  return std::nullopt;
}

ReadError read_propagation_settings(const Json& v, PropagationSettings& out) {
  static constexpr Field<PropagationSettings> kFields[] = {
      {"model", kReq, [](const Json& j, PropagationSettings& s) { return read_path_loss_model(j, s.model); }},
      {"receiver_height_m", kReq,
       [](const Json& j, PropagationSettings& s) { return read_f32(j, s.receiver_height_m); }},
      {"receiver_gain", kReq,
       [](const Json& j, PropagationSettings& s) { return read_f32(j, s.receiver_gain); }},
      {"noise_figure", kReq,
       [](const Json& j, PropagationSettings& s) { return read_f32(j, s.noise_figure); }},
  };
  static constexpr auto kSpec =
      record("struct PropagationSettings", "struct PropagationSettings with 4 elements", kFields);
  return read_record(v, kSpec, out);
}

ReadError read_requirements(const Json& v, Requirements& out) {
  static constexpr Field<Requirements> kFields[] = {
      {"min_rssi", kReq, [](const Json& j, Requirements& r) { return read_f32(j, r.min_rssi); }},
      {"min_snr", kReq, [](const Json& j, Requirements& r) { return read_f32(j, r.min_snr); }},
      {"cca_threshold", kReq, [](const Json& j, Requirements& r) { return read_f32(j, r.cca_threshold); }},
  };
  static constexpr auto kSpec = record("struct Requirements", "struct Requirements with 3 elements", kFields);
  return read_record(v, kSpec, out);
}

// The index of the matching text becomes the enumerator, here and in the other text enums below.
// The texts must stay in the order of the enumerators' values, counted from 0; swapping two would
// swap their meaning without any error.
ReadError read_interpolation_method(const Json& v, InterpolationMethod& out) {
  static constexpr std::string_view kTexts[] = {"idw", "kriging"};
  std::size_t i = 0;
  if (ReadError e = read_enum_text(v, kTexts, i)) return e;
  out = static_cast<InterpolationMethod>(i);
  return std::nullopt;
}

ReadError read_interpolation_settings(const Json& v, InterpolationSettings& out) {
  static constexpr Field<InterpolationSettings> kFields[] = {
      {"method", kReq,
       [](const Json& j, InterpolationSettings& s) { return read_interpolation_method(j, s.method); }},
      {"idw_power", kReq, [](const Json& j, InterpolationSettings& s) { return read_f32(j, s.idw_power); }},
      {"neighbors", kReq, [](const Json& j, InterpolationSettings& s) { return read_u64(j, s.neighbors); }},
      {"max_distance_m", kReq,
       [](const Json& j, InterpolationSettings& s) { return read_f32(j, s.max_distance_m); }},
  };
  static constexpr auto kSpec =
      record("struct InterpolationSettings", "struct InterpolationSettings with 4 elements", kFields);
  return read_record(v, kSpec, out);
}

// All three members are required once this record is present. The project may leave out the record
// as a whole and then keeps the defaults, but a partly filled one is an error.
ReadError read_measured_settings(const Json& v, MeasuredSettings& out) {
  static constexpr Field<MeasuredSettings> kFields[] = {
      {"interpolation", kReq,
       [](const Json& j, MeasuredSettings& s) { return read_interpolation_settings(j, s.interpolation); }},
      {"ssids", kReq, [](const Json& j, MeasuredSettings& s) { return read_string_list(j, s.ssids); }},
      {"missing_rssi", kReq, [](const Json& j, MeasuredSettings& s) { return read_f32(j, s.missing_rssi); }},
  };
  static constexpr auto kSpec =
      record("struct MeasuredSettings", "struct MeasuredSettings with 3 elements", kFields);
  return read_record(v, kSpec, out);
}

// [SECTION] Floors, walls and access points

ReadError read_calibration(const Json& v, std::optional<Calibration>& out) {
  // Handles null itself because read_record would reject it as neither object nor array. An absent
  // member never gets here and leaves the optional as FloorPlan initialises it.
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  static constexpr Field<Calibration> kFields[] = {
      {"a_px", kReq, [](const Json& j, Calibration& c) { return read_vec2(j, c.a_px); }},
      {"b_px", kReq, [](const Json& j, Calibration& c) { return read_vec2(j, c.b_px); }},
      {"distance_m", kReq, [](const Json& j, Calibration& c) { return read_f32(j, c.distance_m); }},
  };
  static constexpr auto kSpec = record("struct Calibration", "struct Calibration with 3 elements", kFields);
  // read_record fills a Calibration, not an optional one, so the record is read aside and then
  // stored. On an error `out` keeps what it held.
  Calibration c;
  if (ReadError e = read_record(v, kSpec, c)) return e;
  out = c;
  return std::nullopt;
}

ReadError read_floor_plan(const Json& v, FloorPlan& out) {
  static constexpr Field<FloorPlan> kFields[] = {
      {"width_px", kReq, [](const Json& j, FloorPlan& p) { return read_u32(j, p.width_px); }},
      {"height_px", kReq, [](const Json& j, FloorPlan& p) { return read_u32(j, p.height_px); }},
      {"calibration", Presence::OptionalInObject,
       [](const Json& j, FloorPlan& p) { return read_calibration(j, p.calibration); }},
  };
  static constexpr auto kSpec = record("struct FloorPlan", "struct FloorPlan with 3 elements", kFields);
  return read_record(v, kSpec, out);
}

// Nothing is required here, so {} and [] both give the default floor information, and an array
// with one element sets just the name.
ReadError read_floor_info(const Json& v, FloorInfo& out) {
  static constexpr Field<FloorInfo> kFields[] = {
      {"name", kDef, [](const Json& j, FloorInfo& f) { return read_string(j, f.name); }},
      {"height_m", kDef, [](const Json& j, FloorInfo& f) { return read_f32(j, f.height_m); }},
      {"slab_loss_db", kDef, [](const Json& j, FloorInfo& f) { return read_f32(j, f.slab_loss_db); }},
      {"offset_m", kDef, [](const Json& j, FloorInfo& f) { return read_vec2(j, f.offset_m); }},
  };
  static constexpr auto kSpec = record("struct FloorInfo", "struct FloorInfo with 4 elements", kFields);
  return read_record(v, kSpec, out);
}

ReadError read_segment(const Json& v, Segment& out) {
  static constexpr Field<Segment> kFields[] = {
      {"a", kReq, [](const Json& j, Segment& s) { return read_vec2(j, s.a); }},
      {"b", kReq, [](const Json& j, Segment& s) { return read_vec2(j, s.b); }},
  };
  static constexpr auto kSpec = record("struct Segment", "struct Segment with 2 elements", kFields);
  return read_record(v, kSpec, out);
}

// The thickness comes last and is optional, so the array form may end after the material: [[[0,
// 0], [4, 0]], 2] is a wall of material 2 without its own thickness. Whether the library holds
// that material is not checked here.
ReadError read_wall(const Json& v, Wall& out) {
  static constexpr Field<Wall> kFields[] = {
      {"segment", kReq, [](const Json& j, Wall& w) { return read_segment(j, w.segment); }},
      {"material", kReq, [](const Json& j, Wall& w) { return read_u32(j, w.material); }},
      {"thickness_cm", kOpt, [](const Json& j, Wall& w) { return read_optional_f32(j, w.thickness_cm); }},
  };
  static constexpr auto kSpec = record("struct Wall", "struct Wall with 3 elements", kFields);
  return read_record(v, kSpec, out);
}

// Shared by read_floor and read_project_repr, so walls have the same form inside a floor and
// directly in the project. The access point and survey lists below are shared in the same way.
ReadError read_walls(const Json& v, std::vector<Wall>& out) {
  return read_list(v, out, read_wall);
}

ReadError read_band(const Json& v, Band& out) {
  static constexpr std::string_view kTexts[] = {"2.4GHz", "5GHz", "6GHz"};
  std::size_t i = 0;
  if (ReadError e = read_enum_text(v, kTexts, i)) return e;
  out = static_cast<Band>(i);
  return std::nullopt;
}

// Band, number and width are read independently. A number that doesn't exist in the given band
// isn't noticed at this stage.
ReadError read_channel(const Json& v, Channel& out) {
  static constexpr Field<Channel> kFields[] = {
      {"band", kReq, [](const Json& j, Channel& c) { return read_band(j, c.band); }},
      {"number", kReq, [](const Json& j, Channel& c) { return read_u16(j, c.number); }},
      {"width", kReq, [](const Json& j, Channel& c) { return read_channel_width(j, c.width); }},
  };
  static constexpr auto kSpec = record("struct Channel", "struct Channel with 3 elements", kFields);
  return read_record(v, kSpec, out);
}

ReadError read_radio(const Json& v, Radio& out) {
  static constexpr Field<Radio> kFields[] = {
      {"channel", kReq, [](const Json& j, Radio& r) { return read_channel(j, r.channel); }},
      {"tx_power", kReq, [](const Json& j, Radio& r) { return read_f32(j, r.tx_power); }},
      {"antenna_gain", kReq, [](const Json& j, Radio& r) { return read_f32(j, r.antenna_gain); }},
      {"enabled", kReq, [](const Json& j, Radio& r) { return read_bool(j, r.enabled); }},
  };
  static constexpr auto kSpec = record("struct Radio", "struct Radio with 4 elements", kFields);
  return read_record(v, kSpec, out);
}

ReadError read_antenna_pattern(const Json& v, AntennaPattern& out) {
  static constexpr Field<AntennaPattern> kFields[] = {
      {"beamwidth_deg", kReq, [](const Json& j, AntennaPattern& p) { return read_f32(j, p.beamwidth_deg); }},
      {"front_to_back_db", kReq,
       [](const Json& j, AntennaPattern& p) { return read_f32(j, p.front_to_back_db); }},
  };
  static constexpr auto kSpec =
      record("struct AntennaPattern", "struct AntennaPattern with 2 elements", kFields);
  return read_record(v, kSpec, out);
}

ReadError read_mount(const Json& v, Mount& out) {
  static constexpr std::string_view kTexts[] = {"ceiling", "wall"};
  std::size_t i = 0;
  if (ReadError e = read_enum_text(v, kTexts, i)) return e;
  out = static_cast<Mount>(i);
  return std::nullopt;
}

// Vendor, mount and pattern may be absent from an object. In an array they can't be left out,
// because the required radios come last: anything shorter than 10 elements fails. Ids are taken as
// they stand, so two access points with the same id are both read.
ReadError read_access_point(const Json& v, AccessPoint& out) {
  static constexpr Field<AccessPoint> kFields[] = {
      {"id", kReq, [](const Json& j, AccessPoint& a) { return read_u32(j, a.id); }},
      {"name", kReq, [](const Json& j, AccessPoint& a) { return read_string(j, a.name); }},
      {"vendor", kDef, [](const Json& j, AccessPoint& a) { return read_string(j, a.vendor); }},
      {"model", kReq, [](const Json& j, AccessPoint& a) { return read_string(j, a.model); }},
      {"position", kReq, [](const Json& j, AccessPoint& a) { return read_vec2(j, a.position); }},
      {"height_m", kReq, [](const Json& j, AccessPoint& a) { return read_f32(j, a.height_m); }},
      {"orientation_deg", kReq, [](const Json& j, AccessPoint& a) { return read_f32(j, a.orientation_deg); }},
      {"mount", kDef, [](const Json& j, AccessPoint& a) { return read_mount(j, a.mount); }},
      {"pattern", kDef, [](const Json& j, AccessPoint& a) { return read_antenna_pattern(j, a.pattern); }},
      {"radios", kReq, [](const Json& j, AccessPoint& a) { return read_list(j, a.radios, read_radio); }},
  };
  static constexpr auto kSpec = record("struct AccessPoint", "struct AccessPoint with 10 elements", kFields);
  return read_record(v, kSpec, out);
}

ReadError read_access_points(const Json& v, std::vector<AccessPoint>& out) {
  return read_list(v, out, read_access_point);
}

// [SECTION] Surveys

ReadError read_security(const Json& v, SecurityKind& out) {
  // "unknown" is a text like the others, with index 7. This function doesn't fall back to it when
  // reading the text fails; the error goes to the caller.
  static constexpr std::string_view kTexts[] = {
      "open", "owe", "wep", "wpa_personal", "wpa2_personal", "wpa3_personal", "enterprise", "unknown"};
  std::size_t i = 0;
  if (ReadError e = read_enum_text(v, kTexts, i)) return e;
  out = static_cast<SecurityKind>(i);
  return std::nullopt;
}

ReadError read_bss_reading(const Json& v, BssReading& out) {
  static constexpr Field<BssReading> kFields[] = {
      {"bssid", kReq, [](const Json& j, BssReading& r) { return read_string(j, r.bssid); }},
      {"ssid", kReq, [](const Json& j, BssReading& r) { return read_string(j, r.ssid); }},
      {"rssi", kReq, [](const Json& j, BssReading& r) { return read_f32(j, r.rssi); }},
      {"frequency_mhz", kReq, [](const Json& j, BssReading& r) { return read_u32(j, r.frequency_mhz); }},
      {"security", kReq, [](const Json& j, BssReading& r) { return read_security(j, r.security); }},
  };
  static constexpr auto kSpec = record("struct BssReading", "struct BssReading with 5 elements", kFields);
  return read_record(v, kSpec, out);
}

// The timestamp is read as a signed 64-bit number, unlike the id, which is an unsigned 32-bit one.
ReadError read_measurement(const Json& v, Measurement& out) {
  static constexpr Field<Measurement> kFields[] = {
      {"id", kReq, [](const Json& j, Measurement& m) { return read_u32(j, m.id); }},
      {"position", kReq, [](const Json& j, Measurement& m) { return read_vec2(j, m.position); }},
      {"timestamp_ms", kReq, [](const Json& j, Measurement& m) { return read_i64(j, m.timestamp_ms); }},
      {"readings", kReq,
       [](const Json& j, Measurement& m) { return read_list(j, m.readings, read_bss_reading); }},
  };
  static constexpr auto kSpec = record("struct Measurement", "struct Measurement with 4 elements", kFields);
  return read_record(v, kSpec, out);
}

ReadError read_survey(const Json& v, Survey& out) {
  static constexpr Field<Survey> kFields[] = {
      {"name", kReq, [](const Json& j, Survey& s) { return read_string(j, s.name); }},
      {"source", kReq, [](const Json& j, Survey& s) { return read_string(j, s.source); }},
      {"measurements", kReq,
       [](const Json& j, Survey& s) { return read_list(j, s.measurements, read_measurement); }},
  };
  static constexpr auto kSpec = record("struct Survey", "struct Survey with 3 elements", kFields);
  return read_record(v, kSpec, out);
}

ReadError read_surveys(const Json& v, std::vector<Survey>& out) {
  return read_list(v, out, read_survey);
}

// Only the plan is required. In an array it is the second element, so the information before it
// has to be given too, if only as {}; walls, access points and surveys may be left off the end.
ReadError read_floor(const Json& v, Floor& out) {
  static constexpr Field<Floor> kFields[] = {
      {"info", kDef, [](const Json& j, Floor& f) { return read_floor_info(j, f.info); }},
      {"plan", kReq, [](const Json& j, Floor& f) { return read_floor_plan(j, f.plan); }},
      {"walls", kDef, [](const Json& j, Floor& f) { return read_walls(j, f.walls); }},
      {"aps", kDef, [](const Json& j, Floor& f) { return read_access_points(j, f.aps); }},
      {"surveys", kDef, [](const Json& j, Floor& f) { return read_surveys(j, f.surveys); }},
  };
  static constexpr auto kSpec = record("struct Floor", "struct Floor with 5 elements", kFields);
  return read_record(v, kSpec, out);
}

// [SECTION] The project object

ReadError read_single_floor_plan(const Json& v, std::optional<FloorPlan>& out) {
  // Null means no plan, as with a calibration. Unlike that one, this field is plain Optional in
  // its table, so an array may also end before it.
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  FloorPlan plan;
  if (ReadError e = read_floor_plan(v, plan)) return e;
  out = std::move(plan);
  return std::nullopt;
}

}  // namespace

// Accepts a project with a list of floors as well as one with plan, walls, access points and
// surveys directly in it. Both shapes, or neither, pass: nothing here merges them or asks for one.
// Only the first five fields are required, and active_floor isn't compared with the number of
// floors.
ReadError read_project_repr(const Json& v, ProjectRepr& out) {
  static constexpr Field<ProjectRepr> kFields[] = {
      {"name", kReq, [](const Json& j, ProjectRepr& p) { return read_string(j, p.name); }},
      {"materials", kReq,
       [](const Json& j, ProjectRepr& p) { return read_material_library(j, p.materials); }},
      {"settings", kReq,
       [](const Json& j, ProjectRepr& p) { return read_propagation_settings(j, p.settings); }},
      {"requirements", kReq,
       [](const Json& j, ProjectRepr& p) { return read_requirements(j, p.requirements); }},
      {"grid_cell_m", kReq, [](const Json& j, ProjectRepr& p) { return read_f32(j, p.grid_cell_m); }},
      {"survey_settings", kDef,
       [](const Json& j, ProjectRepr& p) { return read_measured_settings(j, p.survey_settings); }},
      {"cross_floor", kDef, [](const Json& j, ProjectRepr& p) { return read_bool(j, p.cross_floor); }},
      {"active_floor", kDef, [](const Json& j, ProjectRepr& p) { return read_u64(j, p.active_floor); }},
      {"floors", kDef, [](const Json& j, ProjectRepr& p) { return read_list(j, p.floors, read_floor); }},
      {"plan", kOpt, [](const Json& j, ProjectRepr& p) { return read_single_floor_plan(j, p.plan); }},
      {"walls", kDef, [](const Json& j, ProjectRepr& p) { return read_walls(j, p.walls); }},
      {"aps", kDef, [](const Json& j, ProjectRepr& p) { return read_access_points(j, p.aps); }},
      {"surveys", kDef, [](const Json& j, ProjectRepr& p) { return read_surveys(j, p.surveys); }},
  };
  static constexpr auto kSpec = record("struct ProjectRepr", "struct ProjectRepr with 13 elements", kFields);
  return read_record(v, kSpec, out);
}

// [SECTION] Header and source information

namespace {

// A record at the top of a document, read straight from the text so that
// every message carries the line and column where the reader stood.
struct TopField {
  std::string_view name;
  bool required;
  // A std::function instead of the plain pointer in Field, because these readers capture the
  // record being filled by reference. The value is not const, so a reader may move it out.
  std::function<ReadError(Json&)> read;
};

// The counterpart of read_record for the outermost value. It walks the members as the parser
// listed them instead of a tree sorted by name, which also lets it notice a repeated member.
// Fields are either required or not; the finer cases of Presence don't arise here.
Result<Unit, std::string> read_top_record(std::string_view text, TopLevel& top, std::string_view expecting,
                                          std::string_view length_text, std::span<TopField> fields) {
  // Turns a byte offset into the text into the position named in the message. Faulty values are
  // reported at their end, and missing members or wrong lengths at the end of the whole document
  // value.
  auto fail = [&](std::string msg, std::size_t at) -> Result<Unit, std::string> {
    return err(message_at(std::move(msg), text, at));
  };
  if (top.kind == TopLevel::Kind::Scalar) return fail(invalid_type(top.scalar, expecting), top.end);
  if (top.kind == TopLevel::Kind::Array) {
    const std::size_t n = top.members.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < n) {
        if (ReadError e = fields[i].read(top.members[i].value)) return fail(*e, top.members[i].value_end);
      } else if (fields[i].required) {
        return fail(invalid_length(n, length_text), top.end);
      }
    }
    if (n > fields.size()) return fail(invalid_length(n, "fewer elements in array"), top.end);
    return Unit{};
  }
  std::vector<bool> seen(fields.size(), false);
  for (TopMember& m : top.members) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name != m.key) continue;
      // Tested before reading, so a second "project" can't replace the first one. Only names in
      // the field table are compared: a repeated member that the record doesn't know is passed
      // over.
      if (seen[i]) return fail(duplicate_field(m.key), m.key_end);
      seen[i] = true;
      if (ReadError e = fields[i].read(m.value)) return fail(*e, m.value_end);
      break;
    }
  }
  // Runs after all present members were read, so a faulty member is reported ahead of a missing
  // one.
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!seen[i] && fields[i].required) return fail(missing_field(fields[i].name), top.end);
  return Unit{};
}

}  // namespace

FileResult<HeaderIn> read_header(std::string_view text, std::size_t max_values) {
  // Members no record reads (the header's "generator", anything added by
  // hand) are not built, and the tree of the rest is bounded: a few
  // megabytes of "{}" would otherwise become gigabytes of tree.
  JsonReadLimits limits;
  // The filter knows names, not places: a member is kept if any record uses its name, wherever it
  // stands. The readers ignore the ones that are out of place.
  limits.keep = known_member;
  limits.max_values = max_values;
  limits.too_large = "project.json is too large";
  auto parsed = parse_json_document(text, limits);
  if (!parsed) return err(FileError::json(parsed.error()));
  HeaderIn header;
  // The readers write into `header` by reference, so it must be declared before the table and
  // outlive the call below. The order is also that of the array form: format, version, project.
  TopField fields[] = {
      {"format", true, [&](Json& v) { return read_string(v, header.format); }},
      {"format_version", true, [&](Json& v) { return read_u32(v, header.format_version); }},
      {"project", true,
       [&](Json& v) -> ReadError {
         // Moved, not copied, as this can be by far the largest part of the document. Any kind of
         // value is accepted, even null; read_project_repr checks it in the second pass.
         header.project = std::move(v);
         return std::nullopt;
       }},
  };
  auto read =
      read_top_record(text, parsed.value(), "struct HeaderIn", "struct HeaderIn with 3 elements", fields);
  if (!read) return err(FileError::json(read.error()));
  // The format text and the version are returned as read. Neither is compared with an expected
  // value here.
  return header;
}

FileResult<SourceInfo> read_source_info(std::string_view text) {
  JsonReadLimits limits;
  // This document has its own filter because its two names are not in kKnownMembers. The check in
  // read_record doesn't cover them either, as the record is read by read_top_record: a new field
  // must be added both here and in the table below.
  limits.keep = [](std::string_view name) { return name == "page" || name == "same_as"; };
  limits.max_values = 1000;
  limits.too_large = "floorplan-source.json is too large";
  auto parsed = parse_json_document(text, limits);
  if (!parsed) return err(FileError::json(parsed.error()));
  SourceInfo info;
  // Neither member is required, so {} gives page 0 and no shared floor, and [2] gives page 2.
  // {"page": 2, "same_as": 0} sets both; 0 is then a real floor index, distinct from an absent
  // value.
  TopField fields[] = {
      {"page", false, [&](Json& v) { return read_u64(v, info.page); }},
      {"same_as", false, [&](Json& v) { return read_optional_u64(v, info.same_as); }},
  };
  auto read =
      read_top_record(text, parsed.value(), "struct SourceInfo", "struct SourceInfo with 2 elements", fields);
  if (!read) return err(FileError::json(read.error()));
  // Whether same_as names an existing, earlier floor can't be told from this text alone, so it is
  // returned unchecked.
  return info;
}

}  // namespace varnoke
