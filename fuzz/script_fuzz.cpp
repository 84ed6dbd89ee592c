// Feeds arbitrary text to the runner's script parser. A script either parses, and then each of
// its commands, re-parsed from the line as kept, means the same again; or it fails with one
// error that names its line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/runner/Script.h"

namespace {

// Without a volatile sink the optimiser may drop the work whose result nobody reads.
volatile std::size_t g_sink = 0;

bool sameCommand(const eng::host::Command& a, const eng::host::Command& b) {
    if (a.op != b.op || a.points.size() != b.points.size() || a.hasPoint != b.hasPoint ||
        a.seconds != b.seconds || a.count != b.count || a.nodes.size() != b.nodes.size() ||
        a.state != b.state || a.property != b.property || a.value != b.value || a.file != b.file)
        return false;
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        if (a.nodes[i].text != b.nodes[i].text ||
            a.nodes[i].alternatives.size() != b.nodes[i].alternatives.size())
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<eng::host::Script> script = eng::host::Script::parse(text, &error);
    std::size_t work = error.size();
    if (!script) {
        if (error.rfind("line ", 0) != 0) __builtin_trap();
    } else {
        int lastLine = 0;
        for (const eng::host::Command& c : script->commands) {
            if (c.line <= lastLine) __builtin_trap();
            lastLine = c.line;
            std::optional<eng::host::Script> again = eng::host::Script::parse(c.source);
            if (!again || again->commands.size() != 1 || !sameCommand(c, again->commands[0]))
                __builtin_trap();
            work += c.source.size() + c.nodes.size();
        }
    }
    g_sink = g_sink + work;
    return 0;
}
