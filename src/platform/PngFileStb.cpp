// PNG encoding with stb_image_write into memory, then an atomic file replace.
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/PngFile.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {
// stb calls this once or more with pieces of the encoded PNG; context is the output string.
void appendToString(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}
}  // namespace

std::string writePngFile(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba) {
    // Needs at least width × height × 4 bytes: a 2×3 image needs 24. Extra bytes are ignored.
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) return "Ungültiges Bild";
    std::string encoded;
    // The stride is width × 4, so rows are read tightly packed, top row first.
    if (!stbi_write_png_to_func(appendToString, &encoded, width, height, 4, rgba.data(), width * 4))
        return "PNG-Kodierung fehlgeschlagen";
    // Returns writeFileAtomically's text unchanged.
    return writeFileAtomically(path, encoded, 0644);
}
