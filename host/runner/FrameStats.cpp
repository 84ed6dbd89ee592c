/*
 * Stores each frame time twice, under its screen and in one list for the run, and works out
 * figures only when asked. Summaries run on copies because percentile selection reorders its
 * input; the recorded lists thus keep their order, which firstUs() relies on.
 */
#include "host/runner/FrameStats.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

namespace eng::host {

void FrameStats::add(int scene, bool minigame, double us) {
    byScene_[{scene, minigame}].push_back(us);
    all_.push_back(us);
}

double FrameStats::percentile(std::vector<double>& us, double p) {
    if (us.empty()) return 0;
    // Nearest rank: the smallest value with at least p percent of the values at or below it.
    double rank = std::ceil(std::clamp(p, 0.0, 100.0) / 100.0 * double(us.size()));
    // From a 1-based rank to an index. For 10 values, p = 99 gives rank 10 and index 9, the
    // largest; p = 50 gives index 4. p = 0 gives rank 0, which is held at index 0.
    std::size_t k = rank < 1 ? 0 : std::size_t(rank) - 1;
    // Puts only the k-th value in its sorted place, which is cheaper than a full sort.
    std::nth_element(us.begin(), us.begin() + long(k), us.end());
    return us[k];
}

FrameStats::Summary FrameStats::summarise(std::pair<int, bool> key, std::vector<double> us) {
    Summary s;
    s.scene = key.first;
    s.minigame = key.second;
    s.frames = us.size();
    // Leaves the figures at zero; max_element below must not be dereferenced for an empty list.
    if (us.empty()) return s;
    s.totalUs = std::accumulate(us.begin(), us.end(), 0.0);
    s.maxUs = *std::max_element(us.begin(), us.end());
    s.medianUs = percentile(us, 50);
    s.p99Us = percentile(us, 99);
    return s;
}

std::vector<FrameStats::Summary> FrameStats::perScene() const {
    std::vector<Summary> out;
    for (const auto& [key, us] : byScene_)
        out.push_back(summarise(key, us));
    return out;
}

FrameStats::Summary FrameStats::overall() const {
    return summarise({-1, false}, all_);
}

void FrameStats::write(std::ostream& out) const {
    auto line = [&out](const std::string& name, const Summary& s) {
        out << name << ' ' << s.frames << ' ' << std::lround(s.medianUs) << ' '
            << std::lround(s.p99Us) << ' ' << std::lround(s.maxUs) << ' '
            << std::lround(s.totalUs / 1000) << '\n';
    };
    out << "scene frames median_us p99_us max_us total_ms\n";
    for (const Summary& s : perScene())
        line(std::to_string(s.scene) + (s.minigame ? "+minigame" : ""), s);
    line("all", overall());
}

}  // namespace eng::host
