// Plays the publisher in update tests: a key pair made with crypto_sign_keypair, files packed
// and patched with the real zstd tool, signed manifests, and a loopback fixture server that
// serves all of it. Also small file helpers for the program folder under test.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sodium.h>

#include "FixtureServer.h"
#include "TempDir.h"
#include "media/MediaTools.h"
#include "update/Crypto.h"

namespace updatetest {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(0, std::ios::end);
    Bytes bytes(in ? size_t(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

inline void writeBytes(const fs::path& file, const Bytes& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Deterministic, compressible bytes.
inline Bytes someBytes(size_t size, uint32_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = uint8_t((seed >> 24) % 11 + 'A');
    }
    return bytes;
}

inline std::string hashOf(const Bytes& bytes) {
    return update::sha512Hex(bytes);
}

// Every file under `dir` whose name contains one of the update's temporary suffixes or the journal.
inline std::vector<std::string> updateLeftovers(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".pv-") != std::string::npos) found.push_back(name);
    }
    return found;
}

class Publisher {
public:
    Publisher() {
        update::initCrypto();
        crypto_sign_keypair(publicKey_.data(), secret_);
    }

    const update::PublicKey& publicKey() const { return publicKey_; }

    // Serves `bytes` at /<name>; returns the size.
    uint64_t put(const std::string& name, const Bytes& bytes) {
        const fs::path file = www_.path() / name;
        writeBytes(file, bytes);
        routes_[name] = file;
        return bytes.size();
    }

    // Packs `content` with the zstd tool and serves it at /<name>; returns the packed size.
    uint64_t putPacked(const std::string& name, const Bytes& content) {
        const fs::path source = www_.path() / (name + ".src");
        writeBytes(source, content);
        const fs::path packed = www_.path() / name;
        fs::create_directories(packed.parent_path());
        media::mustRun({"zstd", "-q", "-f", source.string(), "-o", packed.string()});
        routes_[name] = packed;
        return fs::file_size(packed);
    }

    // A patch from `oldContent` to `newContent` made by `zstd --patch-from`, served at /<name>.
    uint64_t putPatch(const std::string& name, const Bytes& oldContent, const Bytes& newContent) {
        const fs::path oldFile = www_.path() / (name + ".old"), newFile = www_.path() / (name + ".new");
        writeBytes(oldFile, oldContent);
        writeBytes(newFile, newContent);
        const fs::path patch = www_.path() / name;
        media::mustRun(
            {"zstd", "-q", "-f", "--patch-from=" + oldFile.string(), newFile.string(), "-o", patch.string()});
        routes_[name] = patch;
        return fs::file_size(patch);
    }

    std::string signatureHex(const std::string& text) const {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                             secret_);
        char hex[2 * crypto_sign_BYTES + 1];
        sodium_bin2hex(hex, sizeof hex, signature, sizeof signature);
        return hex;
    }

    // Serves `manifest` at /<folder>/manifest.json and its signature (with a trailing newline,
    // as a publisher's tool writes it) beside it.
    void publish(const std::string& folder, const std::string& manifest) {
        put(folder + "/manifest.json", bytesOf(manifest));
        put(folder + "/manifest.json.sig", bytesOf(signatureHex(manifest) + "\n"));
    }

    // Serves /<name> by a raw route of the fixture server (for example {"silent": true}).
    void putRoute(const std::string& name, const std::string& routeJson) { rawRoutes_[name] = routeJson; }

    // Starts the server with every file and route put so far.
    std::unique_ptr<FixtureServer> serve() const {
        std::string config = R"({"routes":{)";
        bool first = true;
        for (const auto& [name, file] : routes_) {
            if (!first) config += ",";
            first = false;
            config += "\"/" + name + "\":{\"body_file\":\"" + file.string() + "\"}";
        }
        for (const auto& [name, route] : rawRoutes_) {
            if (!first) config += ",";
            first = false;
            config += "\"/" + name + "\":" + route;
        }
        config += "}}";
        return std::make_unique<FixtureServer>(config);
    }

private:
    TempDir www_;
    update::PublicKey publicKey_{};
    unsigned char secret_[crypto_sign_SECRETKEYBYTES]{};
    std::map<std::string, fs::path> routes_;
    std::map<std::string, std::string> rawRoutes_;
};

// One file of a manifest's "linux-x64" list.
struct ManifestFile {
    std::string path;
    Bytes content;    // the new file
    std::string url;  // of the packed file
    uint64_t packed = 0;
    bool exec = false;
    std::string patches;  // the JSON array's inside, may be empty
};

inline std::string patchJson(const std::string& fromHash, const std::string& url, uint64_t size) {
    return R"({"from":")" + fromHash + R"(","url":")" + url + R"(","size":)" + std::to_string(size) + "}";
}

inline std::string manifestJson(const std::string& version, const std::vector<ManifestFile>& files,
                                const std::string& extra = "") {
    std::string list;
    for (const ManifestFile& file : files) {
        if (!list.empty()) list += ",";
        list += R"({"path":")" + file.path + R"(","sha512":")" + hashOf(file.content) + R"(","url":")" + file.url +
                R"(","size":)" + std::to_string(file.content.size()) + R"(,"packed":)" + std::to_string(file.packed) +
                R"(,"exec":)" + (file.exec ? "true" : "false") + R"(,"patches":[)" + file.patches + "]}";
    }
    return R"({"product":"Pulsoria","schema":1,"version":")" + version +
           R"(","date":"2026-09-01","page":"https://pulsoria.example/1.8","changelog":"## [1.8.0]\n### Neu\n- mehr",)" +
           extra + R"("platforms":{"linux-x64":{"files":[)" + list + "]}}}";
}

}  // namespace updatetest
