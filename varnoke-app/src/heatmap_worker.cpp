#include <varnoke/app/heatmap_worker.hpp>

namespace varnoke {

void run_heatmap_worker(std::shared_ptr<RepaintHandle> repaint, Receiver<HeatmapJob> jobs,
                        Sender<HeatmapResult> results) {
  // The computation arrives with the heat-map pipeline. The shell sends no
  // job before a project is open, and this build cannot open one, so the
  // worker only waits for the channel to close.
  while (jobs.recv()) {
  }
  (void)repaint;
  (void)results;
}

}  // namespace varnoke
