// Where the interface turns decoded pictures into textures with a full mip chain and deletes them
// again: OpenGL in the program, a fake in tests. Main (GL) thread only.
#pragma once

#include <memory>

struct DecodedImage;

class ImageTextures {
public:
    virtual ~ImageTextures() = default;
    // A texture id (never 0) for an RGBA8 picture; 0 when it could not be made.
    virtual unsigned create(const DecodedImage& image) = 0;
    virtual void destroy(unsigned id) = 0;  // 0 is ignored
};

// RGBA8 textures with floor(log2(max(w, h))) + 1 levels, trilinear, clamped to the edge. Deletes
// what is still alive when it goes (its GL context must still be current).
std::unique_ptr<ImageTextures> makeGlImageTextures();
