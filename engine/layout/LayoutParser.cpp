/*
 * Turns the JSON text of a layout into LayoutData, logging a line for what it cannot use.
 * parseLayout gives a Parser the data to fill; run parses the document and passes its nodes to the
 * mutually recursive nodeList and node, and its timeline to timeline, track and keyFrame. Bad
 * values keep their defaults and bad tracks or keys are dropped, while text that is not a JSON
 * object marks the whole layout broken. A Where goes along with the calls to name the spot in
 * messages.
 */
#include "engine/layout/LayoutParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/base/Log.h"

namespace eng {
namespace {

using json = nlohmann::json;

// Deeper trees are not art but accidents (or attacks); the builder recurses per level.
constexpr int kMaxDepth = 64;
// Beyond this a coordinate is certainly a typo, and a float cast of it would overflow.
constexpr double kMaxMagnitude = 1e9;
// About 4.6 hours at 60 fps: keeps frame arithmetic far from int overflow.
constexpr int kMaxFrame = 1'000'000;
// Glyphs are rendered into one texture: a size past this is a typo that would cost gigabytes.
constexpr double kMaxFontSize = 1000;
constexpr const char* kFontSizeExpected = "expected number > 0 and <= 1000";

// Where a value sits in the file, as a chain up to the top: rendered only when something is
// wrong, so that parsing a good file builds no path strings.
struct Where {
    // Points at the caller's Where on the stack, and key is a view into the document or a literal:
    // a Where must not outlive either, so it is passed down and never stored.
    const Where* parent = nullptr;
    std::string_view key;  // empty: an array index
    std::size_t index = 0;

    Where field(std::string_view k) const { return Where{this, k, 0}; }
    Where item(std::size_t i) const { return Where{this, {}, i}; }

    // Builds the path from the top down by recursion: the field position of the third node gives
    // "nodes/2/position". The top itself is an empty string and adds no leading slash.
    std::string str() const {
        if (!parent) return std::string(key);
        std::string head = parent->str();
        if (!head.empty()) head += '/';
        return key.empty() ? head + std::to_string(index) : head + std::string(key);
    }
};

// Type bits for the fields that only some node types have.
constexpr unsigned kTypeNode = 1u << static_cast<int>(LayoutNodeType::Node);
constexpr unsigned kTypeSprite = 1u << static_cast<int>(LayoutNodeType::Sprite);
constexpr unsigned kTypeLabel = 1u << static_cast<int>(LayoutNodeType::Label);
constexpr unsigned kTypeBar = 1u << static_cast<int>(LayoutNodeType::LoadingBar);
constexpr unsigned kTypeParticle = 1u << static_cast<int>(LayoutNodeType::Particle);
// Each bit is the type's place in the enum, so Sprite is 2, LoadingBar is 8 and all five make 31.
// A new node type needs a bit here as well as a word in typeWord and an entry in nodeType's list.
constexpr unsigned kTypeAll = kTypeNode | kTypeSprite | kTypeLabel | kTypeBar | kTypeParticle;

// Used in both directions: messages print these words, and nodeType compares the file's text with
// them, so changing a word changes the file format.
const char* typeWord(LayoutNodeType t) {
    switch (t) {
        case LayoutNodeType::Node:
            return "node";
        case LayoutNodeType::Sprite:
            return "sprite";
        case LayoutNodeType::Label:
            return "label";
        case LayoutNodeType::LoadingBar:
            return "loadingbar";
        case LayoutNodeType::Particle:
            return "particle";
    }
    return "node";
}

// The value readers share one contract: they return the checked value, or report the problem and
// return nullopt, and the caller then leaves its default alone. Callers therefore do not report
// again, except where they add a check of their own.
class Parser {
public:
    explicit Parser(LayoutData& out) : out_(out) {}

    void run(std::string_view text) {
        json doc;
        try {
            // Comments in the file are skipped, and a syntax error arrives as an exception that is
            // turned into a broken layout here.
            doc = json::parse(text.begin(), text.end(), nullptr, true, /*ignore_comments=*/true);
        } catch (const json::exception& e) {
            // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> from "at".
            std::string_view what = e.what();
            std::size_t at = what.find(" at ");
            if (at != std::string_view::npos) what.remove_prefix(at + 4);
            fail("invalid JSON: " + std::string(what));
            return;
        }
        if (!doc.is_object()) {
            fail("expected a JSON object at the top");
            return;
        }
        // Has neither parent nor key, so paths in messages start at the field itself.
        const Where top;
        for (const auto& [key, value] : doc.items()) {
            const Where w = top.field(key);
            if (key == "designSize") {
                if (auto s = size(value, w, /*positive=*/true)) out_.designSize = *s;
            } else if (key == "name") {
                if (auto s = string(value, w)) out_.rootName = std::move(*s);
            } else if (key == "nodes") {
                nodeList(value, w, 1, out_.nodes);
            } else if (key == "timeline") {
                timeline(value, w);
            } else {
                report(w, "unknown field");
            }
        }
    }

private:
    // ---- reporting -------------------------------------------------------------------------

