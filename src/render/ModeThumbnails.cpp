// Loading the thumbnails once.
#include "render/ModeThumbnails.h"

#include "render/Assets.h"

void ModeThumbnails::ensureLoaded() {
    if (loaded_) return;
    loaded_ = true;
    for (int id = 0; id < kModeCount; ++id) {
        const auto name = thumbnailName(id);
        // Modes of later releases have no picture yet: their card shows the name alone.
        if (!findAsset(name.data())) continue;
        images_[size_t(id)] = loadImageTexture(name.data());
    }
}

GLuint ModeThumbnails::texture(int mode) const {
    if (mode < 0 || mode >= kModeCount || !images_[size_t(mode)]) return 0;
    return images_[size_t(mode)]->texture.id();
}
