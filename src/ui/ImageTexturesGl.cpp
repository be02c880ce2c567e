// The OpenGL side of ImageTextures: the render subsystem's image upload, owned by id.
#include <unordered_map>

#include "render/ImageTexture.h"
#include "ui/ImageTextures.h"

namespace {

// Keeps each uploaded Texture in a map keyed by its GL id, so destroy(id) erasing the entry drops
// the Texture that owns that id.
class GlImageTextures final : public ImageTextures {
public:
    unsigned create(const DecodedImage& image) override {
        // Empty or negative sizes return 0 without an upload, the failure value create promises.
        if (image.width <= 0 || image.height <= 0) return 0;
        ImageTexture texture = uploadImageTexture(image);
        const unsigned id = texture.texture.id();
        // An upload that yields id 0 is not stored, so key 0 never enters the map and destroy(0)
        // erases nothing.
        if (id != 0) textures_.emplace(id, std::move(texture.texture));
        return id;
    }
    void destroy(unsigned id) override { textures_.erase(id); }

private:
    std::unordered_map<unsigned, Texture> textures_;
};

}  // namespace

std::unique_ptr<ImageTextures> makeGlImageTextures() {
    return std::make_unique<GlImageTextures>();
}
