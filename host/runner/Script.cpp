/*
 * Turns script text into a list of commands, stopping at the first line that does not hold up.
 * Script::parse walks the text line by line, cuts the comment, trims and tokenizes what is left,
 * and gives each line that still has words to a fresh LineParser. That parser picks a branch by
 * the first word and fills one Command through small checks chained with &&, so the first failure
 * ends the chain and leaves its message in `error`. The two word tables serve both directions:
 * reading script words and, in toString, writing them back.
 */
#include "host/runner/Script.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engine/base/Log.h"

namespace eng::host {

namespace {

constexpr std::pair<const char*, NodeState> kStates[] = {
    {"visible", NodeState::Visible}, {"hidden", NodeState::Hidden}, {"shown", NodeState::Shown},
    {"gone", NodeState::Gone},       {"exists", NodeState::Exists}, {"missing", NodeState::Missing},
};
constexpr std::pair<const char*, Property> kProperties[] = {
    {"opacity", Property::Opacity},   {"scale", Property::Scale}, {"scalex", Property::ScaleX},
    {"scaley", Property::ScaleY},     {"x", Property::X},         {"y", Property::Y},
    {"rotation", Property::Rotation}, {"tag", Property::Tag},     {"text", Property::Text},
    {"image", Property::Image},
};

constexpr float kDefaultWaitFor = 10;
// The runner counts frames in an int: a longer time would wrap to nothing, or to anything.
constexpr double kMaxSeconds = double(kMaxFrames) / 60;

struct Token {
    std::string text;
    std::size_t end = 0;  // offset just past it in the line
};

// Splits at blanks and tabs, with no quoting. "tap 10 20" gives "tap" ending at 3, "10" at 6 and
// "20" at 9; expect uses such an offset to get back to the raw line.
std::vector<Token> tokenize(std::string_view line) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        // Trailing blanks leave `i` equal to `start`, so no empty token is made and a blank line
        // gives an empty list.
        if (i > start) out.push_back({std::string(line.substr(start, i - start)), i});
    }
    return out;
}

std::string_view stripComment(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    }
    return line;
}

// Also drops a '\r' at the end, which lines of a CRLF file still carry after the split at '\n';
// tokenize would otherwise keep it as part of the last word.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Parses a single line. `line` is held as a view, so its text must outlive the parser, and the
// tokens must come from that same line because their offsets index into it. At least one token is
// required: parse reads the first unchecked.
class LineParser {
public:
    LineParser(std::string_view line, std::vector<Token> tokens)
        : line_(line), tokens_(std::move(tokens)) {}

    std::string error;

