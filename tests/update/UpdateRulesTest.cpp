// Tables for the pure rules of updates: versions, file paths, file URLs, the manifest reader,
// the work list and the release notes.
#include <gtest/gtest.h>

#include "update/InstallPlan.h"
#include "update/Manifest.h"
#include "update/ReleaseNotes.h"
#include "update/Version.h"

using namespace update;

namespace {

// Three 128-character strings shaped like lower-case hex SHA-512 digests, used as distinct hashes.
const std::string kHashA(128, 'a'), kHashB(128, 'b'), kHashC(128, 'c');

TEST(UpdateVersion, ParsesTheManifestForms) {
    struct Case {
        const char* text;
        // The code is major * 1000000 + minor * 1000 + patch, so 1.6.2 gives 1006002. Each part
        // must stay under 1000, which makes 999.999.999 the largest code.
        int code;  // encoded, -1 invalid
    };
    // The table fixes the grammar: an optional v or V, then at least major.minor. A missing patch
    // counts as 0, and anything after the third number or after a non-digit is ignored. A lone
    // major, a leading dot, an empty part right after the first dot, a part of 1000 or more and a
    // number too big to hold are all refused.
    const Case cases[] = {
        {"v1.7", 1007000},
        {"V1.7", 1007000},
        {"1.6.2", 1006002},
        {"1.6", 1006000},
        {"1.6.2.9", 1006002},
        {"1.6.2-beta", 1006002},
        {"1.6x", 1006000},
        {"1.6.", 1006000},
        {"7", -1},
        {"", -1},
        {"v", -1},
        {"x1.7", -1},
        {"1.", -1},
        {".1", -1},
        {"1000.0", -1},
        {"1.1000", -1},
        {"1.2.1000", -1},
        {"999.999.999", 999999999},
        {"99999999999999999999.1", -1},
    };
    for (const Case& c : cases) {
        const std::optional<Version> version = parseVersion(c.text);
        if (c.code < 0) {
            EXPECT_FALSE(version) << c.text;
        } else {
            ASSERT_TRUE(version) << c.text;
            EXPECT_EQ(encodeVersion(*version), c.code) << c.text;
        }
    }
}

// Comparison is numeric part by part: 1.6.10 is newer than 1.6.2. 1.6 reads as 1.6.0, so it is
// older than 1.6.2, not equal to it.
TEST(UpdateVersion, OnlyStrictlyGreaterVersionsAreNewer) {
    const Version current = *parseVersion("1.6.2");
    EXPECT_TRUE(current < *parseVersion("v1.7"));
    EXPECT_TRUE(current < *parseVersion("1.6.10"));
    EXPECT_FALSE(current < *parseVersion("1.6.2"));
    EXPECT_FALSE(current < *parseVersion("1.6"));
    // Ties the test to the version the program reports, so changing that version means changing
    // this line too.
    EXPECT_EQ(currentVersion(), current);
}

// A path must be relative with single slashes and no . or .. segment. It must not end in a dot or
// a space, must use no backslash, colon or letter like ü, and must be at most 260 characters long.
// Spaces, dashes, underscores and inner dots are allowed.
TEST(UpdatePaths, FollowThePathRule) {
    const std::pair<std::string, bool> cases[] = {
        {"pulsoria", true},
        {"lib/libx.so.1", true},
        {"a b/c-d_e.F9", true},
        {"", false},
        {"/pulsoria", false},
        {"pulsoria/", false},
        {"a//b", false},
        {"../pulsoria", false},
        {"a/../b", false},
        {"./a", false},
        {"a/.", false},
        {"name.", false},
        {"name ", false},
        {"a\\b", false},
        {"ümlaut", false},
        {"a:b", false},
        {std::string(260, 'x'), true},
        {std::string(261, 'x'), false},
    };
    for (const auto& [path, allowed] : cases) EXPECT_EQ(isAllowedPath(path), allowed) << path;
}

// A relative URL is joined to the folder of the manifest's URL. An absolute one must be https,
// even when the manifest itself came over http. Root-relative URLs, .., empty segments and query
// strings give an empty string, as does a base that is not http or https or has no path to take a
// folder from.
TEST(UpdateUrls, ResolveAgainstTheManifestFolder) {
    const std::string https = "https://up.example/pulsoria/update/manifest.json";
    const std::string http = "http://127.0.0.1:8080/u/manifest.json";
    struct Case {
        std::string manifest, url, expected;
    };
    const Case cases[] = {
        {https, "files/x.zst", "https://up.example/pulsoria/update/files/x.zst"},
        {https, "https://cdn.example/x.zst", "https://cdn.example/x.zst"},
        {http, "files/x.zst", "http://127.0.0.1:8080/u/files/x.zst"},
        {https, "http://cdn.example/x.zst", ""},
        {https, "ftp://cdn.example/x.zst", ""},
        {https, "/x.zst", ""},
        {https, "../x.zst", ""},
        {https, "a//x.zst", ""},
        {https, "x.zst?y=1", ""},
        {"ftp://up.example/m.json", "x.zst", ""},
        {"https://up.example", "x.zst", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveFileUrl(c.manifest, c.url), c.expected) << c.url;
}

// The order is the platform's download link, then the manifest page, then the given fallback. A
// candidate that is not https is skipped.
TEST(UpdateUrls, DownloadPageIsTheFirstHttpsPage) {
    Manifest manifest;
    Platform platform;
    platform.download = "https://example.org/linux";
    manifest.page = "https://example.org/release";
    EXPECT_EQ(chooseDownloadPage(manifest, &platform, "https://product"), "https://example.org/linux");
    platform.download = "http://example.org/linux";
    EXPECT_EQ(chooseDownloadPage(manifest, &platform, "https://product"), "https://example.org/release");
    manifest.page = "javascript:alert(1)";
    EXPECT_EQ(chooseDownloadPage(manifest, &platform, "https://product"), "https://product");
}

// A manifest that passes every check above the file list, wrapping the given entries.
std::string fileJson(const std::string& fields) {
    return R"({"product":"Pulsoria","schema":1,"version":"1.7.0","platforms":{"linux-x64":{"files":[)" + fields +
           "]}}}";
}

// One entry that is valid on its own: hash kHashA, size 10 and packed 5. extra is spliced in
// before the closing brace.
std::string entry(const std::string& path, const std::string& extra = "") {
    return R"({"path":")" + path + R"(","sha512":")" + kHashA + R"(","url":"f.zst","size":10,"packed":5)" + extra + "}";
}

TEST(UpdateManifest, FirstErrorNamesTheFault) {
    const std::string patch = R"({"from":")" + kHashB + R"(","url":"p.zst","size":3})";
    // Each text breaks one rule, and the expected string is the error parseManifest reports for
    // it. The cases run from the outer JSON inward: the object, the product, the schema as the
    // number 1, the version as a string, a non-empty platforms object and a files list, then each
    // entry's path, hash, URL, sizes and patches. Hash digits must be lower-case and sizes whole
    // numbers in range. A repeated path, even in another case, counts as not allowed.
    const std::pair<std::string, std::string> cases[] = {
        {"[]", "Manifest ist kein gültiges JSON"},
        {"{", "Manifest ist kein gültiges JSON"},
        {R"({"product":"Other","schema":1})", "Manifest gehört nicht zu Pulsoria"},
        {R"({"product":"Pulsoria","schema":2})", "unbekannte Manifest-Version"},
        {R"({"product":"Pulsoria","schema":"1"})", "unbekannte Manifest-Version"},
        {R"({"product":"Pulsoria","schema":1,"version":17})", "Manifest ohne Version"},
        {R"({"product":"Pulsoria","schema":1,"version":"1.7"})", "Manifest ohne Plattformen"},
        {R"({"product":"Pulsoria","schema":1,"version":"1.7","platforms":{}})", "Manifest ohne Plattformen"},
        {R"({"product":"Pulsoria","schema":1,"version":"1.7","platforms":{"linux-x64":{}}})",
         "Plattform ohne Dateiliste"},
        {fileJson("1"), "Dateieintrag ist kein Objekt"},
        {fileJson(entry("a/../b")), "unzulässiger Dateipfad"},
        {fileJson(entry("a//b")), "unzulässiger Dateipfad"},
        {fileJson(entry("/a")), "unzulässiger Dateipfad"},
        {fileJson(entry("a/")), "unzulässiger Dateipfad"},
        {fileJson(entry("lib") + "," + entry("LIB")), "unzulässiger Dateipfad"},
        {fileJson(entry("lib") + "," + entry("lib")), "unzulässiger Dateipfad"},
        {fileJson(R"({"path":"a","sha512":"AB","url":"u","size":1,"packed":1})"), "ungültige Prüfsumme"},
        {fileJson(R"({"path":"a","sha512":")" + std::string(128, 'A') + R"(","url":"u","size":1,"packed":1})"),
         "ungültige Prüfsumme"},
        {fileJson(R"({"path":"a","sha512":")" + kHashA + R"(","url":"","size":1,"packed":1})"), "Datei ohne URL"},
        {fileJson(R"({"path":"a","sha512":")" + kHashA + R"(","url":"u","size":1.5,"packed":1})"), "ungültige Größe"},
        {fileJson(R"({"path":"a","sha512":")" + kHashA + R"(","url":"u","size":-1,"packed":1})"), "ungültige Größe"},
        {fileJson(R"({"path":"a","sha512":")" + kHashA + R"(","url":"u","size":1,"packed":1e16})"), "ungültige Größe"},
        {fileJson(entry("a", R"(,"patches":{})")), "patches ist keine Liste"},
        {fileJson(entry("a", R"(,"patches":[{"from":"x","url":"p","size":1}])")), "ungültiger Patch-Eintrag"},
        {fileJson(entry("a", R"(,"patches":[{"from":")" + kHashB + R"(","url":"","size":1}])")),
         "ungültiger Patch-Eintrag"},
        {fileJson(entry("a", R"(,"patches":[{"from":")" + kHashB + R"(","url":"p","size":-2}])")),
         "ungültiger Patch-Eintrag"},
        {fileJson(entry("a", R"(,"patches":[)" + patch + "]")), ""},
    };
    // error is empty for a manifest that passes.
    for (const auto& [text, error] : cases) EXPECT_EQ(parseManifest(text).error, error) << text;
}

TEST(UpdateManifest, KeepsEveryFieldInOrder) {
    const std::string text =
        R"({"product":"Pulsoria","schema":1,"version":"v1.7","date":"2026-05-01",
      "page":"https://p","changelog":"## [1.7]","platforms":{
      "windows-x64":{"files":[]},
      "linux-x64":{"download":"https://d","files":[)" +
        entry("pulsoria", R"(,"exec":true,"patches":[{"from":")" + kHashB + R"(","url":"p.zst","size":3}])") + "," +
        entry("lib/b") + "]}}}";
    // The text spans several lines and lists two platforms, so whitespace between tokens is
    // accepted and platforms other than linux-x64 are kept too.
    const ManifestResult result = parseManifest(text);
    ASSERT_EQ(result.error, "");
    const Manifest& m = result.manifest;
    EXPECT_EQ(m.version, "v1.7");
    EXPECT_EQ(m.date, "2026-05-01");
    EXPECT_EQ(m.page, "https://p");
    EXPECT_EQ(m.changelog, "## [1.7]");
    ASSERT_EQ(m.platforms.size(), 2u);
    const Platform* linux = m.platform("linux-x64");
    ASSERT_NE(linux, nullptr);
    EXPECT_EQ(linux->download, "https://d");
    ASSERT_EQ(linux->files.size(), 2u);
    EXPECT_EQ(linux->files[0].path, "pulsoria");
    EXPECT_TRUE(linux->files[0].exec);
    EXPECT_FALSE(linux->files[1].exec);
    // size and packed come from the entry helper's 10 and 5; exec is false where the entry does
    // not set it.
    EXPECT_EQ(linux->files[0].size, 10u);
    EXPECT_EQ(linux->files[0].packed, 5u);
    ASSERT_EQ(linux->files[0].patches.size(), 1u);
    EXPECT_EQ(linux->files[0].patches[0].from, kHashB);
    EXPECT_EQ(linux->files[0].patches[0].size, 3u);
}

TEST(UpdateWorkList, SkipsCurrentFilesAndPrefersSmallerMatchingPatches) {
    FileEntry current{"a", kHashA, "a.zst", 100, 50, false, {}};
    FileEntry patched{"b", kHashA, "b.zst", 100, 50, false, {{kHashC, "c.patch", 5}, {kHashB, "b.patch", 10}}};
    FileEntry bigPatch{"c", kHashA, "c.zst", 100, 50, false, {{kHashB, "big.patch", 60}}};
    FileEntry missing{"d", kHashA, "d.zst", 100, 50, false, {{kHashB, "d.patch", 5}}};
    // The second argument holds each entry's installed hash, by position, and an empty string
    // means the file is not installed. a is already current and gets no work. For b, only the
    // patch from kHashB matches, so it is chosen even though the patch from kHashC is smaller.
    const std::vector<WorkItem> work = planWork({current, patched, bigPatch, missing}, {kHashA, kHashB, kHashB, ""});
    ASSERT_EQ(work.size(), 3u);
    EXPECT_TRUE(work[0].usePatch);
    EXPECT_EQ(work[0].url, "b.patch");
    EXPECT_EQ(work[0].size, 10u);
    EXPECT_FALSE(work[1].usePatch);  // the patch is larger than the whole file
    EXPECT_EQ(work[1].url, "c.zst");
    EXPECT_FALSE(work[2].usePatch);  // nothing installed to patch
    EXPECT_EQ(work[2].size, 50u);
    // 10 from b's patch plus 50 each for the packed c and d files gives 110.
    EXPECT_EQ(totalBytes(work), 110u);
}

TEST(UpdateReleaseNotes, ReadsTheChangelogSubset) {
    const std::string changelog =
        "# Changelog\r\n"
        "## [1.8.0] \xE2\x80\x93 2026-09-01\n"
        "### Neu\n"
        "- **Fett** und `Code` mit [Link](https://x.example/a)\n"
        "  und Fortsetzung\n"
        "- zweiter Punkt\n"
        "\n"
        "  kein Anschluss\n"
        "### Behoben\n"
        "- Absturz\n"
        "## [1.7.0] - 2026-05-01\n"
        "Text ohne Abschnitt\n"
        "## [1.6.9 kaputt\n"
        "## [1.6.2] - 2026-01-01\n"
        "### Geändert\n"
        "- alt\n"
        "## [Unreleased]\n"
        "### Neu\n"
        "- bald\n";
    const std::vector<Release> releases = parseChangelog(changelog);
    ASSERT_EQ(releases.size(), 3u);  // 1.7.0 has no section
    EXPECT_EQ(releases[0].version, "1.8.0");
    // The date is read after the separator that follows the bracket, which here is a non-ASCII
    // dash.
    EXPECT_EQ(releases[0].date, "2026-09-01");
    ASSERT_EQ(releases[0].sections.size(), 2u);
    EXPECT_EQ(releases[0].sections[0].name, "Neu");
    ASSERT_EQ(releases[0].sections[0].items.size(), 2u);
    // Bold markers and backticks are dropped, a link keeps only its text, and the indented next
    // line is joined on with one space.
    EXPECT_EQ(releases[0].sections[0].items[0], "Fett und Code mit Link und Fortsetzung");
    // The indented line after the blank line is not joined, so an item ends at a blank line.
    EXPECT_EQ(releases[0].sections[0].items[1], "zweiter Punkt");
    EXPECT_EQ(releases[0].sections[1].items, std::vector<std::string>{"Absturz"});

    // Only releases strictly newer than 1.6.2 are kept, so 1.6.2 itself is left out.
    const std::vector<Release> newer = releasesNewerThan(releases, *parseVersion("1.6.2"));
    ASSERT_EQ(newer.size(), 1u);
    EXPECT_EQ(newer[0].version, "1.8.0");
}

}  // namespace