    void fail(const std::string& problem) {
        // Set only for a problem with the document as a whole; a bad field goes through report and
        // the rest of the layout stays usable.
        out_.broken = true;
        logLine(oneLine("layout \"" + out_.file + "\": " + problem));
    }
    void report(const Where& w, const std::string& problem) {
        logLine(oneLine("layout \"" + out_.file + "\": " + w.str() + ": " + problem));
    }
    // Keys and values quoted from the file may hold line breaks; a report stays one line.
    static std::string oneLine(std::string line) {
        // The cast matters for UTF-8: where char is signed, bytes from 0x80 up are negative and
        // would count as below 0x20, turning every non-ASCII name into question marks.
        std::replace_if(
            line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; },
            '?');
        return line;
    }

    // ---- values ----------------------------------------------------------------------------

    std::optional<std::string> string(const json& v, const Where& w) {
        if (v.is_string()) return v.get<std::string>();
        report(w, "expected string");
        return std::nullopt;
    }
    std::optional<bool> boolean(const json& v, const Where& w) {
        if (v.is_boolean()) return v.get<bool>();
        report(w, "expected true or false");
        return std::nullopt;
    }
    // Says nothing about a failure, so that each caller can log one message fitting its own shape.
    // The out value may be written even when the result is false.
    static bool finiteNumber(const json& v, double& out) {
        if (!v.is_number()) return false;
        out = v.get<double>();
        return std::isfinite(out) && std::fabs(out) <= kMaxMagnitude;
    }
    std::optional<float> number(const json& v, const Where& w, double lo = -kMaxMagnitude,
                                double hi = kMaxMagnitude,
                                const char* expected = "expected number") {
        double d = 0;
        // Both bounds are inclusive and are compared as doubles, before the narrowing to float.
        if (finiteNumber(v, d) && d >= lo && d <= hi) return static_cast<float>(d);
        report(w, expected);
        return std::nullopt;
    }
    std::optional<int> integer(const json& v, const Where& w, long long lo, long long hi,
                               const char* expected) {
        if (v.is_number_integer()) {
            // The library holds non-negative parsed integers as unsigned. Comparing those as
            // unsigned keeps 18446744073709551615 from turning into -1 and passing. This branch
            // does not look at lo, so lo must be 0 or less and hi not negative, as in all the
            // calls here. A number written 1.0 is a float and is refused before this.
            bool inRange = v.is_number_unsigned()
                               ? v.get<unsigned long long>() <= static_cast<unsigned long long>(hi)
                               : v.get<long long>() >= lo && v.get<long long>() <= hi;
            if (inRange) return static_cast<int>(v.get<long long>());
        }
        report(w, expected);
        return std::nullopt;
    }
    std::optional<Vec2> pair(const json& v, const Where& w, const char* expected) {
        double x = 0, y = 0;
        if (v.is_array() && v.size() == 2 && finiteNumber(v[0], x) && finiteNumber(v[1], y))
            return Vec2{static_cast<float>(x), static_cast<float>(y)};
        report(w, expected);
        return std::nullopt;
    }
    std::optional<Vec2> vec2(const json& v, const Where& w) {
        return pair(v, w, "expected [x, y]");
    }
    std::optional<Size> size(const json& v, const Where& w, bool positive = false) {
        double x = 0, y = 0;
        bool ok = v.is_array() && v.size() == 2 && finiteNumber(v[0], x) && finiteNumber(v[1], y);
        // A node may have a zero side, the design size may not: [0, 50] passes for the first and
        // is reported for the second.
        if (ok && (positive ? x > 0 && y > 0 : x >= 0 && y >= 0))
            return Size{static_cast<float>(x), static_cast<float>(y)};
        report(w, positive ? "expected [w, h] with w, h > 0" : "expected [w, h] with w, h >= 0");
        return std::nullopt;
    }
    std::optional<Vec2> scale(const json& v, const Where& w) {
        double s = 0;
        // A single number scales both axes: 2 becomes (2, 2).
        if (finiteNumber(v, s)) return Vec2{static_cast<float>(s), static_cast<float>(s)};
        if (v.is_array()) return pair(v, w, "expected number or [x, y]");
        report(w, "expected number or [x, y]");
        return std::nullopt;
    }
    std::optional<Color3B> color(const json& v, const Where& w) {
        if (v.is_array() && v.size() == 3) {
            bool ok = true;
            uint8_t c[3] = {};
            for (int i = 0; i < 3 && ok; ++i) {
                // 255.0 is a float and is refused. An unsigned number too large for long long
                // comes out negative and fails the first bound. The loop stops at the first bad
                // component, so the color is taken whole or not at all.
                ok = v[i].is_number_integer() && v[i].get<long long>() >= 0 &&
                     v[i].get<long long>() <= 255;
                if (ok) c[i] = static_cast<uint8_t>(v[i].get<long long>());
            }
            if (ok) return Color3B{c[0], c[1], c[2]};
        }
        report(w, "expected [r, g, b] with integers 0 to 255");
        return std::nullopt;
    }
    std::optional<uint8_t> opacity(const json& v, const Where& w) {
        // The range check comes first, so the rounded result fits in a byte: 127.5 becomes 128.
        if (auto o = number(v, w, 0, 255, "expected number 0 to 255"))
            return static_cast<uint8_t>(std::lround(*o));
        return std::nullopt;
    }

