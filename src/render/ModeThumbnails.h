// The mode menu's thumbnail pictures ("thumbs/00.jpg" .. "thumbs/51.jpg"), loaded as textures when
// the menu first opens and kept; a mode without a thumbnail gets a card without a picture.
#pragma once

#include <array>
#include <optional>

#include "render/ImageTexture.h"
#include "render/ModeRegistry.h"

class ModeThumbnails {
public:
    void ensureLoaded();  // GL thread; does the work once
    // The thumbnail's texture id, or 0 when the mode has none.
    GLuint texture(int mode) const;
    bool loaded() const { return loaded_; }

private:
    std::array<std::optional<ImageTexture>, kModeCount> images_;
    bool loaded_ = false;
};