    // In each chain args comes before whatever reads tokens by index, since those helpers do not
    // check bounds themselves. On false the command may be half filled and must be dropped.
    bool parse(Command& c) {
        const std::string& verb = tokens_[0].text;
        if (verb == "wait") return op(c, Op::Wait) && args(c, 1) && seconds(c, 1);
        if (verb == "frames") return args(c, 1) && count(c, Op::Frames, 1, true);
        if (verb == "down") return op(c, Op::Down) && args(c, 2) && point(c, 1);
        if (verb == "move") return op(c, Op::Move) && args(c, 2) && point(c, 1);
        if (verb == "cancel") return op(c, Op::Cancel) && args(c, 2) && point(c, 1);
        if (verb == "tap") return op(c, Op::Tap) && args(c, 2) && point(c, 1);
        if (verb == "up") {
            c.op = Op::Up;
            // A bare "up" is complete here and leaves hasPoint false; with anything after it,
            // exactly two coordinates are required.
            if (tokens_.size() == 1) return true;
            c.hasPoint = true;
            return args(c, 2) && point(c, 1);
        }
        if (verb == "drag")
            return op(c, Op::Drag) && args(c, 5) && point(c, 1) && point(c, 3) && seconds(c, 5);
        if (verb == "tap-node") return op(c, Op::TapNode) && args(c, 1) && node(c, 1);
        if (verb == "down-node") return op(c, Op::DownNode) && args(c, 1) && node(c, 1);
        if (verb == "move-node")
            return op(c, Op::MoveNode) && args(c, 2) && node(c, 1) && seconds(c, 2);
        if (verb == "drag-node")
            return op(c, Op::DragNode) && args(c, 3) && node(c, 1) && node(c, 2) && seconds(c, 3);
        if (verb == "wait-for") {
            c.op = Op::WaitFor;
            // The default goes in first, and a fourth token overwrites it through seconds().
            c.seconds = kDefaultWaitFor;
            if (tokens_.size() != 3 && tokens_.size() != 4)
                return usage("wait-for SEL STATE [SECONDS]");
            return node(c, 1) && state(c, 2) &&
                   (tokens_.size() == 3 || seconds(c, 3, kMaxWaitForSeconds));
        }
        if (verb == "back") return op(c, Op::Back) && args(c, 0);
        if (verb == "scene") return args(c, 1) && count(c, Op::Scene, 1, true);
        if (verb == "test-screen") return op(c, Op::TestScreen) && args(c, 0);
        if (verb == "coins") return args(c, 1) && count(c, Op::Coins, 1, true);
        if (verb == "seed") return args(c, 1) && count(c, Op::Seed, 1, true);
        if (verb == "java") {
            if (!args(c, 1)) return false;
            if (tokens_[1].text == "reward-ready") return op(c, Op::JavaRewardReady);
            if (tokens_[1].text == "reward-closed") return op(c, Op::JavaRewardClosed);
            return fail("java: unknown callback '" + tokens_[1].text +
                        "' (reward-ready or reward-closed)");
        }
        if (verb == "screenshot") return op(c, Op::Screenshot) && args(c, 1) && file(c, ".png");
        if (verb == "contact-sheet")
            return op(c, Op::ContactSheet) && args(c, 1) && file(c, ".png");
        if (verb == "dump") return op(c, Op::Dump) && args(c, 1) && file(c, ".json");
        if (verb == "expect") return expect(c);
        return fail("unknown command '" + verb + "'");
    }

private:
    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }
    bool usage(const char* form) { return fail(std::string("usage: ") + form); }
    // Returns true so that setting the op can open an && chain.
    static bool op(Command& c, Op o) {
        c.op = o;
        return true;
    }
    // `n` leaves out the command word: "down 3" has two tokens where three are needed, so it
    // reports 2 expected, got 1.
    bool args(const Command&, std::size_t n) {
        if (tokens_.size() == n + 1) return true;
        return fail(tokens_[0].text + ": expected " + std::to_string(n) + " argument" +
                    (n == 1 ? "" : "s") + ", got " + std::to_string(tokens_.size() - 1));
    }
    bool number(std::size_t i, float& out) {
        const std::string& s = tokens_[i].text;
        char* end = nullptr;
        out = std::strtof(s.c_str(), &end);
        // The whole token must be consumed, so "1.5s" fails at the 's'. strtof also accepts "inf"
        // and "nan" and turns an overflow into infinity; isfinite refuses all of these.
        if (s.empty() || *end != '\0' || !std::isfinite(out))
            return fail(tokens_[0].text + ": bad number '" + s + "'");
        return true;
    }
    // Appends only once both coordinates are read. A drag calls this twice, for tokens 1 and 3,
    // which makes the start points[0] and the end points[1].
    bool point(Command& c, std::size_t i) {
        Vec2 p;
        if (!number(i, p.x) || !number(i + 1, p.y)) return false;
        c.points.push_back(p);
        return true;
    }
    bool seconds(Command& c, std::size_t i, double most = kMaxSeconds) {
        if (!number(i, c.seconds)) return false;
        if (c.seconds < 0) return fail(tokens_[0].text + ": negative seconds");
        if (c.seconds > most) {
            char limit[32];
            std::snprintf(limit, sizeof limit, "%.0f", most);
            return fail(tokens_[0].text + ": " + tokens_[i].text +
                        " seconds is too long (at most " + limit + ")");
        }
        return true;
    }
    // Base 10 only, so "0x10" stops at the 'x' and "1.5" at the dot, and both are refused. Without
    // `nonNegative` the lower bound is -2147483647.
    bool integer(std::size_t i, int& out, bool nonNegative) {
        const std::string& s = tokens_[i].text;
        char* end = nullptr;
        long v = std::strtol(s.c_str(), &end, 10);
        if (s.empty() || *end != '\0' || v < (nonNegative ? 0 : -2147483647L) || v > 2147483647L)
            return fail(tokens_[0].text + ": bad whole number '" + s + "'");
        out = static_cast<int>(v);
        return true;
    }
    bool count(Command& c, Op o, std::size_t i, bool nonNegative) {
        c.op = o;
        return integer(i, c.count, nonNegative);
    }
    bool node(Command& c, std::size_t i) {
        std::string why;
        auto sel = Selector::parse(tokens_[i].text, &why);
        if (!sel) return fail(tokens_[0].text + ": " + why);
        c.nodes.push_back(std::move(*sel));
        return true;
    }
    // expect and wait-for know the same states.
    bool state(Command& c, std::size_t i) {
        for (auto [word, s] : kStates) {
            if (tokens_[i].text == word) {
                c.state = s;
                return true;
            }
        }
        return fail(tokens_[0].text + ": unknown state '" + tokens_[i].text + "'");
    }
    bool file(Command& c, const char* extension) {
        c.file = tokens_[1].text;
        std::string ext = extension;
        // The `<=` refuses a bare ".png", which has no name before the extension. The comparison
        // is case-sensitive: "a.png" passes, "a.PNG" does not.
        if (c.file.size() <= ext.size() ||
            c.file.compare(c.file.size() - ext.size(), ext.size(), ext) != 0)
            return fail(tokens_[0].text + ": the file must end in " + ext);
        return true;
    }
    bool expect(Command& c) {
        if (tokens_.size() < 3)
            return usage("expect scene N | coins N | SEL STATE | SEL PROPERTY VALUE");
        // The words "scene" and "coins" are taken before any selector is tried. These two
        // comparisons allow negative numbers, unlike the commands that set the values.
        if (tokens_[1].text == "scene") return args(c, 2) && count(c, Op::ExpectScene, 2, false);
        if (tokens_[1].text == "coins") return args(c, 2) && count(c, Op::ExpectCoins, 2, false);
        if (!node(c, 1)) return false;
        // Three tokens always mean a state, so a property name without a value is reported as an
        // unknown state.
        if (tokens_.size() == 3) {
            c.op = Op::ExpectState;
            return state(c, 2);
        }
        c.op = Op::ExpectProperty;
        bool known = false;
        for (auto [word, p] : kProperties) {
            if (tokens_[2].text == word) c.property = p, known = true;
        }
        // In "expect a:b text Hi  all" the third token ends at 15; the rest from there, trimmed,
        // is "Hi  all" with both inner blanks kept.
        if (!known) return fail("expect: unknown property '" + tokens_[2].text + "'");
        // Text and image values run to the end of the line, so they may hold blanks.
        c.value = std::string(trim(line_.substr(tokens_[2].end)));
        bool textual = c.property == Property::Text || c.property == Property::Image;
        if (!textual) {
            if (tokens_.size() != 4) return usage("expect SEL PROPERTY NUMBER");
            float ignored = 0;
            // Only the check matters here: the value stays in the command as text.
            return number(3, ignored);
        }
        return true;
    }

    std::string_view line_;
    std::vector<Token> tokens_;
};

}  // namespace

