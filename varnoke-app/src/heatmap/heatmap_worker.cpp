#include <varnoke/app/heatmap/heatmap_worker.hpp>

#include <varnoke/app/heatmap/heatmap.hpp>

namespace varnoke {

void run_heatmap_worker(std::shared_ptr<RepaintHandle> repaint, Receiver<HeatmapJob> jobs,
                        Sender<HeatmapResult> results) {
  HeatmapWorkerCache cache;
  for (;;) {
    std::optional<HeatmapJob> job = jobs.recv();
    if (!job) return;
    // Only the newest waiting job is worth computing; a closed channel still
    // lets the held one through.
    for (;;) {
      TryRecv<HeatmapJob> more = jobs.try_recv();
      if (more.status != RecvStatus::Value) break;
      job = std::move(more.value);
    }
    HeatmapResult result = compute_job(cache, *job);
    if (!results.send(std::move(result))) return;
    // After the send, so the frame it wakes finds the result waiting.
    if (repaint) repaint->request_repaint();
    // Idle time goes to the other bands' grids, so a band switch is only a
    // view change; a newer job (or a closed channel) ends it at the next block.
    prepare_other_bands(cache, job->request, [&jobs] { return jobs.ready(); });
    job.reset();
  }
}

}  // namespace varnoke