    // ---- nodes -----------------------------------------------------------------------------

    void nodeList(const json& v, const Where& w, int depth, std::vector<LayoutNodeData>& out) {
        if (!v.is_array()) {
            report(w, "expected array of nodes");
            return;
        }
        // The top list is depth 1, so 64 levels are kept. A list at level 65 is dropped with one
        // line, and the node that holds it stays, without children.
        if (depth > kMaxDepth) {
            report(w, "nodes nested deeper than " + std::to_string(kMaxDepth) + " levels dropped");
            return;
        }
        out.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            const Where item = w.item(i);
            if (!v[i].is_object()) {
                report(item, "expected node object");
                continue;
            }
            // The node is added first and filled in place. The reference stays valid during the
            // recursion because children go into the node's own vector, not into this one. Entries
            // skipped above leave no gap here, while messages keep counting by the index in the
            // file.
            out.emplace_back();
            node(v[i], item, depth, out.back());
        }
    }

    void node(const json& v, const Where& w, int depth, LayoutNodeData& n) {
        bool knownType = true;
        // Looked up ahead of the loop because the type decides the default anchor and which fields
        // apply, and the loop may meet other fields before it.
        if (auto it = v.find("type"); it != v.end()) {
            const Where tw = w.field("type");
            if (auto t = string(*it, tw)) {
                // An unknown word leaves n.type as Node, so the node stays in the tree with its
                // common fields and its children.
                knownType = nodeType(*t, n.type);
                if (!knownType) report(tw, "unknown type \"" + *t + "\"");
            }
        }
        // Widgets are anchored at their centre unless the file says otherwise; set before the loop
        // so that an anchor field overrides it.
        if (n.type != LayoutNodeType::Node) n.anchor = {0.5f, 0.5f};
        const unsigned typeBit = 1u << static_cast<int>(n.type);

        for (const auto& [key, value] : v.items()) {
            if (key == "type") continue;
            const Where fw = w.field(key);
            const NodeField* f = findField(key);
            if (!f) {
                report(fw, "unknown field");
                continue;
            }
            // For a label the type bit is 4 and the mask of "image" is 2 | 8 = 10; they share no
            // bit, so an image on a label is reported and ignored.
            if (!(f->types & typeBit)) {
                // After an unknown type its own fields are no news.
                if (knownType) report(fw, std::string("does not apply to a ") + typeWord(n.type));
                continue;
            }
            // Handled here and not in readField, which is not given the depth that limits the
            // nesting.
            if (f->read == FieldRead::Children) {
                nodeList(value, fw, depth + 1, n.children);
                continue;
            }
            readField(f->read, value, fw, n);
        }
    }

    // Matches the exact word, case included, and writes out only on a match.
    static bool nodeType(const std::string& word, LayoutNodeType& out) {
        static constexpr LayoutNodeType kTypes[] = {
            LayoutNodeType::Node, LayoutNodeType::Sprite, LayoutNodeType::Label,
            LayoutNodeType::LoadingBar, LayoutNodeType::Particle};
        for (LayoutNodeType t : kTypes) {
            if (word == typeWord(t)) {
                out = t;
                return true;
            }
        }
        return false;
    }

