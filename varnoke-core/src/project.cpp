#include <varnoke/core/project.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include <varnoke/core/invariant.hpp>

namespace varnoke {

// [SECTION] Value texts

const char* security_key(SecurityKind kind) {
  switch (kind) {
    case SecurityKind::Open: return "open";
    case SecurityKind::Owe: return "owe";
    case SecurityKind::Wep: return "wep";
    case SecurityKind::WpaPersonal: return "wpa_personal";
    case SecurityKind::Wpa2Personal: return "wpa2_personal";
    case SecurityKind::Wpa3Personal: return "wpa3_personal";
    case SecurityKind::Enterprise: return "enterprise";
    case SecurityKind::Unknown: return "unknown";
  }
  return "unknown";
}

const char* security_label(SecurityKind kind) {
  switch (kind) {
    case SecurityKind::Open: return "Open";
    case SecurityKind::Owe: return "OWE";
    case SecurityKind::Wep: return "WEP";
    case SecurityKind::WpaPersonal: return "WPA-Personal";
    case SecurityKind::Wpa2Personal: return "WPA2-Personal";
    case SecurityKind::Wpa3Personal: return "WPA3-Personal";
    case SecurityKind::Enterprise: return "Enterprise";
    case SecurityKind::Unknown: return "Unknown";
  }
  return "Unknown";
}

// [SECTION] Whole projects

MaterialLibrary default_materials() {
  struct Preset {
    uint32_t id;
    const char* name;
    float thickness;  // < 0: none
    uint8_t r, g, b;
    float a24, a5, a6;
  };
  static constexpr Preset kPresets[] = {
      {1, "Drywall", 12, 200, 200, 200, 3, 4, 5},
      {2, "Wood", 5, 160, 110, 60, 4, 6, 7},
      {3, "Glass", -1, 100, 180, 230, 3, 7, 8},
      {4, "Brick", 12, 180, 80, 60, 8, 12, 14},
      {5, "Concrete", 20, 120, 120, 120, 12, 18, 21},
      {6, "Metal", -1, 70, 70, 90, 25, 30, 32},
      {7, "Concrete block", 15, 150, 150, 140, 9, 12, 14},
      {8, "Low-E glass", -1, 60, 140, 200, 18, 23, 26},
      {9, "Wood door", -1, 140, 95, 50, 3, 4, 5},
      {10, "Metal door", -1, 90, 90, 110, 15, 19, 21},
      {11, "Elevator shaft", -1, 50, 50, 70, 30, 35, 38},
      {12, "Cubicle partition", -1, 210, 190, 150, 1, 2, 2},
  };
  MaterialLibrary lib;
  lib.materials.reserve(std::size(kPresets));
  for (const Preset& p : kPresets) {
    Material m;
    m.id = p.id;
    m.name = p.name;
    m.color = {p.r, p.g, p.b, 255};
    m.attenuation = PerBand{{p.a24, p.a5, p.a6}};
    if (p.thickness >= 0) m.thickness_cm = p.thickness;
    lib.materials.push_back(std::move(m));
  }
  return lib;
}

std::string project_name_from_path(const std::string& path) {
  std::string_view p = path;
  auto slash = p.find_last_of("/\\");
  std::string_view file = slash == std::string_view::npos ? p : p.substr(slash + 1);
  if (file.empty() || file == "." || file == "..") return "Untitled";
  // A leading dot alone ("." files) is part of the name, not an extension.
  auto dot = file.rfind('.');
  if (dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
  return std::string(file);
}

Project new_project(const std::string& plan_path, const std::vector<PlanSize>& pages_px) {
  Project p;
  p.name = project_name_from_path(plan_path);
  p.materials = default_materials();
  if (!pages_px.empty()) {
    p.plan.width_px = pages_px[0].width_px;
    p.plan.height_px = pages_px[0].height_px;
  }
  for (std::size_t i = 1; i < pages_px.size(); ++i) {
    Floor f;
    f.plan.width_px = pages_px[i].width_px;
    f.plan.height_px = pages_px[i].height_px;
    insert_floor(p, i, std::move(f));
  }
  return p;
}

Project clone_project(const Project& project) { return project; }

namespace {

Floor take_active(Project& p) {
  Floor f;
  f.info = std::exchange(p.floor_info, FloorInfo{});
  f.plan = std::exchange(p.plan, FloorPlan{});
  f.walls = std::exchange(p.walls, {});
  f.aps = std::exchange(p.aps, {});
  f.surveys = std::exchange(p.surveys, {});
  return f;
}

void load_active_floor(Project& p, Floor f) {
  p.floor_info = std::move(f.info);
  p.plan = std::move(f.plan);
  p.walls = std::move(f.walls);
  p.aps = std::move(f.aps);
  p.surveys = std::move(f.surveys);
}

Floor active_copy(const Project& p) {
  return Floor{p.floor_info, p.plan, p.walls, p.aps, p.surveys};
}

}  // namespace

Result<Project, std::string> project_from_repr(ProjectRepr repr) {
  std::vector<Floor> floors = std::move(repr.floors);
  if (floors.empty()) {
    if (!repr.plan) return err(std::string("project has no floors"));
    Floor f;
    f.plan = std::move(*repr.plan);
    f.walls = std::move(repr.walls);
    f.aps = std::move(repr.aps);
    f.surveys = std::move(repr.surveys);
    floors.push_back(std::move(f));
    repr.active_floor = 0;
  }
  const uint64_t n = floors.size();
  const uint64_t active = repr.active_floor < n - 1 ? repr.active_floor : n - 1;

  Project p;
  p.name = std::move(repr.name);
  p.materials = std::move(repr.materials);
  p.settings = std::move(repr.settings);
  p.requirements = repr.requirements;
  p.grid_cell_m = repr.grid_cell_m;
  p.survey_settings = std::move(repr.survey_settings);
  p.cross_floor = repr.cross_floor;
  Floor act = std::move(floors[active]);
  floors.erase(floors.begin() + static_cast<std::ptrdiff_t>(active));
  load_active_floor(p, std::move(act));
  p.other_floors = std::move(floors);
  p.active_floor = active;
  return p;
}

ProjectRepr project_to_repr(Project project) {
  ProjectRepr r;
  r.floors = std::move(project.other_floors);
  const uint64_t active = project.active_floor <= r.floors.size() ? project.active_floor : r.floors.size();
  r.floors.insert(r.floors.begin() + static_cast<std::ptrdiff_t>(active), take_active(project));
  r.name = std::move(project.name);
  r.materials = std::move(project.materials);
  r.settings = std::move(project.settings);
  r.requirements = project.requirements;
  r.grid_cell_m = project.grid_cell_m;
  r.survey_settings = std::move(project.survey_settings);
  r.cross_floor = project.cross_floor;
  r.active_floor = active;
  return r;
}

void fill_legacy_material_thickness(MaterialLibrary& library) {
  const MaterialLibrary presets = default_materials();
  for (Material& m : library.materials) {
    if (m.thickness_cm) continue;
    for (const Material& p : presets.materials) {
      if (p.name == m.name) {
        m.thickness_cm = p.thickness_cm;
        break;
      }
    }
  }
}

bool remove_material(MaterialLibrary& library, uint32_t id) {
  auto n = std::erase_if(library.materials, [id](const Material& m) { return m.id == id; });
  return n > 0;
}

// [SECTION] Floors

void insert_floor(Project& project, std::size_t index, Floor floor) {
  const std::size_t n = project.floor_count();
  if (index > n) index = n;
  if (index > project.active_floor) {
    project.other_floors.insert(project.other_floors.begin() + static_cast<std::ptrdiff_t>(index - 1),
                                std::move(floor));
  } else {
    project.other_floors.insert(project.other_floors.begin() + static_cast<std::ptrdiff_t>(index),
                                std::move(floor));
    project.active_floor += 1;
  }
}

std::optional<Floor> remove_floor(Project& project, std::size_t index) {
  const std::size_t n = project.floor_count();
  if (n == 1 || index > n - 1) return std::nullopt;
  auto& others = project.other_floors;
  if (index == project.active_floor) {
    Floor removed = take_active(project);
    // The floor below becomes active; after removing floor 0, the old floor 1.
    std::size_t next = index == 0 ? 0 : index - 1;
    Floor act = std::move(others[next]);
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(next));
    load_active_floor(project, std::move(act));
    project.active_floor = next;
    return removed;
  }
  if (index < project.active_floor) {
    Floor removed = std::move(others[index]);
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(index));
    project.active_floor -= 1;
    return removed;
  }
  Floor removed = std::move(others[index - 1]);
  others.erase(others.begin() + static_cast<std::ptrdiff_t>(index - 1));
  return removed;
}

