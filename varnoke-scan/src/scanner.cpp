/*
 * Words a ScanError as one line for the user, adding error.text for each kind except NoAdapter;
 * the Failed wording also serves as the fallback.
 */
#include <varnoke/scan/scanner.hpp>

namespace varnoke {

std::string format_scan_error(const ScanError& error) {
  switch (error.kind) {
    case ScanError::Kind::Unsupported: return "WiFi scanning is not supported: " + error.text;
    case ScanError::Kind::NoAdapter: return "no WiFi adapter found (is WiFi turned on?)";
    case ScanError::Kind::PermissionDenied: return "permission denied: " + error.text;
    case ScanError::Kind::Failed: break;
  }
  return "WiFi scan failed: " + error.text;
}

}  // namespace varnoke
