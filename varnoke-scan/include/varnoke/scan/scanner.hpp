#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <varnoke/core/project.hpp>
#include <varnoke/core/result.hpp>

// The interface every Wi-Fi scanner implements, and its error.
namespace varnoke {

// A failed scan. The texts exist in English only.
struct ScanError {
  enum class Kind : uint8_t { Unsupported = 0, NoAdapter = 1, PermissionDenied = 2, Failed = 3 };
  Kind kind = Kind::Failed;
  std::string text;  // empty for NoAdapter

  static ScanError unsupported(std::string text) { return {Kind::Unsupported, std::move(text)}; }
  static ScanError no_adapter() { return {Kind::NoAdapter, {}}; }
  static ScanError permission_denied(std::string text) { return {Kind::PermissionDenied, std::move(text)}; }
  static ScanError failed(std::string text) { return {Kind::Failed, std::move(text)}; }
  bool operator==(const ScanError&) const = default;
};

// The display text: the kind's fixed sentence with the carried text unchanged.
std::string format_scan_error(const ScanError& error);

using ScanResult = Result<std::vector<BssReading>, ScanError>;

// A Wi-Fi scanner, owned through a unique pointer. Used by one thread at a
// time; it may move between threads between calls.
class Scanner {
 public:
  virtual ~Scanner() = default;
  // Fixed display text, valid for the life of the program; also stored as a
  // survey's source.
  virtual const char* name() const = 0;
  // Blocks until the scan is done. (x, y) is the position in metres on the
  // current floor; a scanner that measures where the computer stands ignores it.
  virtual ScanResult scan(float x, float y) = 0;
  // Networks the last scan heard with a signal only without a unit (not
  // dBm), left out of its readings; 0 for a scanner that always has dBm.
  virtual std::size_t unitless_networks() const { return 0; }
};

}  // namespace varnoke