void set_active_floor(Project& project, std::size_t index) {
  const std::size_t n = project.floor_count();
  if (index > n - 1) index = n - 1;
  if (index == project.active_floor) return;
  auto& others = project.other_floors;
  others.insert(others.begin() + static_cast<std::ptrdiff_t>(project.active_floor), take_active(project));
  Floor act = std::move(others[index]);
  others.erase(others.begin() + static_cast<std::ptrdiff_t>(index));
  load_active_floor(project, std::move(act));
  project.active_floor = index;
}

std::vector<Floor> all_floors(const Project& project) {
  std::vector<Floor> out;
  out.reserve(project.floor_count());
  for (std::size_t i = 0; i < project.floor_count(); ++i) {
    if (i == project.active_floor) {
      out.push_back(active_copy(project));
    } else {
      out.push_back(project.other_floors[i < project.active_floor ? i : i - 1]);
    }
  }
  return out;
}

Project project_for_floor(const Project& project, std::size_t index) {
  Project copy = clone_project(project);
  set_active_floor(copy, index);
  return copy;
}

FloorView floor_view(const Project& project, std::size_t index) {
  const std::size_t n = project.floor_count();
  if (index > n - 1) index = n - 1;
  if (index == project.active_floor) {
    return {project.floor_info, project.plan, project.walls, project.aps, project.surveys};
  }
  const Floor& f = project.other_floors[index < project.active_floor ? index : index - 1];
  return {f.info, f.plan, f.walls, f.aps, f.surveys};
}