    // A new field needs a value here, a row in findField's table and a case in readField; without
    // the row it is reported as unknown.
    enum class FieldRead {
        Name,
        Tag,
        Position,
        Anchor,
        Size,
        Scale,
        Rotation,
        Opacity,
        Visible,
        Color,
        Z,
        Image,
        Text,
        Font,
        FontSize,
        TextColor,
        Percent,
        Direction,
        File,
        Children
    };
    struct NodeField {
        std::string_view key;
        unsigned types;
        FieldRead read;
    };
    // The pointer leads into a static table, so it stays valid for the whole run; null means that
    // no node type has such a field.
    static const NodeField* findField(std::string_view key) {
        static constexpr NodeField kFields[] = {
            {"name", kTypeAll, FieldRead::Name},
            {"tag", kTypeAll, FieldRead::Tag},
            {"position", kTypeAll, FieldRead::Position},
            {"anchor", kTypeAll, FieldRead::Anchor},
            {"size", kTypeAll, FieldRead::Size},
            {"scale", kTypeAll, FieldRead::Scale},
            {"rotation", kTypeAll, FieldRead::Rotation},
            {"opacity", kTypeAll, FieldRead::Opacity},
            {"visible", kTypeAll, FieldRead::Visible},
            {"color", kTypeAll, FieldRead::Color},
            {"z", kTypeAll, FieldRead::Z},
            {"children", kTypeAll, FieldRead::Children},
            {"image", kTypeSprite | kTypeBar, FieldRead::Image},
            {"text", kTypeLabel, FieldRead::Text},
            {"font", kTypeLabel, FieldRead::Font},
            {"fontSize", kTypeLabel, FieldRead::FontSize},
            {"textColor", kTypeLabel, FieldRead::TextColor},
            {"percent", kTypeBar, FieldRead::Percent},
            {"direction", kTypeBar, FieldRead::Direction},
            {"file", kTypeParticle, FieldRead::File},
        };
        for (const NodeField& f : kFields)
            if (f.key == key) return &f;
        return nullptr;
    }

    // Expects a field that findField has matched to the node's type. Each case assigns only when
    // its reader returned a value.
    void readField(FieldRead read, const json& v, const Where& w, LayoutNodeData& n) {
        constexpr long long kIntMin = std::numeric_limits<int>::min();
        constexpr long long kIntMax = std::numeric_limits<int>::max();
        switch (read) {
            case FieldRead::Name:
                if (auto s = string(v, w)) n.name = std::move(*s);
                break;
            case FieldRead::Tag:
                if (auto i = integer(v, w, kIntMin, kIntMax, "expected integer")) n.tag = *i;
                break;
            case FieldRead::Position:
                if (auto p = vec2(v, w)) n.position = *p;
                break;
            case FieldRead::Anchor:
                if (auto p = vec2(v, w)) n.anchor = *p;
                break;
            case FieldRead::Size:
                // The flag is set together with the size, so a refused size leaves the widget with
                // its own.
                if (auto s = size(v, w)) n.size = *s, n.hasSize = true;
                break;
            case FieldRead::Scale:
                if (auto s = scale(v, w)) n.scaleX = s->x, n.scaleY = s->y;
                break;
            case FieldRead::Rotation:
                if (auto r = number(v, w)) n.rotation = *r;
                break;
            case FieldRead::Opacity:
                if (auto o = opacity(v, w)) n.opacity = *o;
                break;
            case FieldRead::Visible:
                if (auto b = boolean(v, w)) n.visible = *b;
                break;
            case FieldRead::Color:
                if (auto c = color(v, w)) n.color = *c;
                break;
            case FieldRead::Z:
                if (auto i = integer(v, w, kIntMin, kIntMax, "expected integer")) n.z = *i;
                break;
            case FieldRead::Image:
                if (auto s = string(v, w)) n.image = std::move(*s);
                break;
            case FieldRead::Text:
                if (auto s = string(v, w)) n.text = std::move(*s);
                break;
            case FieldRead::Font:
                if (auto s = string(v, w)) n.font = std::move(*s);
                break;
            case FieldRead::FontSize:
                // The lower bound of number is inclusive, so 0 gets through it and is caught by
                // the second test, as is a tiny value that narrows to 0 as a float. The else
                // branch runs only for these, since number has already reported whatever it
                // refused.
                if (auto f = number(v, w, 0, kMaxFontSize, kFontSizeExpected); f && *f > 0)
                    n.fontSize = *f;
                else if (f)
                    report(w, kFontSizeExpected);
                break;
            case FieldRead::TextColor:
                if (auto c = color(v, w)) n.textColor = *c;
                break;
            case FieldRead::Percent:
                // Out of range is corrected here, not reported: 150 becomes 100 and -5 becomes 0.
                if (auto p = number(v, w)) n.percent = std::clamp(*p, 0.0f, 100.0f);
                break;
            case FieldRead::Direction:
                // Comparing the JSON value directly needs no type check: a value that is not a
                // string equals neither word and is reported.
                if (v == "left" || v == "right")
                    n.fillFromRight = v == "right";
                else
                    report(w, "expected \"left\" or \"right\"");
                break;
            case FieldRead::File:
                if (auto s = string(v, w)) n.file = std::move(*s);
                break;
            case FieldRead::Children:
                break;
        }
    }

