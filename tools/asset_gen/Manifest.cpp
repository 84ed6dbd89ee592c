/*
 * Turns a JSON manifest into a flat list of ImageSpec or SoundSpec, one item per file to make. The
 * load functions read the text and hand it to the parse functions, which find the top-level list
 * and pass it to readEntries. For each entry that calls readImage or readSound, which work out the
 * family from the placeholders in "path", read the look or recipe once and expand it into members.
 * The helpers return an error text, or nullopt when all is well, and readEntries logs it with the
 * entry's number. An entry with an unusable or already taken path is dropped whole; with another
 * fault it keeps its files but carries a `problem`.
 */
#include "tools/asset_gen/Manifest.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "engine/base/Log.h"

namespace assetgen {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// A typo such as [1, 1000000] should be an error, not a million files.
constexpr std::size_t kMaxFilesPerEntry = 2000;
// Small enough for an int, so get<int>() after isFileNumber never cuts a value.
constexpr long long kMaxNumber = 999999;  // numbers in file names: 0 to this
constexpr int kMaxSide = 4096;
constexpr int kPlainSide = 64;  // the size of a plain placeholder whose own size is bad

// Read both ways: readLook turns a name into a shape and shapeName turns it back. The error text
// in readLook repeats the names by hand, so a new shape must be added there too.
constexpr std::array<std::pair<std::string_view, Shape>, 5> kShapes = {{
    {"rect", Shape::Rect},
    {"round-rect", Shape::RoundRect},
    {"ellipse", Shape::Ellipse},
    {"star", Shape::Star},
    {"none", Shape::None},
}};

// Bright, warm and clearly apart from one another, so that outfit 3 and outfit 4 differ.
constexpr std::array<Rgba, 12> kPalette = {{
    {255, 107, 107, 255},  // coral
    {255, 169, 77, 255},   // orange
    {255, 212, 59, 255},   // sun yellow
    {140, 233, 154, 255},  // leaf green
    {56, 217, 169, 255},   // teal
    {77, 171, 247, 255},   // sky blue
    {116, 143, 252, 255},  // indigo
    {177, 151, 252, 255},  // violet
    {247, 131, 172, 255},  // pink
    {169, 227, 75, 255},   // lime
    {229, 153, 247, 255},  // lilac
    {255, 192, 120, 255},  // peach
}};
// A numbered family: "{n}" in the path stands for every value of the entry's field "n".
struct Variable {
    // Without the braces; it is also the name of the entry's field that holds the values.
    std::string name;
    // In the order given, duplicates included. readVariable refuses an empty list, which expand
    // relies on.
    std::vector<int> values;
};

// A path without placeholders is a family too: it has no variables and exactly one member.
struct Family {
    std::string pattern;
    std::vector<Variable> variables;  // in the order their placeholders first appear
};

// One expanded member: its path and the value of each variable.
struct Member {
    std::string path;
    // Runs parallel to Family::variables, so back() is the value of the variable whose placeholder
    // is the last to appear for the first time.
    std::vector<int> values;
};

// The index of the variable called `name`, or -1.
int variableIndex(const Family& family, std::string_view name) {
    // A plain search is enough, as a path holds few placeholders. The callers test for a negative
    // result before using it as an index.
    for (std::size_t v = 0; v < family.variables.size(); ++v) {
        if (family.variables[v].name == name) return static_cast<int>(v);
    }
    return -1;
}

// Replaces each "{name}" of a family variable by its value; other text stays as it is.
std::string substitute(const std::string& text, const Family& family,
                       const std::vector<int>& values) {
    // A single pass from left to right: inserted numbers are not scanned again. With n = 3,
    // "a{n}_{x}" becomes "a3_{x}" when the family has no variable x.
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
        const int v =
            close == std::string::npos
                ? -1
                : variableIndex(family, std::string_view(text).substr(i + 1, close - i - 1));
        // When the braces hold no known name, just the '{' is copied and the scan goes on behind
        // it, so a placeholder further in is still found: with n = 3, "{{n}" gives "{3".
        if (v >= 0) {
            out += std::to_string(values[static_cast<std::size_t>(v)]);
            i = close + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Builds every combination of the variables' values. Each variable must have at least one value,
// as the first round already reads index 0 of each. Variables with values 1, 2 and 5, 6 give
// (1,5), (1,6), (2,5), (2,6); no variables give one member with the pattern as its path.
std::vector<Member> expand(const Family& family) {
    const std::size_t count = family.variables.size();
    std::vector<Member> members;
    std::vector<std::size_t> at(count, 0);
    while (true) {
        std::vector<int> values(count);
        for (std::size_t v = 0; v < count; ++v) {
            values[v] = family.variables[v].values[at[v]];
        }
        members.push_back({substitute(family.pattern, family, values), values});
        // An odometer with the first variable turning slowest, so the order reads naturally.
        std::size_t v = count;
        // Steps the last variable and carries to the left while one wraps. With two variables of
        // two values each, {0,1} steps to {0,2}, wraps to {0,0} and carries to {1,0}. A carry out
        // of the first variable leaves v at 0, which means that every combination has been made.
        while (v > 0 && ++at[v - 1] == family.variables[v - 1].values.size()) {
            at[v - 1] = 0;
            --v;
        }
        if (v == 0) return members;
    }
}

// Checks the pattern once, before expansion. That covers every member, since a placeholder is
// replaced by digits alone and so cannot bring in a slash, a dot or another extension.
std::optional<std::string> checkPath(const std::string& path,
                                     std::initializer_list<std::string_view> extensions) {
    if (path.empty()) return "empty \"path\"";
    if (path.front() == '/') return "\"path\" must be relative to the resource root";
    if (path.find('\\') != std::string::npos) return "\"path\" must use '/' between folders";
    std::size_t start = 0;
    // The `<=` lets the loop run once more after a trailing slash: for "a/" the second round
    // starts at 2, the size of the text, finds an empty part and refuses the path. For "a" the
    // start moves to 2, past the size of 1, and the loop ends.
    while (start <= path.size()) {
        // The last part has no slash behind it; min turns the npos from find into the end of the
        // text.
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view part(path.data() + start, slash - start);
        if (part.empty() || part == "." || part == "..") {
            return "\"path\" has an empty, \".\" or \"..\" folder";
        }
        start = slash + 1;
    }
    // A name that is nothing but ".png" has no extension for std::filesystem, so it is refused
    // below.
    std::string ext = fs::path(path).extension().string();
    // Lower case first, so "A.PNG" is accepted. The unsigned char matters because tolower is
    // undefined for negative values.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view allowed : extensions) {
        if (ext == allowed) return std::nullopt;
    }
    std::string wanted;
    for (std::string_view allowed : extensions) {
        wanted += wanted.empty() ? "" : " or ";
        wanted += allowed;
    }
    return "\"path\" must end in " + wanted;
}

// The type test must come first, as get() throws on text. A fraction such as 2.0 is refused too,
// since the JSON library keeps it as floating point. The comparison is made in long long, before
// anything is narrowed to int.
bool isFileNumber(const json& v) {
    return v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= kMaxNumber;
}

// Appends to `out` as it goes, so after an error `out` may hold part of the list; callers give up
// on it then. An empty list passes here: it is fine for "skip", and readVariable refuses it for
// "values".
std::optional<std::string> readIntList(const json& list, const std::string& what,
                                       std::vector<int>* out) {
    const std::string problem = what + " must be a list of whole numbers from 0 to 999999";
    if (!list.is_array()) return problem;
    for (const json& v : list) {
        if (!isFileNumber(v)) return problem;
        out->push_back(v.get<int>());
    }
    return std::nullopt;
}

std::optional<std::string> readRange(const json& range, const std::string& what,
                                     std::vector<int>* out) {
    if (!range.is_array() || range.size() != 2 || !isFileNumber(range[0]) ||
        !isFileNumber(range[1])) {
        return what + " must be [first, last], whole numbers from 0 to 999999";
    }
    const int first = range[0].get<int>();
    const int last = range[1].get<int>();
    if (first > last) return what + " runs backwards";
    // Checked before the loop fills the list. The difference is one less than the count, hence
    // `>=`: [1, 2000] gives 1999 and passes, [0, 2000] would be 2001 numbers and is refused. The
    // check above keeps the difference from being negative, so the cast holds.
    if (static_cast<std::size_t>(last - first) >= kMaxFilesPerEntry) return what + " is too long";
    for (int n = first; n <= last; ++n) {
        out->push_back(n);
    }
    return std::nullopt;
}

// A variable's values: [first, last], {"values": [...]}, or {"range": [first, last],
// "skip": [...]}.
std::optional<std::string> readVariable(const json& field, const std::string& name,
                                        std::vector<int>* values) {
    const std::string what = "\"" + name + "\"";
    if (field.is_array()) return readRange(field, what, values);
    if (!field.is_object()) return what + " must be [first, last] or an object";
    // "values" is looked at first; "range" and "skip" count only without it.
    if (field.contains("values")) {
        if (auto error = readIntList(field["values"], what + " values", values)) return error;
    } else if (field.contains("range")) {
        if (auto error = readRange(field["range"], what + " range", values)) return error;
        if (field.contains("skip")) {
            std::vector<int> skip;
            if (auto error = readIntList(field["skip"], what + " skip", &skip)) return error;
            // Numbers in "skip" that lie outside the range have no effect. Range [1, 5] with skip
            // [3] leaves 1, 2, 4, 5.
            std::erase_if(*values, [&](int v) {
                return std::find(skip.begin(), skip.end(), v) != skip.end();
            });
        }
    } else {
        return what + " needs \"values\" or \"range\"";
    }
    // Catches an empty "values" list as well as a "skip" that removes the whole range. expand
    // would read past the end of an empty list.
    if (values->empty()) return what + " has no values";
    return std::nullopt;
}

// Reads "path" and, when it holds placeholders, the family's variables.
std::optional<std::string> readFamily(const json& entry, Family* family) {
    if (!entry.contains("path")) return "missing \"path\"";
    if (!entry["path"].is_string()) return "\"path\" must be text";
    family->pattern = entry["path"].get<std::string>();
    const std::string& p = family->pattern;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '}') return "\"path\" has a '}' without '{'";
        if (p[i] != '{') continue;
        const std::size_t close = p.find('}', i);
        if (close == std::string::npos) return "\"path\" has a '{' without '}'";
        const std::string name = p.substr(i + 1, close - i - 1);
        // Jumps over the name to its closing brace, so any '}' that the loop itself meets has no
        // partner and is an error.
        i = close;
        if (name.empty()) return "\"path\" has an empty placeholder {}";
        // A placeholder may come several times: "a{n}/b{n}.png" has one variable, and both places
        // get the same value.
        if (variableIndex(*family, name) >= 0) continue;
        if (!entry.contains(name)) return "placeholder {" + name + "} has no \"" + name + "\"";
        Variable variable{name, {}};
        if (auto error = readVariable(entry[name], name, &variable.values)) return error;
        family->variables.push_back(std::move(variable));
    }
    // Stays 1 for a path without placeholders.
    std::size_t count = 1;
    for (const Variable& v : family->variables) {
        // The number of members is the product of the list sizes: 50 by 40 values make 2000 files
        // and just pass. Testing after each factor stops the count soon after it crosses the
        // limit. It also catches a long "values" list, which readRange never sees.
        count *= v.values.size();
        if (count > kMaxFilesPerEntry) return "family has too many files";
    }
    return std::nullopt;
}