namespace {
const FloorInfo& info_at(const Project& project, std::size_t index) {
  if (index >= project.floor_count()) invariant_failed("floor index out of range");
  return floor_view(project, index).info;
}

// Unicode White_Space trimmed at both ends (ASCII and the common multi-byte
// spaces), so a name of only spaces counts as empty.
std::string_view trim_space(std::string_view s) {
  auto space_len_at = [](std::string_view t, std::size_t i) -> std::size_t {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && i + 1 < t.size() && (static_cast<unsigned char>(t[i + 1]) == 0x85 ||
                                          static_cast<unsigned char>(t[i + 1]) == 0xA0))
      return 2;
    if (c == 0xE1 && i + 2 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x9A &&
        static_cast<unsigned char>(t[i + 2]) == 0x80)
      return 3;
    if (c == 0xE2 && i + 2 < t.size()) {
      unsigned char c1 = static_cast<unsigned char>(t[i + 1]);
      unsigned char c2 = static_cast<unsigned char>(t[i + 2]);
      if (c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;
      if (c1 == 0x81 && c2 == 0x9F) return 3;
    }
    if (c == 0xE3 && i + 2 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x80 &&
        static_cast<unsigned char>(t[i + 2]) == 0x80)
      return 3;
    return 0;
  };
  std::size_t b = 0;
  while (b < s.size()) {
    std::size_t l = space_len_at(s, b);
    if (!l) break;
    b += l;
  }
  s = s.substr(b);
  // Trailing: scan forward, remembering where the last non-space run ended.
  std::size_t end = 0, i = 0;
  while (i < s.size()) {
    std::size_t l = space_len_at(s, i);
    if (l) {
      i += l;
    } else {
      unsigned char c = static_cast<unsigned char>(s[i]);
      std::size_t cl = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      i = std::min(s.size(), i + cl);
      end = i;
    }
  }
  return s.substr(0, end);
}
}  // namespace

float floor_elevation(const Project& project, std::size_t index) {
  float e = 0.0f;
  for (std::size_t i = 0; i < index && i < project.floor_count(); ++i) e += floor_view(project, i).info.height_m;
  return e;
}

float slab_loss_between(const Project& project, std::size_t a, std::size_t b) {
  info_at(project, a);
  info_at(project, b);
  if (a == b) return 0.0f;
  std::size_t lo = std::min(a, b), hi = std::max(a, b);
  float s = 0.0f;
  for (std::size_t i = lo + 1; i <= hi; ++i) s += floor_view(project, i).info.slab_loss_db;
  return s;
}

std::vector<AccessPoint> visible_access_points(const Project& project) {
  std::vector<AccessPoint> out = project.aps;
  if (!project.cross_floor) return out;
  const std::size_t k = project.active_floor;
  const Vec2 off_k = project.floor_info.offset_m;
  const float elev_k = floor_elevation(project, k);
  for (std::size_t i = 0; i < project.floor_count(); ++i) {
    if (i == k) continue;
    std::size_t dist = i > k ? i - k : k - i;
    if (dist > 2) continue;
    FloorView f = floor_view(project, i);
    const Vec2 d{f.info.offset_m.x - off_k.x, f.info.offset_m.y - off_k.y};
    const float h = floor_elevation(project, i) - elev_k;
    const float s = slab_loss_between(project, k, i);
    std::string_view trimmed = trim_space(f.info.name);
    std::string label(trimmed);
    if (label.empty()) {
      // Built from a fixed buffer: GCC 12 warns falsely on "#" + to_string here.
      char buf[24] = "#";
      std::snprintf(buf + 1, sizeof buf - 1, "%zu", i + 1);
      label = buf;
    }
    for (const AccessPoint& ap : f.aps) {
      AccessPoint c = ap;
      c.position.x += d.x;
      c.position.y += d.y;
      c.height_m += h;
      for (Radio& r : c.radios) r.tx_power -= s;
      c.name += " \u00B7 ";
      c.name += label;
      out.push_back(std::move(c));
    }
  }
  return out;
}

