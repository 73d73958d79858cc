#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include <varnoke/app/platform/channel.hpp>
#include <varnoke/app/platform/repaint.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/scan/scanner.hpp>

// The "wifi-scan" thread: one scan per job, answered on the job's channel.
namespace varnoke {

// The one message of a scan job.
struct ScanMessage {
  // The adapter scanner, handed back to the GUI for the next scan; empty for a
  // simulated one, which is destroyed on the thread.
  std::unique_ptr<Scanner> scanner;
  ScanResult result;
  // Networks heard without a signal in dBm, left out of the readings.
  std::size_t unitless_networks = 0;
};

// The scan in flight, kept in AppState until its answer arrives.
struct ScanJob {
  Receiver<ScanMessage> receiver;
  std::string scanner_name;
  std::chrono::steady_clock::time_point started{};
  Vec2 position;  // metres on the floor's plan
  // Where the click was made: the answer is recorded only in that document
  // (AppState::document_serial) and on that floor (its plan entry's serial),
  // and rescaled when the floor's scale changed meanwhile.
  uint64_t document_serial = 0;
  uint64_t plan_serial = 0;
  float pixels_per_metre = 0;
};

// What the thread owns for the length of its scan.
struct ScanThreadArgs {
  Sender<ScanMessage> sender;
  std::unique_ptr<Scanner> scanner;
  Vec2 position;
  bool hand_back = false;  // return the scanner in the message
  std::shared_ptr<RepaintHandle> repaint;
};

// Body of the thread "wifi-scan": scans once, destroys the scanner unless it
// is handed back, sends exactly one ScanMessage, then asks for a repaint. An
// exception from the scan is answered as a failed scan; when the receiver is
// gone the message, scanner included, is released on this thread.
void run_scan_thread(ScanThreadArgs args);

}  // namespace varnoke
