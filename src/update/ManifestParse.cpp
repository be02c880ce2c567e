// Reads the update manifest with the program's JSON reader; every rule of the format is checked
// here so the installer can trust what it gets.
#include <algorithm>
#include <cmath>
#include <set>

#include "net/Json.h"
#include "update/Manifest.h"

namespace update {

namespace {

// Upper bound for every size field. readSize refuses anything larger, so the later cast to
// uint64_t always stays in range.
constexpr double kMaxSize = 9e15;

// Accepts only a JSON string of exactly 128 characters from 0-9 and a-f. A null pointer (absent
// member), another kind, upper-case digits or a wrong length all give false.
bool isHex128(const net::JsonValue* value) {
    if (!value || value->kind() != net::JsonKind::String) return false;
    const std::string& text = value->text();
    return text.size() == 128 && std::all_of(text.begin(), text.end(),
                                             [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A size must be a whole JSON number from 0 to kMaxSize. 12.0 passes as 12, while 12.5, -1 or a
// string fail. The negated comparison also refuses NaN, for which both comparisons are false.
// `out` is written only on success.
bool readSize(const net::JsonValue* value, uint64_t& out) {
    if (!value || value->kind() != net::JsonKind::Number) return false;
    const double number = value->number();
    if (!(number >= 0 && number <= kMaxSize) || std::floor(number) != number) return false;
    out = uint64_t(number);
    return true;
}

// A string member, or empty when absent or of another kind.
std::string optionalText(const net::JsonValue& object, std::string_view key) {
    return net::getString(object, key);
}

// Gives the "url" member's text, or empty when it is absent or not a string. Callers treat empty
// as a fault, so a url written as "" fails the same way as a missing one.
std::string nonEmptyUrl(const net::JsonValue& object) {
    const net::JsonValue* url = net::find(object, "url");
    return url && url->kind() == net::JsonKind::String ? url->text() : std::string();
}

// Folds only ASCII A-Z. isAllowedPath has already limited paths to ASCII, so this folding is
// enough to make "Lib/A.so" and "lib/a.so" compare equal.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// Every fault gives the same text, and the first bad member returns at once. That leaves `patch`
// partly filled, and the caller then discards it.
std::string readPatch(const net::JsonValue& value, Patch& patch) {
    const std::string bad = "ungültiger Patch-Eintrag";
    if (value.kind() != net::JsonKind::Object) return bad;
    const net::JsonValue* from = net::find(value, "from");
    if (!isHex128(from)) return bad;
    patch.from = from->text();
    patch.url = nonEmptyUrl(value);
    if (patch.url.empty()) return bad;
    if (!readSize(net::find(value, "size"), patch.size)) return bad;
    return {};
}

// Members are checked in a fixed order (path, sha512, url, sizes, patches), and the first fault's
// text is returned; an empty return means `file` is complete. "exec" is true only for a JSON true;
// any other kind silently gives false instead of failing.
std::string readFile(const net::JsonValue& value, FileEntry& file) {
    if (value.kind() != net::JsonKind::Object) return "Dateieintrag ist kein Objekt";
    const net::JsonValue* path = net::find(value, "path");
    if (!path || path->kind() != net::JsonKind::String || !isAllowedPath(path->text())) return "unzulässiger Dateipfad";
    file.path = path->text();
    const net::JsonValue* sha = net::find(value, "sha512");
    if (!isHex128(sha)) return "ungültige Prüfsumme";
    file.sha512 = sha->text();
    file.url = nonEmptyUrl(value);
    if (file.url.empty()) return "Datei ohne URL";
    if (!readSize(net::find(value, "size"), file.size) || !readSize(net::find(value, "packed"), file.packed))
        return "ungültige Größe";
    const net::JsonValue* exec = net::find(value, "exec");
    file.exec = exec && exec->kind() == net::JsonKind::Bool && exec->boolean();
    const net::JsonValue* patches = net::find(value, "patches");
    // An absent "patches" is fine, but a present non-array fails the whole entry.
    if (!patches) return {};
    if (patches->kind() != net::JsonKind::Array) return "patches ist keine Liste";
    // One bad patch rejects the whole file entry and, through the callers, the manifest; it is not
    // skipped.
    for (const net::JsonValue& item : patches->items()) {
        Patch patch;
        if (std::string error = readPatch(item, patch); !error.empty()) return error;
        file.patches.push_back(std::move(patch));
    }
    return {};
}

std::string readPlatform(const net::JsonMember& member, Platform& platform) {
    const net::JsonValue& value = member.value;
    if (value.kind() != net::JsonKind::Object) return "Plattform ohne Dateiliste";
    // The name comes from the object key, and "download" is optional text that may stay empty.
    platform.name = member.key;
    platform.download = optionalText(value, "download");
    const net::JsonValue* files = net::find(value, "files");
    if (!files || files->kind() != net::JsonKind::Array) return "Plattform ohne Dateiliste";
    // Two entries for one file (also differing only in case, the same file on Windows) would
    // stage and swap it twice.
    std::set<std::string> seen;
    for (const net::JsonValue& item : files->items()) {
        FileEntry file;
        if (std::string error = readFile(item, file); !error.empty()) return error;
        // The check runs only after the entry itself is valid. For example, "Lib/a.so" and then
        // "lib/A.so" both lower to "lib/a.so", so the second insert fails and the platform is
        // refused.
        if (!seen.insert(lowerAscii(file.path)).second) return "unzulässiger Dateipfad";
        platform.files.push_back(std::move(file));
    }
    return {};
}

}  // namespace

// Linear search for an exact name match; gives the first match or nullptr. The pointer points into
// `platforms` and stays valid only while that vector is unchanged.
const Platform* Manifest::platform(std::string_view name) const {
    for (const Platform& entry : platforms)
        if (entry.name == name) return &entry;
    return nullptr;
}

// Splits the path at slashes and checks each segment. For "a/b.txt", start=0 gives end=1 ("a");
// then start=2 finds no '/' and gives end=7 ("b.txt"); start=8 ends the loop. A leading or
// trailing '/' is refused up front, and "a//b" yields an empty segment. "." and ".." fail because
// they end in '.'.
bool isAllowedPath(std::string_view path) {
    if (path.empty() || path.size() > 260 || path.front() == '/' || path.back() == '/') return false;
    size_t start = 0;
    // The comparison is `<=` so that the segment after the last slash is still checked; after it,
    // start becomes size()+1.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment.back() == '.' || segment.back() == ' ') return false;
        for (char c : segment) {
            const bool allowed = c == ' ' || c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') ||
                                 (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            if (!allowed) return false;
        }
        start = end + 1;
    }
    return true;
}

// Steps run in order (JSON object, product, schema, version, optional texts, platforms), and the
// first failing step decides the error text.
ManifestResult parseManifest(std::string_view text) {
    ManifestResult result;
    // On failure the manifest is reset, so a result carrying an error never also carries partly
    // read data.
    const auto fail = [&result](std::string error) {
        result.error = std::move(error);
        result.manifest = {};
        return result;
    };
    const std::optional<net::JsonValue> document = net::parseJson(text);
    if (!document || document->kind() != net::JsonKind::Object) return fail("Manifest ist kein gültiges JSON");
    const net::JsonValue& root = *document;
    const net::JsonValue* product = net::find(root, "product");
    if (!product || product->kind() != net::JsonKind::String || product->text() != "Pulsoria")
        return fail("Manifest gehört nicht zu Pulsoria");
    const net::JsonValue* schema = net::find(root, "schema");
    // The schema must be the number 1; a JSON 1.0 compares equal, while 2 or the string "1" fail.
    if (!schema || schema->kind() != net::JsonKind::Number || schema->number() != 1)
        return fail("unbekannte Manifest-Version");
    const net::JsonValue* version = net::find(root, "version");
    if (!version || version->kind() != net::JsonKind::String) return fail("Manifest ohne Version");
    Manifest& manifest = result.manifest;
    manifest.version = version->text();
    manifest.date = optionalText(root, "date");
    manifest.page = optionalText(root, "page");
    manifest.changelog = optionalText(root, "changelog");
    const net::JsonValue* platforms = net::find(root, "platforms");
    // An empty "platforms" object fails here. A platform with an empty file list still passes, and
    // runCheck then reports nothing available.
    if (!platforms || platforms->kind() != net::JsonKind::Object || platforms->members().empty())
        return fail("Manifest ohne Plattformen");
    // One faulty platform rejects the whole manifest, not only that platform.
    for (const net::JsonMember& member : platforms->members()) {
        Platform platform;
        if (std::string error = readPlatform(member, platform); !error.empty()) return fail(std::move(error));
        manifest.platforms.push_back(std::move(platform));
    }
    return result;
}

}  // namespace update
