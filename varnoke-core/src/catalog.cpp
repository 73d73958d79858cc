// [SECTION] Model and validation
// [SECTION] Unicode texts
// [SECTION] Built-in catalog
// [SECTION] Store and queries
// [SECTION] Applying a model

#include <varnoke/core/catalog.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <varnoke/core/invariant.hpp>
#include <varnoke/core/numeric.hpp>

namespace varnoke {

// [SECTION] Model and validation

const char* tx_power_basis_key(TxPowerBasis basis) {
  switch (basis) {
    case TxPowerBasis::AggregateConducted: return "aggregate_conducted";
    case TxPowerBasis::PerChainConducted: return "per_chain_conducted";
    case TxPowerBasis::VendorMax: return "vendor_max";
    case TxPowerBasis::Eirp: return "eirp";
  }
  return "vendor_max";
}

std::string default_environment() {
  return "indoor";
}

namespace {

// Plain decimal, shortest form that reads back as the same f32: 36.5, 40, NaN, inf, -inf.
std::string plain_decimal(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

bool width_allowed(Band band, ChannelWidth width) {
  for (ChannelWidth w : allowed_widths(band))
    if (w == width) return true;
  return false;
}

}  // namespace

Result<Unit, std::string> validate_model(const ApModel& m) {
  if (trim_unicode_white_space(m.vendor).empty() || trim_unicode_white_space(m.model).empty())
    return err(std::string("vendor and model are required"));
  if (m.radios.empty()) return err(m.model + ": no radios");
  for (const RadioSpec& r : m.radios) {
    // Written so that NaN fails too.
    if (!(r.max_tx_power_dbm >= -10.0f && r.max_tx_power_dbm <= 36.0f))
      return err(m.model + ": TX power " + plain_decimal(r.max_tx_power_dbm) + " dBm out of range");
    if (!(r.antenna_gain_dbi >= -5.0f && r.antenna_gain_dbi <= 25.0f))
      return err(m.model + ": antenna gain " + plain_decimal(r.antenna_gain_dbi) + " dBi out of range");
    if (r.spatial_streams < 1 || r.spatial_streams > 16)
      return err(m.model + ": " + std::to_string(r.spatial_streams) + " spatial streams");
    if (!width_allowed(r.band, r.max_width))
      return err(m.model + ": " + std::to_string(width_mhz(r.max_width)) + " MHz is not valid in " +
                 band_label(r.band));
  }
  return Unit{};
}

// [SECTION] Unicode texts

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  // "" is the root locale: no language-specific rules such as the Turkish dotless i.
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                            nullptr, status);
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  const char* s = text.data();
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t prev = end;
    UChar32 c;
    U8_PREV(s, begin, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool model_key_equals(std::string_view vendor_a, std::string_view model_a, std::string_view vendor_b,
                      std::string_view model_b) {
  return unicode_lower(vendor_a) == unicode_lower(vendor_b) &&
         unicode_lower(model_a) == unicode_lower(model_b);
}

bool lower_cased_less(std::string_view a, std::string_view b) {
  return unicode_lower(a) < unicode_lower(b);
}

bool ascii_case_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// [SECTION] Built-in catalog

ApCatalog load_builtin_catalog() {
  auto file = read_catalog_file(builtin_catalog_json());
  if (!file) {
    const std::string message = "built-in AP catalog is valid JSON: " + file.error();
    invariant_failed(message.c_str());
  }
  ApCatalog catalog;
  catalog.entries.reserve(file->models.size());
  for (ApModel& m : file->models) catalog.entries.push_back(CatalogEntry{std::move(m), false});
  return catalog;
}

// [SECTION] Store and queries

namespace {

struct LowerKey {
  std::string vendor;
  std::string model;
  bool operator==(const LowerKey&) const = default;
};

LowerKey lower_key(std::string_view vendor, std::string_view model) {
  return {unicode_lower(vendor), unicode_lower(model)};
}

bool has_key(const CatalogEntry& e, const LowerKey& key) {
  return lower_key(e.ap_model.vendor, e.ap_model.model) == key;
}

}  // namespace

void upsert_custom_model(ApCatalog& catalog, ApModel model) {
  const LowerKey key = lower_key(model.vendor, model.model);
  std::erase_if(catalog.entries, [&](const CatalogEntry& e) { return has_key(e, key); });
  catalog.entries.push_back(CatalogEntry{std::move(model), true});
}

void merge_custom_models(ApCatalog& catalog, std::vector<ApModel> models) {
  for (ApModel& m : models) upsert_custom_model(catalog, std::move(m));
}

bool remove_custom_model(ApCatalog& catalog, std::string_view vendor, std::string_view model) {
  const LowerKey key = lower_key(vendor, model);
  const auto removed =
      std::erase_if(catalog.entries, [&](const CatalogEntry& e) { return e.custom && has_key(e, key); });
  if (removed == 0) return false;
  ApCatalog builtin = load_builtin_catalog();
  for (CatalogEntry& e : builtin.entries) {
    if (!has_key(e, key)) continue;
    e.custom = false;
    catalog.entries.push_back(std::move(e));
    break;
  }
  return true;
}

std::vector<ApModel> custom_models(const ApCatalog& catalog) {
  std::vector<ApModel> out;
  for (const CatalogEntry& e : catalog.entries)
    if (e.custom) out.push_back(e.ap_model);
  return out;
}

const CatalogEntry* find_model(const ApCatalog& catalog, std::string_view vendor, std::string_view model) {
  const LowerKey key = lower_key(vendor, model);
  for (const CatalogEntry& e : catalog.entries)
    if (has_key(e, key)) return &e;
  return nullptr;
}

namespace {

// Stable sort of matches by lower-cased texts; each text is lowered once per
// call rather than once per comparison.
template <typename KeyOf>
void sort_matches(std::vector<CatalogMatch>& matches, KeyOf key_of) {
  using Key = decltype(key_of(*matches.begin()->entry));
  std::vector<std::pair<Key, CatalogMatch>> keyed;
  keyed.reserve(matches.size());
  for (const CatalogMatch& m : matches) keyed.emplace_back(key_of(*m.entry), m);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < matches.size(); ++i) matches[i] = keyed[i].second;
}

}  // namespace

std::vector<CatalogMatch> search_models(const ApCatalog& catalog, std::string_view query) {
  const std::string needle = unicode_lower(trim_unicode_white_space(query));
  std::vector<CatalogMatch> matches;
  for (const CatalogEntry& e : catalog.entries) {
    bool hit = needle.empty();
    if (!hit) {
      const ApModel& m = e.ap_model;
      const std::string hay = unicode_lower(m.vendor + " " + m.model + " " + m.standard);
      hit = hay.find(needle) != std::string::npos;
    }
    if (hit) matches.push_back(CatalogMatch{&e, e.custom});
  }
  if (!matches.empty())
    sort_matches(matches, [](const CatalogEntry& e) {
      return std::pair{unicode_lower(e.ap_model.vendor), unicode_lower(e.ap_model.model)};
    });
  return matches;
}

std::vector<std::string> catalog_vendors(const ApCatalog& catalog) {
  std::vector<std::pair<std::string, std::string>> keyed;  // (lowered, as written)
  keyed.reserve(catalog.entries.size());
  for (const CatalogEntry& e : catalog.entries)
    keyed.emplace_back(unicode_lower(e.ap_model.vendor), e.ap_model.vendor);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& [lowered, vendor] : keyed)
    if (out.empty() || !ascii_case_equal(out.back(), vendor)) out.push_back(std::move(vendor));
  return out;
}

