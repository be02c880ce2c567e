// Crafted zstd frames (made with libzstd and the zstd tool) through the update unpacker, and
// the manifest signature and file hashes against libsodium and sha512sum.
#include <fstream>

#include <gtest/gtest.h>
#include <sodium.h>
#include <zstd.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "update/Crypto.h"
#include "update/Unpack.h"

using namespace update;

namespace {

// Linear congruential steps; the top byte of each state, taken mod 7, gives the letters a to g.
// The same size and seed always give the same bytes, which UpdateHash relies on to hash one
// content both as a file and as a buffer.
std::vector<uint8_t> someBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = uint8_t((seed >> 24) % 7 + 'a');  // compressible, not trivial
    }
    return bytes;
}

// Frames made by libzstd with the content size and the checksum switched on or off, to reach each
// path of the unpacker. The buffer is sized by ZSTD_compressBound, then cut to the frame's real
// length.
std::vector<uint8_t> compress(const std::vector<uint8_t>& data, bool declareSize = true, bool checksum = true) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, declareSize ? 1 : 0);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, checksum ? 1 : 0);
    std::vector<uint8_t> out(ZSTD_compressBound(data.size()));
    const size_t size = ZSTD_compress2(context, out.data(), out.size(), data.data(), data.size());
    ZSTD_freeCCtx(context);
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> readBytes(const fs::path& path) {
    const std::string text = media::readFile(path);
    return {text.begin(), text.end()};
}

// unpackFrame takes the frame, the old content to patch from (empty here), the entry's expected
// size and the output buffer. It returns an empty string on success.
TEST(UpdateUnpack, DecodesWholeFramesWithinTheirBound) {
    const std::vector<uint8_t> data = someBytes(300000, 1);
    std::vector<uint8_t> out;
    EXPECT_EQ(unpackFrame(compress(data), {}, data.size(), out), "");
    EXPECT_EQ(out, data);
    // Without a declared size the entry's size bounds the output.
    EXPECT_EQ(unpackFrame(compress(data, false), {}, data.size(), out), "");
    EXPECT_EQ(out, data);
    // A limit one byte under the real 300000 makes the output too big: the wrong-size error, and
    // out is left empty.
    EXPECT_EQ(unpackFrame(compress(data, false), {}, data.size() - 1, out), "Update-Paket hat die falsche Größe");
    EXPECT_TRUE(out.empty());
    // A frame that declares its size fails the same way when the entry's size is one byte off.
    EXPECT_EQ(unpackFrame(compress(data), {}, data.size() - 1, out), "Update-Paket hat die falsche Größe");
}