// Reads "#rrggbb" or "#rrggbbaa" in either letter case: "#ff8000" gives 255, 128, 0 and full
// alpha.
std::optional<Rgba> parseColour(const std::string& text) {
    // The two allowed sizes also guarantee that digits come in pairs, so the loop below never
    // reads past the end.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Alpha starts opaque and is overwritten only when the text has a fourth pair.
    std::array<std::uint8_t, 4> channels = {0, 0, 0, 255};
    // With 7 characters i runs from 0 to 2, with 9 from 0 to 3, so `channels` is never overrun.
    for (std::size_t i = 0; 1 + 2 * i < text.size(); ++i) {
        const int high = digit(text[1 + 2 * i]);
        const int low = digit(text[2 + 2 * i]);
        if (high < 0 || low < 0) return std::nullopt;
        channels[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return Rgba{channels[0], channels[1], channels[2], channels[3]};
}

// Flags the first field that is neither known nor a variable of the family.
std::optional<std::string> unknownField(const json& entry,
                                        std::initializer_list<std::string_view> known,
                                        const Family& family) {
    // The JSON library keeps an object's fields sorted by name, so the field reported is the first
    // by name, not the first in the manifest.
    for (const auto& item : entry.items()) {
        const std::string& key = item.key();  // a plain name: older clang cannot capture bindings
        const bool isKnown = std::find(known.begin(), known.end(), key) != known.end();
        const bool isVariable = std::any_of(family.variables.begin(), family.variables.end(),
                                            [&key](const Variable& v) { return v.name == key; });
        if (!isKnown && !isVariable) return "unknown field \"" + key + "\"";
    }
    return std::nullopt;
}

// The list under `key` of a manifest object, or null with one line.
const json* entryList(const json& root, const char* key, const std::string& manifestName) {
    // The order of the tests matters: indexing a const object by a key it does not have is
    // undefined, so contains() must come first.
    if (!root.is_object() || !root.contains(key) || !root[key].is_array()) {
        eng::logf("%s: not a manifest: needs a list \"%s\" at the top", manifestName.c_str(), key);
        return nullptr;
    }
    // Points into `root`, so the caller must keep the parsed document alive while it uses the
    // list.
    return &root[key];
}

// With exceptions turned off, a syntax error comes back as a discarded value instead of a throw,
// so bad text costs one log line and a nullopt.
std::optional<json> parseJson(std::string_view text, const std::string& manifestName) {
    json root = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) {
        eng::logf("%s: not valid JSON", manifestName.c_str());
        return std::nullopt;
    }
    return root;
}

// A drawing's name: letters, digits, '-', '_' and family placeholders such as "{n}".
bool isDrawingName(const std::string& name) {
    // Neither '.' nor '/' gets through, so a name cannot point out of the drawings folder or bring
    // its own extension.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '{' || c == '}';
    });
}

