// One picture of many: the screenshots of a session side by side in a grid, each with its file
// name under it, so a person sees every screen at a glance.
#pragma once

#include <string>
#include <vector>

namespace eng::host {

/// Writes `pictures` (PNG files) as a grid of thumbnails, four a row, each 256 pixels wide and
/// labelled with its file name, into the PNG `out`. A picture that cannot be read takes its
/// cell as a magenta box with its name and one log line. `out` is written whole or not at all.
/// False when there is nothing to write (one log line) or `out` cannot be written (the reason
/// naming it in *error when given, else one log line). Main thread.
bool writeContactSheet(const std::vector<std::string>& pictures, const std::string& out,
                       std::string* error = nullptr);

}  // namespace eng::host