std::optional<Script> Script::parse(std::string_view text, std::string* error) {
    Script script;
    int lineNo = 0;
    // A byte-order mark, which some editors put at the start of a UTF-8 file, is not a command.
    std::size_t pos = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    // `<=` lets the text after the last newline, even if empty, have its turn; when no newline is
    // left, `pos` becomes size + 1 and ends the loop.
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view raw =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        // Counted before blank and comment lines are skipped, so the numbers match the script as
        // an editor shows it.
        ++lineNo;
        std::string_view line = trim(stripComment(raw));
        std::vector<Token> tokens = tokenize(line);
        if (tokens.empty()) continue;
        Command c;
        c.line = lineNo;
        c.source = std::string(line);
        LineParser parser(line, std::move(tokens));
        if (!parser.parse(c)) {
            if (error) *error = "line " + std::to_string(lineNo) + ": " + clipForLog(parser.error);
            // Commands already parsed are discarded too: the caller gets a whole script or
            // nothing.
            return std::nullopt;
        }
        script.commands.push_back(std::move(c));
    }
    return script;
}

// Returns a string literal from the table, so the pointer stays valid for the whole run. "?" is
// left for a value outside the table, which lists all six states.
const char* toString(NodeState state) {
    for (auto [word, s] : kStates) {
        if (s == state) return word;
    }
    return "?";
}

const char* toString(Property property) {
    for (auto [word, p] : kProperties) {
        if (p == property) return word;
    }
    return "?";
}

}  // namespace eng::host