// The look of an image entry as read; `problem` is the first thing wrong with it, which turns
// every member into a plain placeholder.
struct ImageLook {
    // Replaced only by a valid "size"; an entry with a good size and another fault keeps its real
    // size.
    int width = kPlainSide, height = kPlainSide;
    // Empty means that the entry names no shape; readImage then picks one by whether there are
    // drawings.
    std::optional<Shape> shape;
    // Empty means a colour from the palette, which readImage picks for each member.
    std::optional<Rgba> colour, accent;
    bool outline = true;
    bool tag = true;
    std::optional<std::string> label;
    std::vector<std::string> drawings;
    std::optional<std::string> problem;
};

// Goes through all fields even after a fault, so whatever is valid is still filled in. The texts
// in `label` and `drawings` keep their placeholders, as they differ from member to member.
ImageLook readLook(const json& entry) {
    ImageLook look;
    // Keeps the first fault and drops later ones, so the order of the checks below decides which
    // one is logged.
    auto fail = [&look](std::string why) {
        if (!look.problem) look.problem = std::move(why);
    };
    if (!entry.contains("size")) {
        fail("missing \"size\"");
    } else {
        const json& size = entry["size"];
        if (!size.is_array() || size.size() != 2 || !size[0].is_number_integer() ||
            !size[1].is_number_integer()) {
            fail("\"size\" must be [width, height] in pixels");
        } else {
            // Read as long long so that the limits are tested before the value is narrowed to int.
            const long long width = size[0].get<long long>();
            const long long height = size[1].get<long long>();
            if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
                fail("\"size\" must lie between 1 and " + std::to_string(kMaxSide) + " pixels");
            } else {
                look.width = static_cast<int>(width);
                look.height = static_cast<int>(height);
            }
        }
    }
    if (entry.contains("shape")) {
        const json& s = entry["shape"];
        // A "shape" that is not text matches no name and so ends in the same error as an unknown
        // one; dump() can show either.
        const auto found = std::find_if(kShapes.begin(), kShapes.end(), [&](const auto& known) {
            return s.is_string() && s.get<std::string>() == known.first;
        });
        if (found == kShapes.end()) {
            fail("unknown shape " + s.dump() + " (rect, round-rect, ellipse, star or none)");
        } else {
            look.shape = found->second;
        }
    }
    for (const char* key : {"color", "accent"}) {
        if (!entry.contains(key)) continue;
        const json& c = entry[key];
        // A bad colour leaves nullopt here, so the member still gets its palette colour besides
        // the recorded problem.
        std::optional<Rgba> colour =
            c.is_string() ? parseColour(c.get<std::string>()) : std::nullopt;
        if (!colour) fail(std::string("\"") + key + "\" must be \"#rrggbb\" or \"#rrggbbaa\"");
        (std::string_view(key) == "color" ? look.colour : look.accent) = colour;
    }
    if (entry.contains("drawing")) {
        const json& d = entry["drawing"];
        // A single name is treated as a list of one, so text and list share the loop below.
        const std::vector<json> names = d.is_array() ? d.get<std::vector<json>>() : std::vector{d};
        for (const json& name : names) {
            if (!name.is_string() || !isDrawingName(name.get<std::string>())) {
                fail("\"drawing\" must be a drawing's name or a list of them, got " + name.dump());
                break;
            }
            look.drawings.push_back(name.get<std::string>());
        }
        // An empty list passes the loop without a fault, so it needs its own check.
        if (names.empty()) fail("\"drawing\" is an empty list");
    }
    for (const char* key : {"outline", "tag"}) {
        if (!entry.contains(key)) continue;
        if (!entry[key].is_boolean()) {
            fail(std::string("\"") + key + "\" must be true or false");
        } else {
            (std::string_view(key) == "outline" ? look.outline : look.tag) = entry[key].get<bool>();
        }
    }
    if (entry.contains("label")) {
        if (!entry["label"].is_string()) {
            fail("\"label\" must be text");
        } else {
            look.label = entry["label"].get<std::string>();
        }
    }
    // The note is checked for its type and then left out of the look.
    if (entry.contains("note") && !entry["note"].is_string()) fail("\"note\" must be text");
    return look;
}