std::string floor_display_name(const Project& project, std::size_t index, Lang lang) {
  const FloorInfo& info = info_at(project, index);
  std::string_view t = trim_space(info.name);
  if (!t.empty()) return std::string(t);
  return std::string(lang == Lang::En ? "Floor " : "Piso ") + std::to_string(index + 1);
}

std::vector<Band> bands_in_use(const Project& project) {
  bool used[3] = {false, false, false};
  for (std::size_t i = 0; i < project.floor_count(); ++i) {
    for (const AccessPoint& ap : floor_view(project, i).aps)
      for (const Radio& r : ap.radios)
        if (r.enabled) used[band_index(r.channel.band)] = true;
  }
  std::vector<Band> out;
  for (Band b : kAllBands)
    if (used[band_index(b)]) out.push_back(b);
  return out;
}

// [SECTION] Plan scale

namespace {
float raw_pixels_per_metre(const Calibration& c) {
  float px = std::hypot(c.a_px.x - c.b_px.x, c.a_px.y - c.b_px.y);
  return px / c.distance_m;
}
bool finite_vec(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace

bool calibration_usable(const Calibration& c) {
  if (!std::isfinite(c.distance_m) || !(c.distance_m > 0.0f)) return false;
  if (!finite_vec(c.a_px) || !finite_vec(c.b_px)) return false;
  float px = std::hypot(c.a_px.x - c.b_px.x, c.a_px.y - c.b_px.y);
  if (!(px > 1.0f)) return false;
  float ppm = raw_pixels_per_metre(c);
  return std::isfinite(ppm) && ppm > 0.0f;
}

float pixels_per_metre(const FloorPlan& plan) {
  if (plan.calibration && calibration_usable(*plan.calibration)) return raw_pixels_per_metre(*plan.calibration);
  return kDefaultPixelsPerMetre;
}

SizeM plan_size_m(const FloorPlan& plan) {
  const float ppm = pixels_per_metre(plan);
  return {static_cast<float>(plan.width_px) / ppm, static_cast<float>(plan.height_px) / ppm};
}

Vec2 metres_to_pixels(const FloorPlan& plan, Vec2 m) {
  const float ppm = pixels_per_metre(plan);
  return {m.x * ppm, m.y * ppm};
}

Vec2 pixels_to_metres(const FloorPlan& plan, Vec2 px) {
  const float r = 1.0f / pixels_per_metre(plan);
  return {px.x * r, px.y * r};
}

void rescale_floor_geometry(FloorPlan& plan, const std::optional<Calibration>& calibration,
                            std::vector<Wall>& walls, std::vector<AccessPoint>& aps,
                            std::vector<Survey>& surveys) {
  if (calibration && !calibration_usable(*calibration)) return;
  const float old_ppm = pixels_per_metre(plan);
  FloorPlan next = plan;
  next.calibration = calibration;
  const float new_ppm = pixels_per_metre(next);
  const float f = old_ppm / new_ppm;
  if (std::fabs(f - 1.0f) < 1.1920929e-7f) {
    plan = std::move(next);
    return;
  }
  // Refuse the whole change rather than leave a coordinate infinite; only
  // extreme scales (thousands of km per pixel) get here.
  auto fits = [f](Vec2 v) { return !finite_vec(v) || finite_vec(Vec2{v.x * f, v.y * f}); };
  for (const Wall& w : walls)
    if (!fits(w.segment.a) || !fits(w.segment.b)) return;
  for (const AccessPoint& ap : aps)
    if (!fits(ap.position)) return;
  for (const Survey& s : surveys)
    for (const Measurement& m : s.measurements)
      if (!fits(m.position)) return;

  plan = std::move(next);
  auto scale = [f](Vec2& v) {
    v.x *= f;
    v.y *= f;
  };
  for (Wall& w : walls) {
    scale(w.segment.a);
    scale(w.segment.b);
  }
  for (AccessPoint& ap : aps) scale(ap.position);
  for (Survey& s : surveys)
    for (Measurement& m : s.measurements) scale(m.position);
}

void set_calibration(Project& project, const std::optional<Calibration>& calibration) {
  rescale_floor_geometry(project.plan, calibration, project.walls, project.aps, project.surveys);
}

std::size_t propagate_calibration(Project& project) {
  if (!project.plan.calibration || !calibration_usable(*project.plan.calibration)) return 0;
  std::size_t count = 0;
  for (Floor& f : project.other_floors) {
    if (f.plan.calibration) continue;
    if (f.plan.width_px != project.plan.width_px || f.plan.height_px != project.plan.height_px) continue;
    rescale_floor_geometry(f.plan, project.plan.calibration, f.walls, f.aps, f.surveys);
    ++count;
  }
  return count;
}

}  // namespace varnoke
