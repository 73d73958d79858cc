/*
 * Runs one scan on its own thread and sends the outcome back, turning a thrown error into a failed
 * ScanResult.
 */
#include <varnoke/app/survey/scan_thread.hpp>

#include <varnoke/app/platform/thread.hpp>

namespace varnoke {

void run_scan_thread(ScanThreadArgs args) {
  ScanResult result = run_guarded<ScanResult>(
      [&] { return args.scanner->scan(args.position.x, args.position.y); },
      [](std::string text) { return ScanResult(err(ScanError::failed(std::move(text)))); }, Lang::En);
  // Read now, because the scanner is released or moved away below.
  const std::size_t unitless = args.scanner->unitless_networks();
  if (!args.hand_back) args.scanner.reset();
  args.sender.send(
      ScanMessage{args.hand_back ? std::move(args.scanner) : nullptr, std::move(result), unitless});
  // Comes after the send, so the repaint can find the message.
  if (args.repaint) args.repaint->request_repaint();
}

}  // namespace varnoke