// Reads one image entry into `out`; returns why it must be dropped, if it must (no usable
// path). A field that is merely ignored goes into `ignored`, what makes the entry a plain
// placeholder into `plain`.
std::optional<std::string> readImage(const json& entry, const std::string& who,
                                     std::vector<ImageSpec>* out,
                                     std::optional<std::string>* ignored,
                                     std::optional<std::string>* plain) {
    // Only a return from these first checks drops the entry. Faults found by readLook travel in
    // `problem` instead, so the files are still made.
    if (!entry.is_object()) return "must be an object";
    Family family;
    if (auto error = readFamily(entry, &family)) return error;
    if (auto error = checkPath(family.pattern, {".png", ".jpg", ".jpeg"})) return error;

    const ImageLook look = readLook(entry);
    for (const Member& member : expand(family)) {
        ImageSpec image;
        image.path = member.path;
        image.width = look.width;
        image.height = look.height;
        image.origin = who;
        // The last number of a family picks the colour ("tiaoban{k}_{style}" by its style).
        const std::uint64_t index = member.values.empty()
                                        ? stableHash(member.path)
                                        : static_cast<std::uint64_t>(member.values.back());
        // The index wraps around the palette of twelve: a last value of 3 gives leaf green, 13
        // gives orange. The accent lies five places further on, pink for 3, so a default accent
        // never equals the default fill.
        image.fill = look.colour ? *look.colour : paletteColour(index);
        image.accent = look.accent ? *look.accent : paletteColour(index + 5);
        image.outline = look.outline;
        image.tag = look.tag;
        image.label = look.label ? substitute(*look.label, family, member.values) : "";
        // Placeholders work here too, so each member can have its own drawing: "cat{n}" becomes
        // "cat1", "cat2" and so on.
        for (const std::string& drawing : look.drawings) {
            image.drawings.push_back(substitute(drawing, family, member.values));
        }
        // An explicit shape wins. Without one, an entry with drawings gets no base shape behind
        // them, and an entry without drawings gets a rectangle.
        image.shape = look.shape ? *look.shape : image.drawings.empty() ? Shape::Rect : Shape::None;
        // Clears what the plain placeholder does not use; size and colours stay.
        if (look.problem) {
            image.problem = *look.problem;
            image.drawings.clear();
            image.label.clear();
        }
        out->push_back(std::move(image));
    }
    *plain = look.problem;
    *ignored = unknownField(
        entry,
        {"path", "size", "shape", "color", "accent", "drawing", "outline", "tag", "label", "note"},
        family);
    return std::nullopt;
}