std::vector<CatalogMatch> models_of_vendor(const ApCatalog& catalog, std::string_view vendor) {
  std::vector<CatalogMatch> matches;
  for (const CatalogEntry& e : catalog.entries)
    if (ascii_case_equal(e.ap_model.vendor, vendor)) matches.push_back(CatalogMatch{&e, e.custom});
  if (!matches.empty())
    sort_matches(matches, [](const CatalogEntry& e) { return unicode_lower(e.ap_model.model); });
  return matches;
}

std::string ap_model_display(const ApModel& model) {
  return model.vendor + " " + model.model;
}

// [SECTION] Applying a model

float design_tx_power(const RadioSpec& spec, TxPowerBasis basis) {
  float x = spec.max_tx_power_dbm;
  if (basis == TxPowerBasis::PerChainConducted) {
    const float streams = spec.spatial_streams == 0 ? 1.0f : static_cast<float>(spec.spatial_streams);
    x = spec.max_tx_power_dbm + 10.0f * std::log10(streams);
  } else if (basis == TxPowerBasis::Eirp) {
    x = spec.max_tx_power_dbm - spec.antenna_gain_dbi;
  }
  return round_half_away(2.0f * x) * 0.5f;
}

namespace {

struct DefaultChannels {
  std::span<const uint16_t> numbers;
  ChannelWidth widest;
};

constexpr uint16_t kDefault24[] = {1, 6, 11};
constexpr uint16_t kDefault5First[] = {36, 52, 100, 116, 132, 149};
constexpr uint16_t kDefault5Later[] = {149, 157, 165};
constexpr uint16_t kDefault6[] = {5, 21, 37, 53, 69, 85};

DefaultChannels default_channels(Band band, std::size_t seen_in_band) {
  switch (band) {
    case Band::G2_4: return {kDefault24, ChannelWidth::Mhz20};
    case Band::G5:
      if (seen_in_band == 0) return {kDefault5First, ChannelWidth::Mhz40};
      return {kDefault5Later, ChannelWidth::Mhz20};
    case Band::G6: return {kDefault6, ChannelWidth::Mhz80};
  }
  return {kDefault24, ChannelWidth::Mhz20};
}

ChannelWidth narrower(ChannelWidth a, ChannelWidth b) {
  return a < b ? a : b;
}

}  // namespace

