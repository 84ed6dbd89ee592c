// Per-screen frame times of a headless run: the runner hands in the wall time of every frame it
// steps with the screen that was current (and whether a mini-game was up over it), and this sums
// them into per-screen medians and 99th percentiles for `lumo --frame-stats`. Owned by the host for
// one run; main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace eng::host {

class FrameStats {
public:
    /// The figures of one screen (or of the whole run), in microseconds.
    struct Summary {
        int scene = 0;
        bool minigame = false;
        std::size_t frames = 0;
        double medianUs = 0;
        double p99Us = 0;
        double maxUs = 0;
        double totalUs = 0;
    };

    // ---- recording -------------------------------------------------------------------------
    /// One frame stepped (and drawn, when drawing is on) on screen `scene`, taking `us`;
    /// `minigame`: a mini-game was being played over the screen.
    void add(int scene, bool minigame, double us);

    // ---- reading ---------------------------------------------------------------------------
    /// One summary per screen seen, by ascending screen id, the screen alone before the screen
    /// under a mini-game; empty when no frame was added.
    std::vector<Summary> perScene() const;
    /// Every frame of the run as one summary (scene -1).
    Summary overall() const;
    /// Frames added so far.
    std::size_t frameCount() const { return all_.size(); }
    /// The first frame's time; 0 before any frame.
    double firstUs() const { return all_.empty() ? 0 : all_.front(); }
    /// Writes a header line of column names, then one line per screen and one for the run
    /// ("all"), space separated: scene frames median_us p99_us max_us total_ms. A screen under a
    /// mini-game is named "N+minigame".
    void write(std::ostream& out) const;

    /// The nearest-rank percentile `p` (0..100) of `us`; 0 for no values. Reorders `us`.
    static double percentile(std::vector<double>& us, double p);

private:
    static Summary summarise(std::pair<int, bool> key, std::vector<double> us);

    std::map<std::pair<int, bool>, std::vector<double>> byScene_;
    std::vector<double> all_;
};

}  // namespace eng::host