// A list of words for a program (sox's arguments): texts, or numbers written as text.
std::optional<std::string> readWords(const json& field, const std::string& what,
                                     std::vector<std::string>* out) {
    if (!field.is_array() || field.empty()) return what + " must be a list of words or numbers";
    for (const json& word : field) {
        if (word.is_string()) {
            out->push_back(word.get<std::string>());
        } else if (word.is_number()) {
            // Lets numbers stand without quotes in the manifest: 0.5 becomes the word "0.5".
            out->push_back(word.dump());
        } else {
            return what + " must be a list of words or numbers";
        }
    }
    return std::nullopt;
}

// A number field within [low, high], left as it is when absent.
template <typename Number>
std::optional<std::string> readNumber(const json& object, const char* key, double low, double high,
                                      Number* out) {
    // An absent field is no error and leaves `*out` with the default its owner gave it.
    if (!object.contains(key)) return std::nullopt;
    const json& v = object[key];
    // The type of the target decides whether fractions are allowed; for an integer target even 2.0
    // is refused.
    const bool whole = std::is_integral_v<Number>;
    // Both limits are allowed values. They are tested on the double, before the conversion to
    // Number, so a huge value never reaches it.
    if (!v.is_number() || (whole && !v.is_number_integer()) || v.get<double>() < low ||
        v.get<double>() > high) {
        char range[96];
        std::snprintf(range, sizeof range, "\"%s\" must be a %s from %g to %g", key,
                      whole ? "whole number" : "number", low, high);
        return std::string(range);
    }
    *out = v.get<Number>();
    return std::nullopt;
}