std::vector<Radio> radios_from_model(const ApModel& model, std::size_t index) {
  std::array<std::size_t, 3> seen{};
  std::vector<Radio> radios;
  radios.reserve(model.radios.size());
  for (const RadioSpec& spec : model.radios) {
    const std::size_t n = seen[band_index(spec.band)]++;
    const DefaultChannels d = default_channels(spec.band, n);
    const uint16_t number = d.numbers[index % d.numbers.size()];
    Radio r;
    r.channel = closest_valid_channel(spec.band, number, narrower(spec.max_width, d.widest));
    r.tx_power = design_tx_power(spec, model.tx_power_basis);
    r.antenna_gain = spec.antenna_gain_dbi;
    r.enabled = true;
    radios.push_back(r);
  }
  return radios;
}

void apply_model_to_ap(const ApModel& model, AccessPoint& ap, std::size_t index) {
  std::vector<Radio> radios = radios_from_model(model, index);
  std::vector<bool> taken(ap.radios.size(), false);
  for (std::size_t i = 0; i < model.radios.size(); ++i) {
    const RadioSpec& spec = model.radios[i];
    for (std::size_t k = 0; k < ap.radios.size(); ++k) {
      const Radio& old = ap.radios[k];
      if (taken[k] || old.channel.band != spec.band) continue;
      taken[k] = true;
      radios[i].channel =
          closest_valid_channel(spec.band, old.channel.number, narrower(old.channel.width, spec.max_width));
      radios[i].enabled = old.enabled;
      break;
    }
  }
  ap.vendor = model.vendor;
  ap.model = model.model;
  ap.radios = std::move(radios);
}

}  // namespace varnoke