    // ---- timeline --------------------------------------------------------------------------

    void timeline(const json& v, const Where& w) {
        if (!v.is_object()) {
            report(w, "expected timeline object");
            return;
        }
        // Filled apart from out_ and handed over at the end, so the layout gets a timeline as soon
        // as the value is an object, even if no track survives.
        auto data = std::make_shared<TimelineData>();
        data->file = out_.file;
        std::optional<int> duration;
        for (const auto& [key, value] : v.items()) {
            const Where fw = w.field(key);
            if (key == "duration") {
                duration = integer(value, fw, 0, kMaxFrame, "expected integer frames >= 0");
            } else if (key == "tracks") {
                if (!value.is_array()) {
                    report(fw, "expected array of tracks");
                    continue;
                }
                for (std::size_t i = 0; i < value.size(); ++i)
                    track(value[i], fw.item(i), *data);
            } else {
                report(fw, "unknown field");
            }
        }
        // Computed after the loop, when all tracks are in, so it does not matter whether duration
        // or tracks comes first.
        int lastKey = 0;
        for (const TimelineTrack& t : data->tracks)
            for (const TimelineKey& k : t.keys)
                lastKey = std::max(lastKey, k.frame);
        // With keys at 0, 30 and 45 and no duration, or a refused one, the result is 45. A
        // duration of 20 is kept as given, though a key lies beyond it.
        data->duration = duration.value_or(lastKey);
        out_.timeline = std::move(data);
    }

    static std::optional<TimelineProperty> propertyNamed(std::string_view key) {
        if (key == "position") return TimelineProperty::Position;
        if (key == "scale") return TimelineProperty::Scale;
        if (key == "rotation") return TimelineProperty::Rotation;
        if (key == "opacity") return TimelineProperty::Opacity;
        if (key == "visible") return TimelineProperty::Visible;
        if (key == "image") return TimelineProperty::Image;
        return std::nullopt;
    }

    // One track object may animate several properties of a node; each becomes a TimelineTrack of
    // its own, so a node with position and opacity arrays yields two.
    void track(const json& v, const Where& w, TimelineData& data) {
        if (!v.is_object()) {
            report(w, "expected track object");
            return;
        }
        auto node = v.find("node");
        if (node == v.end()) {
            report(w.field("node"), "missing; the track is skipped");
            return;
        }
        // Holds only the parsed path, which is read and checked once and then copied into each
        // property's track.
        TimelineTrack proto;
        if (!nodePath(*node, w.field("node"), proto)) return;
        for (const auto& [key, value] : v.items()) {
            if (key == "node") continue;
            const Where fw = w.field(key);
            auto property = propertyNamed(key);
            if (!property) {
                report(fw, "unknown field");
                continue;
            }
            if (!value.is_array()) {
                report(fw, "expected array of keys");
                continue;
            }
            TimelineTrack t;
            t.nodePath = proto.nodePath;
            t.path = proto.path;
            t.property = *property;
            // A bad key is left out and the others still count.
            for (std::size_t i = 0; i < value.size(); ++i)
                if (auto k = keyFrame(value[i], fw.item(i), *property)) t.keys.push_back(*k);
            // The file may list keys in any order. Keys on the same frame keep their file order,
            // which an unstable sort would not promise.
            std::stable_sort(
                t.keys.begin(), t.keys.end(),
                [](const TimelineKey& a, const TimelineKey& b) { return a.frame < b.frame; });
            if (!t.keys.empty()) data.tracks.push_back(std::move(t));
        }
    }