// Reads one source of a sound: exactly one of "abc", "abc-file", "synth" and "speech", and
// how it is placed in the mix.
std::optional<std::string> readLayer(const json& object, const fs::path& manifestDir, bool placed,
                                     SoundLayer* layer) {
    if (!object.is_object()) return "a layer must be an object";
    // Counted rather than taken in turn, so that an entry with two sources is refused instead of
    // one of them quietly winning.
    int sources = 0;
    for (const char* key : {"abc", "abc-file", "synth", "speech"}) {
        sources += object.contains(key) ? 1 : 0;
    }
    if (sources != 1) {
        return sources == 0
                   ? "says not how it is made (\"abc\", \"abc-file\", \"synth\", "
                     "\"speech\" or \"layers\")"
                   : "has more than one of \"abc\", \"abc-file\", \"synth\" and \"speech\"";
    }
    if (object.contains("abc")) {
        layer->source = SoundLayer::Source::Notation;
        if (auto error = readWords(object["abc"], "\"abc\"", &layer->notation)) return error;
    } else if (object.contains("abc-file")) {
        layer->source = SoundLayer::Source::Notation;
        const json& file = object["abc-file"];
        if (!file.is_string() || file.get<std::string>().empty() ||
            fs::path(file.get<std::string>()).is_absolute()) {
            return "\"abc-file\" must name a file beside the manifest";
        }
        // Only the path is put together here; the file is not opened, so a missing one goes
        // unnoticed at this point.
        layer->notationFile = manifestDir / file.get<std::string>();
    } else if (object.contains("synth")) {
        layer->source = SoundLayer::Source::Synth;
        if (auto error = readWords(object["synth"], "\"synth\"", &layer->synth)) return error;
    } else {
        layer->source = SoundLayer::Source::Speech;
        const json& speech = object["speech"];
        if (!speech.is_object() || !speech.contains("text") || !speech["text"].is_string() ||
            speech["text"].get<std::string>().empty()) {
            return "\"speech\" must be an object with a \"text\"";
        }
        layer->text = speech["text"].get<std::string>();
        if (speech.contains("voice")) {
            if (!speech["voice"].is_string()) return "\"voice\" must be text";
            layer->voice = speech["voice"].get<std::string>();
        }
        // Pitch and speed sit inside the "speech" object, while the placing fields further down
        // are read from the layer itself.
        if (auto error = readNumber(speech, "pitch", 0, 99, &layer->pitch)) return error;
        if (auto error = readNumber(speech, "speed", 80, 450, &layer->speed)) return error;
    }
    if (object.contains("instrument")) {
        // Depends on `source`, so it must come after the choice above.
        if (layer->source != SoundLayer::Source::Notation) return "\"instrument\" needs notation";
        const json& program = object["instrument"];
        if (!program.is_number_integer() || program.get<int>() < 0 || program.get<int>() > 127) {
            return "unknown instrument " + program.dump() +
                   " (a General MIDI program from 0 to 127)";
        }
        layer->instrument = program.get<int>();
    }
    // When the entry is its own single layer (`placed` is false), its "effects" belong to the
    // whole sound and readRecipe reads them. Taking them here too would list them twice.
    if (object.contains("effects") && placed) {
        if (auto error = readWords(object["effects"], "\"effects\"", &layer->effects)) {
            return error;
        }
    }
    if (auto error = readNumber(object, "at", 0, 60, &layer->at)) return error;
    if (auto error = readNumber(object, "gain", -60, 20, &layer->gainDb)) return error;
    if (auto error = readNumber(object, "repeat", 1, 200, &layer->repeat)) return error;
    if (auto error = readNumber(object, "over", 0, 30, &layer->over)) return error;
    return std::nullopt;
}

// How an entry's sound is made: its layers (or the entry as its one layer), its effects, its
// loop and level.
std::optional<std::string> readRecipe(const json& entry, const fs::path& manifestDir,
                                      SoundSpec* sound) {
    if (entry.contains("layers")) {
        const json& layers = entry["layers"];
        if (!layers.is_array() || layers.empty()) return "\"layers\" must be a list of layers";
        for (const json& object : layers) {
            SoundLayer layer;
            if (auto error = readLayer(object, manifestDir, true, &layer)) return error;
            sound->layers.push_back(std::move(layer));
        }
    } else {
        SoundLayer layer;
        if (auto error = readLayer(entry, manifestDir, false, &layer)) return error;
        sound->layers.push_back(std::move(layer));
    }
    if (entry.contains("effects")) {
        if (auto error = readWords(entry["effects"], "\"effects\"", &sound->effects)) return error;
    }
    // Loop and level are read from the entry alone, never from a layer.
    if (auto error = readNumber(entry, "loop", 0.1, 120, &sound->loopSeconds)) return error;
    if (entry.contains("level")) {
        const json& level = entry["level"];
        // Comparing a JSON value with a text is simply unequal for other types, so a number here
        // needs no type check and ends in the error below. "effect" leaves the default of
        // SoundSpec in place.
        if (level == "music") {
            sound->level = Level::Music;
        } else if (level != "effect") {
            return "\"level\" must be \"music\" or \"effect\"";
        }
    }
    return std::nullopt;
}

