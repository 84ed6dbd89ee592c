/*
 * Converts property list XML to JSON by walking the element tree recursively. readPlist gets the
 * bytes from FileUtils, and parsePlist checks the document's frame and gives the top element to a
 * Reader. Its value() picks the conversion by element name; dict and array call it again one level
 * deeper, extending the key path used in log lines. A bad value is logged where it is found and
 * returned as nullopt, so its container skips it and goes on; only a bad top value makes the whole
 * result nullopt.
 */
#include "engine/io/Plist.h"

#include <tinyxml2.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace eng {
namespace {

using nlohmann::json;
using tinyxml2::XMLElement;

// Deep enough for any real document, shallow enough that hostile input cannot exhaust the stack
// (tinyxml2 stops at 100 levels of elements; a dict level costs two of ours).
constexpr int kMaxDepth = 64;

// Null, which tinyxml2 returns for an element without text, counts as empty. The result is a view
// into the given text, so it is valid only as long as the document is.
std::string_view trimmed(const char* text) {
    std::string_view s = text ? text : "";
    const char* ws = " \t\r\n";
    std::size_t first = s.find_first_not_of(ws);
    if (first == std::string_view::npos) return {};
    std::size_t last = s.find_last_not_of(ws);
    return s.substr(first, last - first + 1);
}

// from_chars is locale-independent (strtod would read "0,5" in some locales) but rejects '+'.
std::string_view withoutPlus(std::string_view s) {
    // A plus before another sign stays, so "+-5" is rejected instead of being read as -5.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    return s;
}

std::optional<int64_t> parseInteger(std::string_view s) {
    s = withoutPlus(s);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be used up: for "12px" parsing stops at "p", which is not the end. A
    // number beyond 64 bits sets ec.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Every standard library has integer from_chars, not all of them the floating-point one: reals
// go through a stream in the classic locale, which is as locale-independent.
std::optional<double> parseReal(std::string_view s) {
    s = withoutPlus(s);
    // The stream would skip leading space, so "+ 5", which is " 5" once its plus is gone, has to
    // be refused here.
    if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return std::nullopt;
    std::istringstream in{std::string(s)};
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    // "0,5" is read as 0 and stops at the comma; the peek then finds a character left, and the
    // text is refused.
    if (in.fail() || in.peek() != std::char_traits<char>::eof() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

class Reader {
public:
    explicit Reader(const std::string& fileName) : file_(fileName) {}

    // Converts one value element; nullopt when it is bad (already logged).
    std::optional<json> value(const XMLElement* e, const std::string& path, int depth) {
        const char* name = e->Name();
        // The top value has depth 0, so depth 64 still passes and 65 is refused before any further
        // recursion.
        if (depth > kMaxDepth) return bad(path, "nested deeper than 64 levels");
        if (std::strcmp(name, "dict") == 0) return dict(e, path, depth);
        if (std::strcmp(name, "array") == 0) return array(e, path, depth);
        if (std::strcmp(name, "string") == 0 || std::strcmp(name, "data") == 0 ||
            std::strcmp(name, "date") == 0) {
            const char* text = e->GetText();
            // Text is kept untrimmed, unlike that of numbers, and an empty element gives "" rather
            // than an error.
            return json(text ? text : "");
        }
        if (std::strcmp(name, "integer") == 0) {
            std::string_view text = trimmed(e->GetText());
            if (auto v = parseInteger(text)) return json(*v);
            return bad(path, "<integer> \"" + std::string(text) + "\" is not a 64-bit integer");
        }
        if (std::strcmp(name, "real") == 0) {
            std::string_view text = trimmed(e->GetText());
            if (auto v = parseReal(text)) return json(*v);
            return bad(path, "<real> \"" + std::string(text) + "\" is not a finite number");
        }
        if (std::strcmp(name, "true") == 0) return json(true);
        if (std::strcmp(name, "false") == 0) return json(false);
        return bad(path, "unknown element <" + std::string(name) + ">");
    }

private:
    // Walks the children as pairs of key and value. A fault costs only its own pair or stray
    // element, and the loop picks up again at the next child.
    json dict(const XMLElement* e, const std::string& path, int depth) {
        json out = json::object();
        for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            if (std::strcmp(c->Name(), "key") != 0) {
                bad(path, "<" + std::string(c->Name()) + "> without a <key> before it");
                continue;
            }
            const char* keyText = c->GetText();
            std::string key = keyText ? keyText : "";
            std::string childPath = path.empty() ? key : path + "/" + key;
            const XMLElement* v = c->NextSiblingElement();
            // The key that follows is not consumed, so the next round still reads it with its own
            // value.
            if (!v || std::strcmp(v->Name(), "key") == 0) {
                bad(childPath, "key without a value");
                continue;
            }
            // Moves onto the value so that the loop's step passes it, even if it turns out bad.
            // Otherwise it would be reported again as having no key.
            c = v;
            // When a key repeats, the last good value wins; a bad one leaves the earlier value in
            // place.
            if (auto parsed = value(v, childPath, depth + 1)) out[key] = std::move(*parsed);
        }
        return out;
    }

    json array(const XMLElement* e, const std::string& path, int depth) {
        json out = json::array();
        std::size_t index = 0;
        for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            // The index counts bad elements too, so log lines give positions in the document. If
            // the second of three items is bad, the log names "[1]" and the result holds two
            // items.
            std::string childPath = path + "[" + std::to_string(index++) + "]";
            if (auto parsed = value(c, childPath, depth + 1)) out.push_back(std::move(*parsed));
        }
        return out;
    }

    // Returns nullopt so that value() can log and fail in one statement; dict() ignores the result
    // and goes on.
    std::nullopt_t bad(const std::string& path, const std::string& problem) {
        if (path.empty())
            logOncef("plist %s: top value: %s", file_.c_str(), problem.c_str());
        else
            logOncef("plist %s: key \"%s\": %s; left out", file_.c_str(), path.c_str(),
                     problem.c_str());
        return std::nullopt;
    }

    // Held by reference, so the name must outlive the Reader; parsePlist uses the Reader within a
    // single expression.
    const std::string& file_;
};

}  // namespace

std::optional<json> parsePlist(std::string_view xml, const std::string& fileName) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        logOncef("plist %s: broken XML at line %d: %s", fileName.c_str(), doc.ErrorLineNum(),
                 doc.ErrorName());
        return std::nullopt;
    }
    const XMLElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Name(), "plist") != 0) {
        logOncef("plist %s: root element is <%s>, not <plist>", fileName.c_str(),
                 root ? root->Name() : "");
        return std::nullopt;
    }
    // Only the first element inside <plist> is converted; any after it are ignored.
    const XMLElement* top = root->FirstChildElement();
    if (!top) {
        logOncef("plist %s: <plist> holds no value", fileName.c_str());
        return std::nullopt;
    }
    // The empty path marks the top value for bad(). The JSON holds its own copies of the text, so
    // it outlives doc.
    return Reader(fileName).value(top, "", 0);
}

std::optional<json> readPlist(const std::string& file) {
    std::optional<std::string> bytes = FileUtils::getInstance().readFile(file);
    if (!bytes) return std::nullopt;
    return parsePlist(*bytes, file);
}

}  // namespace eng
