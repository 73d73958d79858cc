/*
 * Turns a survey or a project's access points into CSV text, with one CsvWriter per call. Each
 * function writes a header and then one row per inner item, a reading or a radio, repeating the
 * parent's values on it. The order of the field calls must match the header names. Free text goes
 * through text(), which guards against formulas, while numbers and fixed labels go through
 * field(), so a negative number gets no apostrophe.
 */
#include <varnoke/io/csv_export.hpp>

#include <varnoke/core/channel.hpp>
#include <varnoke/io/csv_write.hpp>

namespace varnoke {

std::string survey_csv_text(const Survey& survey) {
  CsvWriter w;
  for (const char* name :
       {"point", "x_m", "y_m", "timestamp_ms", "ssid", "bssid", "rssi_dbm", "frequency_mhz", "security"})
    w.field(name);
  w.end_row();
  for (const Measurement& m : survey.measurements) {
    const std::string id = std::to_string(m.id);
    const std::string x = csv_fixed(m.position.x, 3);
    const std::string y = csv_fixed(m.position.y, 3);
    const std::string ts = std::to_string(m.timestamp_ms);
    // A measurement without readings leaves no row, so its position is not exported.
    for (const BssReading& r : m.readings) {
      w.field(id).field(x).field(y).field(ts);
      // A project file may hold any text as a BSSID: guarded like the SSID.
      w.text(r.ssid).text(r.bssid);
      w.field(csv_fixed(r.rssi, 0));
      w.field(std::to_string(r.frequency_mhz));
      w.field(security_label(r.security));
      w.end_row();
    }
  }
  return w.take();
}

std::string ap_list_csv_text(const Project& project) {
  CsvWriter w;
  for (const char* name :
       {"ap_id", "name", "vendor", "model", "x_m", "y_m", "height_m", "mount", "orientation_deg", "radio",
        "band", "channel", "width_mhz", "tx_power_dbm", "antenna_gain_dbi", "eirp_dbm", "enabled"})
    w.field(name);
  w.end_row();
  for (const AccessPoint& ap : project.aps) {
    const bool wall = ap.mount == Mount::Wall;
    for (std::size_t i = 0; i < ap.radios.size(); ++i) {
      const Radio& r = ap.radios[i];
      w.field(std::to_string(ap.id));
      w.text(ap.name).text(ap.vendor).text(ap.model);
      w.field(csv_fixed(ap.position.x, 2))
          .field(csv_fixed(ap.position.y, 2))
          .field(csv_fixed(ap.height_m, 2));
      w.field(wall ? "wall" : "ceiling");
      // A ceiling mount still writes an empty field, which keeps the later columns in place.
      w.field(wall ? csv_fixed(ap.orientation_deg, 0) : std::string());
      w.field(std::to_string(i + 1));
      w.field(band_label(r.channel.band));
      w.field(std::to_string(r.channel.number));
      w.field(std::to_string(width_mhz(r.channel.width)));
      w.field(csv_fixed(r.tx_power, 1)).field(csv_fixed(r.antenna_gain, 1));
      // Added before rounding, so the printed columns can differ in the last digit: 20.04 and 3.04
      // print as 20.0 and 3.0, their sum as 23.1.
      const float eirp = r.tx_power + r.antenna_gain;
      w.field(csv_fixed(eirp, 1));
      w.field(r.enabled ? "true" : "false");
      w.end_row();
    }
  }
  return w.take();
}

}  // namespace varnoke