// The same for a sound entry.
std::optional<std::string> readSound(const json& entry, const std::string& who,
                                     const fs::path& manifestDir, std::vector<SoundSpec>* out,
                                     std::optional<std::string>* ignored,
                                     std::optional<std::string>* plain) {
    if (!entry.is_object()) return "must be an object";
    Family family;
    if (auto error = readFamily(entry, &family)) return error;
    if (auto error = checkPath(family.pattern, {".mp3"})) return error;

    SoundSpec recipe;
    // Unlike a bad path, a bad recipe does not end the function: every member is still made, with
    // the problem noted on it.
    std::optional<std::string> problem = readRecipe(entry, manifestDir, &recipe);
    // A fault in the recipe comes before one in the note, so it is the one logged.
    if (entry.contains("note") && !entry["note"].is_string() && !problem) {
        problem = "\"note\" must be text";
    }
    for (const Member& member : expand(family)) {
        // On a problem each member starts from an empty SoundSpec, since `recipe` may have been
        // filled halfway.
        SoundSpec sound = problem ? SoundSpec{} : recipe;
        sound.path = member.path;
        sound.origin = who;
        sound.problem = problem.value_or("");
        json written = entry;
        written.erase("note");  // a note changes nothing about the sound
        // Changes whenever a field other than the note does. The dump has sorted keys and no
        // spacing, so reordering or reformatting the manifest leaves it alone. The path tells the
        // members of a family apart. Of an "abc-file" it holds the name, not the contents.
        sound.recipe = written.dump() + "|" + member.path;
        out->push_back(std::move(sound));
    }
    *plain = problem;
    *ignored =
        unknownField(entry,
                     {"path", "note", "layers", "effects", "loop", "level", "abc", "abc-file",
                      "synth", "speech", "instrument", "at", "gain", "repeat", "over"},
                     family);
    return std::nullopt;
}

// What reading a manifest's list found wrong: entries dropped, entries drawn plain.
struct EntryCounts {
    // Both counts are in entries, not files: a family of eleven adds one.
    int dropped = 0;
    int plain = 0;
};

// Reads every entry of `list` with `read`, logging one line per entry with a problem.
template <typename Item, typename Reader, typename PathOf>
EntryCounts readEntries(const json& list, const std::string& manifestName, Reader read,
                        PathOf pathOf, std::vector<Item>* items) {
    EntryCounts counts;
    // Filled from accepted entries alone, so a dropped entry does not block its paths for a later
    // one.
    std::map<std::string, std::size_t> owners;  // path -> entry (1-based) that makes it
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& entry = list[i];
        // Counted from 1, for people reading the log. The path is added below only when it is
        // text, as this runs before the entry has been checked.
        std::string who = "entry " + std::to_string(i + 1);
        if (entry.is_object() && entry.contains("path") && entry["path"].is_string()) {
            who += " \"" + entry["path"].get<std::string>() + "\"";
        }
        // Holds the entry's items until all their paths are checked, so an entry is taken whole or
        // not at all.
        std::vector<Item> fresh;
        std::optional<std::string> ignored, plain;
        std::optional<std::string> error =
            read(entry, manifestName + ": " + who, &fresh, &ignored, &plain);
        // Catches a clash within one entry. "{a}{b}.png" with 1 and 11 for both variables makes
        // "111.png" twice, once as 1 and 11 and once as 11 and 1.
        std::set<std::string> own;
        // The test of `error` skips the loop when the reader failed and ends it at the first
        // clash.
        for (std::size_t k = 0; !error && k < fresh.size(); ++k) {
            const std::string path = pathOf(fresh[k]);
            if (const auto it = owners.find(path); it != owners.end()) {
                error = "\"" + path + "\" is already made by entry " + std::to_string(it->second);
            } else if (!own.insert(path).second) {
                error = "\"" + path + "\" comes twice";
            }
        }
        if (error) {
            eng::logf("%s: %s: %s (entry skipped)", manifestName.c_str(), who.c_str(),
                      error->c_str());
            ++counts.dropped;
            continue;
        }
        // At most one line per entry: an ignored field is mentioned only when nothing worse was
        // found.
        if (plain) {
            eng::logf("%s: %s: %s (plain placeholder)", manifestName.c_str(), who.c_str(),
                      plain->c_str());
            ++counts.plain;
        } else if (ignored) {
            eng::logf("%s: %s: %s (ignored)", manifestName.c_str(), who.c_str(), ignored->c_str());
        }
        for (Item& item : fresh) {
            // Must come before the move in the next line, which may empty the path.
            owners.emplace(pathOf(item), i + 1);
            items->push_back(std::move(item));
        }
    }
    return counts;
}

