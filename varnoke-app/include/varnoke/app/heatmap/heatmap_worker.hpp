#pragma once

#include <memory>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/platform/channel.hpp>
#include <varnoke/app/platform/repaint.hpp>

namespace varnoke {

// Body of the thread "heatmap": takes jobs until the job channel has no
// sender left, then returns. Answers each computed job with one result and a
// repaint request.
void run_heatmap_worker(std::shared_ptr<RepaintHandle> repaint, Receiver<HeatmapJob> jobs,
                        Sender<HeatmapResult> results);

}  // namespace varnoke
