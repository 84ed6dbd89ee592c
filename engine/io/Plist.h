// Reads XML property lists (the format of particle files) into JSON values, so that callers
// walk one familiar tree. Stateless; the values returned belong to the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace eng {

// ---- parsing ---------------------------------------------------------------------------------

/// Parses the text of a property list. Elements map as: dict → object, array → array,
/// string / data / date → string (data stays base64 text), integer → integer, real → float,
/// true / false → bool. `fileName` only names the document in log lines.
///
/// A broken document (bad XML, a root other than <plist>, a <plist> without a value, a top
/// value that is itself bad) gives nullopt and one log line naming the file and the problem. A
/// bad value inside a good document (an <integer> that is no integer, a non-finite <real>, an
/// unknown element, a key without a value, nesting deeper than 64) gives one log line naming the
/// file and the key path ("outer/inner", "list[2]") and is left out; the rest is kept.
/// Thread-safe.
std::optional<nlohmann::json> parsePlist(std::string_view xml, const std::string& fileName);

/// Reads `file` through FileUtils (search paths apply) and parses it as parsePlist does.
/// A missing or unreadable file gives nullopt and FileUtils' one log line. Thread-safe.
std::optional<nlohmann::json> readPlist(const std::string& file);

}  // namespace eng
