// Writing "project.json" in its pretty layout, members in declared order.

#include <varnoke/io/project_file.hpp>

#include "json_text.hpp"
#include "project_json.hpp"

namespace varnoke {
namespace {

void write_vec2_member(JsonWriter& w, std::string_view name, Vec2 p) {
  w.key(name);
  w.begin_object();
  w.f32_member("x", p.x);
  w.f32_member("y", p.y);
  w.end_object();
}

void write_per_band_member(JsonWriter& w, std::string_view name, const PerBand& p) {
  w.key(name);
  w.begin_object();
  w.f32_member("2.4GHz", p.values[0]);
  w.f32_member("5GHz", p.values[1]);
  w.f32_member("6GHz", p.values[2]);
  w.end_object();
}

void write_thickness_member(JsonWriter& w, float value) {
  w.key("thickness_cm");
  w.optional_f32(value);
}

void write_type_member(JsonWriter& w, std::string_view tag) {
  w.text_member("type", tag);
}

void write_materials(JsonWriter& w, const MaterialLibrary& library) {
  w.key("materials");
  w.begin_object();
  w.key("materials");
  w.begin_array();
  for (const Material& m : library.materials) {
    w.begin_object();
    w.u64_member("id", m.id);
    w.text_member("name", m.name);
    w.key("color");
    w.begin_array();
    for (uint8_t c : {m.color.r, m.color.g, m.color.b, m.color.a}) w.u64(c);
    w.end_array();
    write_per_band_member(w, "attenuation", m.attenuation);
    if (m.thickness_cm) write_thickness_member(w, *m.thickness_cm);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

void write_settings(JsonWriter& w, const PropagationSettings& s) {
  w.key("settings");
  w.begin_object();
  w.key("model");
  w.begin_object();
  if (const auto* ld = std::get_if<LogDistance>(&s.model)) {
    write_type_member(w, "log_distance");
    write_per_band_member(w, "exponent", ld->exponent);
    w.f32_member("ref_distance_m", ld->ref_distance_m);
  } else {
    write_type_member(w, "free_space");
  }
  w.end_object();
  w.f32_member("receiver_height_m", s.receiver_height_m);
  w.f32_member("receiver_gain", s.receiver_gain);
  w.f32_member("noise_figure", s.noise_figure);
  w.end_object();
}

void write_requirements(JsonWriter& w, const Requirements& r) {
  w.key("requirements");
  w.begin_object();
  w.f32_member("min_rssi", r.min_rssi);
  w.f32_member("min_snr", r.min_snr);
  w.f32_member("cca_threshold", r.cca_threshold);
  w.end_object();
}

void write_survey_settings(JsonWriter& w, const MeasuredSettings& s) {
  w.key("survey_settings");
  w.begin_object();
  w.key("interpolation");
  w.begin_object();
  w.text_member("method", s.interpolation.method == InterpolationMethod::Kriging ? "kriging" : "idw");
  w.f32_member("idw_power", s.interpolation.idw_power);
  w.u64_member("neighbors", s.interpolation.neighbors);
  w.f32_member("max_distance_m", s.interpolation.max_distance_m);
  w.end_object();
  w.key("ssids");
  w.begin_array();
  for (const std::string& ssid : s.ssids) w.text(ssid);
  w.end_array();
  w.f32_member("missing_rssi", s.missing_rssi);
  w.end_object();
}

void write_surveys(JsonWriter& w, const std::vector<Survey>& surveys) {
  w.key("surveys");
  w.begin_array();
  for (const Survey& s : surveys) {
    w.begin_object();
    w.text_member("name", s.name);
    w.text_member("source", s.source);
    w.key("measurements");
    w.begin_array();
    for (const Measurement& m : s.measurements) {
      w.begin_object();
      w.u64_member("id", m.id);
      write_vec2_member(w, "position", m.position);
      w.i64_member("timestamp_ms", m.timestamp_ms);
      w.key("readings");
      w.begin_array();
      for (const BssReading& r : m.readings) {
        w.begin_object();
        w.text_member("bssid", r.bssid);
        w.text_member("ssid", r.ssid);
        w.f32_member("rssi", r.rssi);
        w.u64_member("frequency_mhz", r.frequency_mhz);
        w.text_member("security", security_key(r.security));
        w.end_object();
      }
      w.end_array();
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_array();
}

void write_floor_json(JsonWriter& w, const Floor& floor) {
  w.begin_object();
  w.key("info");
  w.begin_object();
  w.text_member("name", floor.info.name);
  w.f32_member("height_m", floor.info.height_m);
  w.f32_member("slab_loss_db", floor.info.slab_loss_db);
  write_vec2_member(w, "offset_m", floor.info.offset_m);
  w.end_object();

  w.key("plan");
  w.begin_object();
  w.u64_member("width_px", floor.plan.width_px);
  w.u64_member("height_px", floor.plan.height_px);
  w.key("calibration");
  if (const auto& c = floor.plan.calibration) {
    w.begin_object();
    write_vec2_member(w, "a_px", c->a_px);
    write_vec2_member(w, "b_px", c->b_px);
    w.f32_member("distance_m", c->distance_m);
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();

  w.key("walls");
  w.begin_array();
  for (const Wall& wall : floor.walls) {
    w.begin_object();
    w.key("segment");
    w.begin_object();
    write_vec2_member(w, "a", wall.segment.a);
    write_vec2_member(w, "b", wall.segment.b);
    w.end_object();
    w.u64_member("material", wall.material);
    if (wall.thickness_cm) write_thickness_member(w, *wall.thickness_cm);
    w.end_object();
  }
  w.end_array();

  w.key("aps");
  w.begin_array();
  for (const AccessPoint& ap : floor.aps) {
    w.begin_object();
    w.u64_member("id", ap.id);
    w.text_member("name", ap.name);
    w.text_member("vendor", ap.vendor);
    w.text_member("model", ap.model);
    write_vec2_member(w, "position", ap.position);
    w.f32_member("height_m", ap.height_m);
    w.f32_member("orientation_deg", ap.orientation_deg);
    w.text_member("mount", ap.mount == Mount::Wall ? "wall" : "ceiling");
    w.key("pattern");
    w.begin_object();
    w.f32_member("beamwidth_deg", ap.pattern.beamwidth_deg);
    w.f32_member("front_to_back_db", ap.pattern.front_to_back_db);
    w.end_object();
    w.key("radios");
    w.begin_array();
    for (const Radio& r : ap.radios) {
      w.begin_object();
      w.key("channel");
      w.begin_object();
      w.text_member("band", band_key(r.channel.band));
      w.u64_member("number", r.channel.number);
      w.text_member("width", width_key(r.channel.width));
      w.end_object();
      w.f32_member("tx_power", r.tx_power);
      w.f32_member("antenna_gain", r.antenna_gain);
      w.bool_member("enabled", r.enabled);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_array();

  write_surveys(w, floor.surveys);
  w.end_object();
}

void write_floors_member(JsonWriter& w, const std::vector<Floor>& floors) {
  w.key("floors");
  w.begin_array();
  for (const Floor& f : floors) write_floor_json(w, f);
  w.end_array();
}

// The older single-floor members are never written.
void write_project_repr(JsonWriter& w, const ProjectRepr& p) {
  w.begin_object();
  w.text_member("name", p.name);
  write_materials(w, p.materials);
  write_settings(w, p.settings);
  write_requirements(w, p.requirements);
  w.f32_member("grid_cell_m", p.grid_cell_m);
  write_survey_settings(w, p.survey_settings);
  w.bool_member("cross_floor", p.cross_floor);
  w.u64_member("active_floor", p.active_floor);
  write_floors_member(w, p.floors);
  w.end_object();
}

}  // namespace

FileResult<std::string> project_json_text(const ProjectRepr& repr) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.text_member("format", kProjectFormat);
  w.u64_member("format_version", kProjectFormatVersion);
  w.text_member("generator", kProjectGenerator);
  w.key("project");
  write_project_repr(w, repr);
  w.end_object();
  if (w.error()) return err(FileError::json(*w.error()));
  return out;
}

std::string source_info_text(const SourceInfo& info) {
  std::string out = "{\"page\":" + std::to_string(info.page);
  if (info.same_as) out += ",\"same_as\":" + std::to_string(*info.same_as);
  out += '}';
  return out;
}

}  // namespace varnoke
