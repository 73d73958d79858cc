#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <varnoke/core/channel.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/core/result.hpp>

// Access-point models: the record of one product, its JSON form, the
// built-in catalog, the catalog list with its queries, and filling an access
// point's radios from a model.
namespace varnoke {

// [SECTION] Model

// How the power figure of a model's radios is to be read.
enum class TxPowerBasis : uint8_t {
  AggregateConducted = 0,  // all transmit chains together, conducted
  PerChainConducted = 1,   // one chain, conducted
  VendorMax = 2,           // the vendor's published maximum, unqualified
  Eirp = 3,                // radiated limit, antenna gain included
};
// Stored texts: "aggregate_conducted", "per_chain_conducted", "vendor_max", "eirp".
const char* tx_power_basis_key(TxPowerBasis basis);

struct RadioSpec {
  Band band = Band::G2_4;
  float max_tx_power_dbm = 0;
  float antenna_gain_dbi = 0;
  uint8_t spatial_streams = 0;
  ChannelWidth max_width = ChannelWidth::Mhz20;
  bool operator==(const RadioSpec&) const = default;
};

// "indoor": the environment of a model whose JSON has none.
std::string default_environment();

struct ApModel {
  std::string vendor;
  std::string model;
  std::string standard;
  std::string environment = default_environment();
  std::vector<RadioSpec> radios;
  TxPowerBasis tx_power_basis = TxPowerBasis::VendorMax;
  std::string source;
  std::string notes;
  bool operator==(const ApModel&) const = default;
};

// Root of every models document.
struct CatalogFile {
  std::vector<ApModel> models;
  bool operator==(const CatalogFile&) const = default;
};

// The first fault of a user-made or imported model as an English message, or
// success. Changes nothing.
Result<Unit, std::string> validate_model(const ApModel& model);

// [SECTION] JSON form

// Reads a models document: an object whose "models" holds the model array, or
// an array whose one element is that array. Only white space may follow. A
// fault is returned as the reader's message followed by " at line L column C".
Result<CatalogFile, std::string> read_catalog_file(std::string_view text);
// Reads a bare array of models, with nothing but white space after it.
Result<std::vector<ApModel>, std::string> read_ap_model_list(std::string_view text);

// The document for the models: pretty-printed with a two-space indent, every
// key written in declared order, no final newline. Non-finite floats are
// written as null. Fails on a text that is not valid UTF-8, which could not be
// read back.
Result<std::string, std::string> write_catalog_file(const CatalogFile& file);

// [SECTION] Texts

// Full Unicode lower-case mapping of a UTF-8 text (may change its length).
// Ill-formed bytes are copied unchanged.
std::string unicode_lower(std::string_view text);
// The text without leading and trailing characters of the Unicode
// White_Space property.
std::string_view trim_unicode_white_space(std::string_view text);

// [SECTION] Catalog

struct CatalogEntry {
  ApModel ap_model;
  bool custom = false;  // from the custom-models file, an import or the editor
  bool operator==(const CatalogEntry&) const = default;
};

// Built-in entries in stored order (less those a custom model overrides),
// then custom entries in the order they were last upserted.
struct ApCatalog {
  std::vector<CatalogEntry> entries;
  bool operator==(const ApCatalog&) const = default;
};

// Identity of a model as written by the user or the catalog. operator== is
// byte equality (what the catalog window compares); catalog lookups use
// model_key_equals instead.
struct ModelKey {
  std::string vendor;
  std::string model;
  bool operator==(const ModelKey&) const = default;
};

// Key equality: both texts Unicode lower-cased, then compared byte for byte.
bool model_key_equals(std::string_view vendor_a, std::string_view model_a, std::string_view vendor_b,
                      std::string_view model_b);
// Order of the lower-cased texts by code point (a proper prefix first).
bool lower_cased_less(std::string_view a, std::string_view b);
// Equal byte lengths and bytes equal once A-Z map to a-z.
bool ascii_case_equal(std::string_view a, std::string_view b);

// The stored built-in document (compiled into the program).
std::string_view builtin_catalog_json();
// One built-in entry per stored model, in stored order. Stops the program
// when the stored text does not read, which a working build never does.
ApCatalog load_builtin_catalog();

// Removes every entry (built-in or custom) with the model's key, then appends
// the model as a custom entry.
void upsert_custom_model(ApCatalog& catalog, ApModel model);
// upsert_custom_model for each model, in list order.
void merge_custom_models(ApCatalog& catalog, std::vector<ApModel> models);
// Removes the custom entries of the key; when any went, appends the built-in
// model of that key (if there is one) at the end. True when any went.
bool remove_custom_model(ApCatalog& catalog, std::string_view vendor, std::string_view model);
// Copies of the custom models, in catalog order.
std::vector<ApModel> custom_models(const ApCatalog& catalog);

// Pointers into the catalog, valid until it next changes.
struct CatalogMatch {
  const CatalogEntry* entry = nullptr;
  bool custom = false;
};

// First entry of the key, or nullptr. No trimming.
const CatalogEntry* find_model(const ApCatalog& catalog, std::string_view vendor, std::string_view model);
// Entries whose "vendor model standard" contains the trimmed, lower-cased
// query (an empty query matches all), sorted by lower-cased vendor then model,
// catalog order among equals.
std::vector<CatalogMatch> search_models(const ApCatalog& catalog, std::string_view query);
// Vendor texts sorted by lower-cased order, neighbours equal under ASCII case
// folding merged into the first of their run.
std::vector<std::string> catalog_vendors(const ApCatalog& catalog);
// Entries whose vendor equals the text under ASCII case folding, sorted by
// lower-cased model.
std::vector<CatalogMatch> models_of_vendor(const ApCatalog& catalog, std::string_view vendor);
// "vendor model".
std::string ap_model_display(const ApModel& model);

// [SECTION] Applying a model

// The power (dBm) the prediction uses for the radio: the figure, plus
// 10 log10(streams) for per-chain power (0 streams count as 1), minus the gain
// for an EIRP limit, to the nearest 0.5 dB with halves away from zero.
float design_tx_power(const RadioSpec& spec, TxPowerBasis basis);
// One enabled radio per RadioSpec, in the model's order, on the default channel
// that the access point's 0-based position in its floor's list selects.
std::vector<Radio> radios_from_model(const ApModel& model, std::size_t index);
// Gives the access point the model's vendor, model and radios. An existing
// radio of the same band (first unused one in list order) keeps its channel,
// narrowed to the model's width, and its on/off state. Nothing else changes.
void apply_model_to_ap(const ApModel& model, AccessPoint& ap, std::size_t index);

}  // namespace varnoke