    // Splits a path at its slashes into steps of a name with an optional #tag: "panel/star#3"
    // gives panel, then star with tag 3. An empty text is valid and gives no steps.
    bool nodePath(const json& v, const Where& w, TimelineTrack& t) {
        auto text = string(v, w);
        if (!text) return false;
        t.nodePath = *text;
        std::string_view rest = *text;
        while (!rest.empty()) {
            std::size_t slash = rest.find('/');
            std::string_view step = rest.substr(0, slash);
            rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
            TimelinePathStep s;
            std::size_t hash = step.find('#');
            s.name = std::string(step.substr(0, hash));
            // "a//b" fails on its empty step. "a/" fails because a slash was found with nothing
            // after it, which the loop condition alone would take for a normal end.
            bool ok = !step.empty() && (slash == std::string_view::npos || !rest.empty());
            if (ok && hash != std::string_view::npos) {
                const std::string_view digits = step.substr(hash + 1);
                int tag = 0;
                auto [end, error] =
                    std::from_chars(digits.data(), digits.data() + digits.size(), tag);
                // from_chars stops at the first character that does not fit and still succeeds, so
                // the end is compared too: "3x" and "1#2" are refused. A number past the range of
                // int fails through the error code.
                ok =
                    !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
                if (ok) s.tag = tag;
            }
            if (!ok) {
                report(w, "bad node path \"" + *text + "\"; the track is skipped");
                return false;
            }
            t.path.push_back(std::move(s));
        }
        return true;
    }

    std::optional<TimelineKey> keyFrame(const json& v, const Where& w, TimelineProperty p) {
        if (!v.is_object()) {
            report(w, "expected {\"frame\": F, \"value\": V}; the key is skipped");
            return std::nullopt;
        }
        TimelineKey k;
        // ok turns false once a field's own reader has reported a problem, which keeps the
        // "missing" lines for fields that really are absent. A frame of -1 logs only its range
        // message, and an empty object logs only the missing frame; either way the key is dropped.
        bool haveFrame = false, haveValue = false, ok = true;
        for (const auto& [key, value] : v.items()) {
            const Where fw = w.field(key);
            if (key == "frame") {
                auto f = integer(value, fw, 0, kMaxFrame, "expected integer frame >= 0");
                ok = ok && f.has_value();
                haveFrame = f.has_value();
                if (f) k.frame = *f;
            } else if (key == "value") {
                haveValue = keyValue(value, fw, p, k);
                ok = ok && haveValue;
            } else {
                report(fw, "unknown field");
            }
        }
        if (ok && !haveFrame) report(w.field("frame"), "missing; the key is skipped");
        if (ok && haveFrame && !haveValue) report(w.field("value"), "missing; the key is skipped");
        if (!haveFrame || !haveValue) return std::nullopt;
        return k;
    }

    // Packs every property into the same key fields: pairs in x and y, single numbers in x,
    // visibility as 1 or 0 in x, and an image name in image. Whoever reads a key must know its
    // track's property.
    bool keyValue(const json& v, const Where& w, TimelineProperty p, TimelineKey& k) {
        switch (p) {
            case TimelineProperty::Position:
                // The comma expression stores both numbers and then returns true.
                if (auto xy = vec2(v, w)) return k.x = xy->x, k.y = xy->y, true;
                return false;
            case TimelineProperty::Scale:
                if (auto xy = scale(v, w)) return k.x = xy->x, k.y = xy->y, true;
                return false;
            case TimelineProperty::Rotation:
                if (auto r = number(v, w)) return k.x = *r, true;
                return false;
            case TimelineProperty::Opacity:
                // Stays a float here, while a node's own opacity is rounded to a byte.
                if (auto o = number(v, w, 0, 255, "expected number 0 to 255"))
                    return k.x = *o, true;
                return false;
            case TimelineProperty::Visible:
                if (auto b = boolean(v, w)) return k.x = *b ? 1.0f : 0.0f, true;
                return false;
            case TimelineProperty::Image:
                if (auto s = string(v, w)) return k.image = std::move(*s), true;
                return false;
        }
        return false;
    }

    LayoutData& out_;
};

}  // namespace

std::shared_ptr<const LayoutData> parseLayout(std::string_view text, const std::string& file) {
    auto data = std::make_shared<LayoutData>();
    // Set before parsing, because log lines quote this name and the timeline copies it.
    data->file = file;
    Parser(*data).run(text);
    return data;
}

}  // namespace eng