TEST(UpdateUnpack, RefusesMalformedFrames) {
    const std::vector<uint8_t> data = someBytes(200000, 2);
    const std::vector<uint8_t> frame = compress(data);
    std::vector<uint8_t> truncated(frame.begin(), frame.end() - 5);
    std::vector<uint8_t> trailing = frame;
    trailing.push_back(0);
    std::vector<uint8_t> twoFrames = frame;
    twoFrames.insert(twoFrames.end(), frame.begin(), frame.end());
    std::vector<uint8_t> corrupt = frame;
    corrupt[corrupt.size() / 2] ^= 0x5a;
    std::vector<uint8_t> badChecksum = frame;
    // With the checksum on, the frame ends in its 4-byte content checksum, so flipping the last
    // byte's low bit touches only that checksum.
    badChecksum.back() ^= 1;
    const std::vector<uint8_t> skippable = {0x50, 0x2a, 0x4d, 0x18, 0, 0, 0, 0};
    // A frame declaring 300 MiB of content, followed by one empty last block.
    std::vector<uint8_t> huge = {0x28, 0xb5, 0x2f, 0xfd, 0xc0, 0x58};
    // 300 << 20 is 314572800, written little-endian into the 8 size bytes. The case expects the
    // too-large error rather than the wrong-size one, although the entry size passed is 200000.
    const uint64_t declared = 300ull << 20;
    for (int i = 0; i < 8; ++i) huge.push_back(uint8_t(declared >> (8 * i)));
    huge.insert(huge.end(), {0x01, 0x00, 0x00});

    struct Case {
        const char* name;
        std::vector<uint8_t> input;
        // Cases ending in ": " fix only the prefix. The rest is the decoder's own message, which
        // must not be empty.
        std::string error;  // exact, or a prefix ending in ": "
    };
    const Case cases[] = {
        {"empty", {}, "Kein gültiges Update-Paket"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "Kein gültiges Update-Paket"},
        {"magic only", {0x28, 0xb5, 0x2f, 0xfd}, "Kein gültiges Update-Paket"},
        {"skippable frame", skippable, "Kein gültiges Update-Paket"},
        {"declares 300 MiB", huge, "Update-Datei zu groß"},
        {"truncated", truncated, "Update-Paket unvollständig"},
        {"trailing byte", trailing, "Update-Paket beschädigt"},
        {"two frames", twoFrames, "Update-Paket beschädigt"},
        {"changed block byte", corrupt, "Entpacken fehlgeschlagen: "},
        {"wrong checksum", badChecksum, "Entpacken fehlgeschlagen: "},
    };
    for (const Case& c : cases) {
        // out starts non-empty, so the later check proves that every failure clears it rather than
        // leaving old bytes behind.
        std::vector<uint8_t> out{1, 2, 3};
        const std::string error = unpackFrame(c.input, {}, data.size(), out);
        if (c.error.ends_with(": "))
            EXPECT_TRUE(error.starts_with(c.error) && error.size() > c.error.size()) << c.name << ": " << error;
        else
            EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

TEST(UpdateUnpack, AppliesPatchesMadeByTheZstdTool) {
    TempDir dir;
    // 2 << 20 is 2 MiB. The new file flips a byte every 100000 (21 places) and gets 3 bytes
    // inserted at offset 5000, so most of it matches the old file.
    std::vector<uint8_t> oldFile = someBytes(2 << 20, 3);
    std::vector<uint8_t> newFile = oldFile;
    for (size_t i = 0; i < newFile.size(); i += 100000) newFile[i] ^= 0x11;
    newFile.insert(newFile.begin() + 5000, {'n', 'e', 'w'});
    writeFile(dir.path() / "old", oldFile);
    writeFile(dir.path() / "new", newFile);
    media::mustRun({"zstd", "-q", "-f", "--patch-from=" + (dir.path() / "old").string(), (dir.path() / "new").string(),
                    "-o", (dir.path() / "patch").string()});
    const std::vector<uint8_t> patch = readBytes(dir.path() / "patch");
    // The new size of 2097155 divided by 20 is about 104857 bytes, so a plainly packed copy of the
    // file would fail this check.
    ASSERT_LT(patch.size(), newFile.size() / 20);  // really a patch, not the whole file

    std::vector<uint8_t> out;
    EXPECT_EQ(unpackFrame(patch, oldFile, newFile.size(), out), "");
    EXPECT_EQ(out, newFile);
    // Against another old file, or none, the content does not come back.
    std::vector<uint8_t> otherOld = someBytes(2 << 20, 4);
    const std::string wrongOld = unpackFrame(patch, otherOld, newFile.size(), out);
    // A wrong old file may either fail to decode or decode to other bytes; either outcome is
    // accepted. An empty old file must fail.
    EXPECT_TRUE(wrongOld.starts_with("Entpacken fehlgeschlagen: ") || out != newFile) << wrongOld;
    EXPECT_TRUE(unpackFrame(patch, {}, newFile.size(), out).starts_with("Entpacken fehlgeschlagen: "));
}

TEST(UpdateSignature, AcceptsOnlyTheExactSignatureOfTheExactBytes) {
    // initCrypto runs before any of the libsodium calls below.
    initCrypto();
    PublicKey key;
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(key.data(), secret);
    const std::string manifest = R"({"product":"Pulsoria","schema":1})";
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size(),
                         secret);
    char hex[2 * crypto_sign_BYTES + 1];
    // Lower-case hex: the 64 signature bytes become 128 digits plus a terminating NUL.
    sodium_bin2hex(hex, sizeof hex, signature, sizeof signature);
    const std::string sig = hex;

    EXPECT_TRUE(verifyManifestSignature(manifest, sig, key));
    // Trailing whitespace and upper-case digits are both accepted, so a signature file ending in a
    // newline still verifies.
    EXPECT_TRUE(verifyManifestSignature(manifest, sig + "\n", key));
    EXPECT_TRUE(verifyManifestSignature(manifest, sig + " \r\n", key));
    std::string upper = sig;
    for (char& c : upper) c = char(std::toupper(uint8_t(c)));
    EXPECT_TRUE(verifyManifestSignature(manifest, upper, key));

    // Wrong byte counts, an odd length, leading whitespace and non-hex digits must each fail.
    EXPECT_FALSE(verifyManifestSignature(manifest, sig.substr(0, 126), key));  // 63 bytes
    EXPECT_FALSE(verifyManifestSignature(manifest, sig + "00", key));          // 65 bytes
    EXPECT_FALSE(verifyManifestSignature(manifest, sig.substr(1), key));       // odd length
    EXPECT_FALSE(verifyManifestSignature(manifest, "\n" + sig, key));          // only trailing blanks go
    EXPECT_FALSE(verifyManifestSignature(manifest, sig.substr(0, 126) + "zz", key));
    // Each byte of the manifest in turn gets its low bit flipped, and every such copy must fail to
    // verify.
    for (size_t i = 0; i < manifest.size(); ++i) {
        std::string changed = manifest;
        changed[i] ^= 1;
        EXPECT_FALSE(verifyManifestSignature(changed, sig, key)) << i;
    }
    EXPECT_FALSE(verifyManifestSignature(manifest + " ", sig, key));
    PublicKey other;
    // secret serves only as a buffer here. The new pair's public half must not verify the old
    // signature.
    crypto_sign_keypair(other.data(), secret);
    EXPECT_FALSE(verifyManifestSignature(manifest, sig, other));
}

TEST(UpdateHash, MatchesSha512sum) {
    TempDir dir;
    const fs::path file = dir.path() / "data";
    // 200000 bytes are three full 64-KiB blocks plus 3392 bytes, so a short final read is
    // exercised as well.
    writeFile(file, someBytes(200000, 5));  // spans several 64-KiB blocks
    std::string output;
    ASSERT_EQ(media::run({"sha512sum", file.string()}, &output), 0);
    // sha512sum prints 128 hex digits and then the file name; only the digits are compared.
    EXPECT_EQ(sha512OfFile(file), output.substr(0, 128));
    EXPECT_EQ(sha512Hex(someBytes(200000, 5)), output.substr(0, 128));
    writeFile(dir.path() / "empty", {});
    // An empty file still yields a full digest. The missing file and the folder below yield an
    // empty string instead.
    EXPECT_EQ(sha512OfFile(dir.path() / "empty"),
              "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
              "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e");
    EXPECT_EQ(sha512OfFile(dir.path() / "missing"), "");
    EXPECT_EQ(sha512OfFile(dir.path()), "");  // a folder is not readable as a file
}

TEST(UpdateKey, BuildKeyIsWellFormed) {
    PublicKey key;
    // 64 hex digits make the 32 bytes of an Ed25519 public key. 62 digits are too few, and g is
    // not a hex digit.
    EXPECT_TRUE(parsePublicKey(std::string(64, 'a'), key));
    EXPECT_FALSE(parsePublicKey(std::string(62, 'a'), key));
    EXPECT_FALSE(parsePublicKey(std::string(63, 'a') + "g", key));
}

}  // namespace
