#pragma once

#include <string>

#include <varnoke/core/project.hpp>

// The whole text of the two CSV exports (written as it stands through
// write_export_file); the survey file reads back with read_survey_csv.
namespace varnoke {

// "point,x_m,y_m,timestamp_ms,ssid,bssid,rssi_dbm,frequency_mhz,security",
// then one row per reading in stored order; a point without readings gives
// no row. Positions with three decimals, RSSI rounded to whole dBm.
std::string survey_csv_text(const Survey& survey);

// The 17 columns from "ap_id" to "enabled", then one row per radio of each
// access point of the project's current floor, in stored order; an access
// point without radios gives no row, other floors none.
std::string ap_list_csv_text(const Project& project);

}  // namespace varnoke