// An empty file gives an empty text, not nullopt; parseJson then reports it as invalid.
std::optional<std::string> readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

}  // namespace

// A 64-bit FNV-1a loop with a mixing step at the end. It gives the same value in every run and on
// every platform, which std::hash does not promise, so a picture without a number or a colour of
// its own keeps its palette colour between builds.
std::uint64_t stableHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    // Taking the bytes as unsigned keeps non-ASCII paths independent of whether char is signed.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // FNV's low bits mix poorly for short keys that differ in their last character; the
    // finaliser spreads them, as colours and pitches come from the low bits.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return hash;
}

// Any index will do: 12 is coral again, like 0.
Rgba paletteColour(std::uint64_t index) {
    return kPalette[index % kPalette.size()];
}

// The view points at a string literal and so stays valid for the whole run. A value outside the
// table gives "?".
std::string_view shapeName(Shape shape) {
    for (const auto& [name, value] : kShapes) {
        if (value == shape) return name;
    }
    return "?";
}

ImageManifest parseImageManifest(std::string_view text, const std::string& manifestName) {
    ImageManifest manifest;
    const std::optional<json> root = parseJson(text, manifestName);
    // `list` points into `root`, which therefore has to outlive the readEntries call.
    const json* list = root ? entryList(*root, "images", manifestName) : nullptr;
    if (!list) {
        // No entry was read, but a count of one lets the caller tell a broken manifest from an
        // empty list, which gives zero.
        manifest.badEntries = 1;
        return manifest;
    }
    const EntryCounts counts = readEntries(
        *list, manifestName, readImage, [](const ImageSpec& s) { return s.path; },
        &manifest.images);
    manifest.badEntries = counts.dropped;
    manifest.plainEntries = counts.plain;
    return manifest;
}

SoundManifest parseSoundManifest(std::string_view text, const std::string& manifestName) {
    SoundManifest manifest;
    const std::optional<json> root = parseJson(text, manifestName);
    const json* list = root ? entryList(*root, "sounds", manifestName) : nullptr;
    if (!list) {
        manifest.badEntries = 1;
        return manifest;
    }
    // Here the name is more than a label for the log: "abc-file" is looked up beside it.
    // "snd/list.json" gives "snd"; a bare file name gives an empty folder, which leaves the paths
    // relative to the working directory.
    const fs::path manifestDir = fs::path(manifestName).parent_path();
    // Binds the folder, so that readSound fits the five arguments that readEntries passes to a
    // reader.
    const auto read = [&manifestDir](
                          const json& entry, const std::string& who, std::vector<SoundSpec>* out,
                          std::optional<std::string>* ignored, std::optional<std::string>* plain) {
        return readSound(entry, who, manifestDir, out, ignored, plain);
    };
    const EntryCounts counts = readEntries(
        *list, manifestName, read, [](const SoundSpec& s) { return s.path; }, &manifest.sounds);
    manifest.badEntries = counts.dropped;
    manifest.plainEntries = counts.plain;
    return manifest;
}

ImageManifest loadImageManifest(const fs::path& file) {
    const std::optional<std::string> text = readText(file);
    if (!text) {
        eng::logf("%s: cannot read the image manifest", file.string().c_str());
        // One bad entry, as for text that cannot be parsed, so callers need a single check for
        // both.
        return ImageManifest{{}, 1};
    }
    return parseImageManifest(*text, file.string());
}

SoundManifest loadSoundManifest(const fs::path& file) {
    const std::optional<std::string> text = readText(file);
    if (!text) {
        eng::logf("%s: cannot read the sound manifest", file.string().c_str());
        // The same signal as for images: no sounds, one bad entry, none plain.
        return SoundManifest{{}, 1, 0};
    }
    return parseSoundManifest(*text, file.string());
}

}  // namespace assetgen
