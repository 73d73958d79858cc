// Writer of the models document: pretty-printed, every key in declared order.

#include <varnoke/core/catalog.hpp>
#include <varnoke/core/text_format.hpp>

#include <charconv>
#include <cmath>

namespace varnoke {
namespace {

struct BadText {
  std::string message;
};


class Writer {
 public:
  std::string take() { return std::move(out_); }

  void models(const std::vector<ApModel>& list) {
    out_ += "{\n";
    key(1, "models");
    if (list.empty()) {
      out_ += "[]";
    } else {
      out_ += "[\n";
      for (std::size_t i = 0; i < list.size(); ++i) {
        model(list[i]);
        out_ += i + 1 < list.size() ? ",\n" : "\n";
      }
      indent(1);
      out_ += "]";
    }
    out_ += "\n}";
  }

 private:
  void indent(int level) { out_.append(static_cast<std::size_t>(level) * 2, ' '); }

  void key(int level, const char* name) {
    indent(level);
    out_ += '"';
    out_ += name;
    out_ += "\": ";
  }

  void text_field(int level, const char* name, const std::string& value, const ApModel& owner,
                  bool last = false) {
    key(level, name);
    string(value, owner);
    out_ += last ? "\n" : ",\n";
  }

  void string(const std::string& s, const ApModel& owner) {
    if (!valid_utf8(s)) throw BadText{"text is not valid UTF-8 in model " + ap_model_display(owner)};
    append_json_string(out_, s);
  }

  // Shortest decimal that reads back as the same f32.
  void number(float v) {
    if (!std::isfinite(v)) {
      out_ += "null";
      return;
    }
    out_ += f32_text(v);
  }

  void model(const ApModel& m) {
    indent(2);
    out_ += "{\n";
    text_field(3, "vendor", m.vendor, m);
    text_field(3, "model", m.model, m);
    text_field(3, "standard", m.standard, m);
    text_field(3, "environment", m.environment, m);
    key(3, "radios");
    if (m.radios.empty()) {
      out_ += "[],\n";
    } else {
      out_ += "[\n";
      for (std::size_t i = 0; i < m.radios.size(); ++i) {
        radio(m.radios[i]);
        out_ += i + 1 < m.radios.size() ? ",\n" : "\n";
      }
      indent(3);
      out_ += "],\n";
    }
    key(3, "tx_power_basis");
    out_ += '"';
    out_ += tx_power_basis_key(m.tx_power_basis);
    out_ += "\",\n";
    text_field(3, "source", m.source, m);
    text_field(3, "notes", m.notes, m, true);
    indent(2);
    out_ += "}";
  }

  void radio(const RadioSpec& r) {
    indent(4);
    out_ += "{\n";
    key(5, "band");
    out_ += '"';
    out_ += band_key(r.band);
    out_ += "\",\n";
    key(5, "max_tx_power_dbm");
    number(r.max_tx_power_dbm);
    out_ += ",\n";
    key(5, "antenna_gain_dbi");
    number(r.antenna_gain_dbi);
    out_ += ",\n";
    key(5, "spatial_streams");
    out_ += std::to_string(r.spatial_streams);
    out_ += ",\n";
    key(5, "max_width");
    out_ += '"';
    out_ += width_key(r.max_width);
    out_ += "\"\n";
    indent(4);
    out_ += "}";
  }

  std::string out_;
};

}  // namespace

Result<std::string, std::string> write_catalog_file(const CatalogFile& file) {
  Writer w;
  try {
    w.models(file.models);
  } catch (const BadText& e) {
    return err(e.message);
  }
  return w.take();
}

}  // namespace varnoke
