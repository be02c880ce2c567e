// Owning OpenGL handles (program, texture, render target) and the texture operations every visual
// mode uses. All of it runs on the GL thread. Texture operations work on the scratch unit 15, so the
// units 0 to 11 that shaders sample are never disturbed.
#pragma once

#include <cstdint>
#include <vector>

#include <glad/gl.h>

inline constexpr GLenum kScratchTextureUnit = GL_TEXTURE15;

// A linked program with its table "declared location → real location" (gaps hold -1).
class ShaderProgram {
public:
    ShaderProgram() = default;
    ShaderProgram(GLuint id, std::vector<int32_t> locations) : id_(id), locations_(std::move(locations)) {}
    ~ShaderProgram() { reset(); }
    ShaderProgram(ShaderProgram&& other) noexcept { *this = std::move(other); }
    ShaderProgram& operator=(ShaderProgram&& other) noexcept;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    GLuint id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    const std::vector<int32_t>& locations() const { return locations_; }
    void reset();

private:
    GLuint id_ = 0;
    std::vector<int32_t> locations_;
};

// The real location of a declared uniform location; -1 when unknown (writing to -1 is a no-op).
int32_t uniformLocation(const ShaderProgram& program, int declared);

// A texture with the target it was created for.
class Texture {
public:
    Texture() = default;
    explicit Texture(GLenum target);  // creates the GL texture
    ~Texture() { reset(); }
    Texture(Texture&& other) noexcept { *this = std::move(other); }
    Texture& operator=(Texture&& other) noexcept;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    GLuint id() const { return id_; }
    GLenum target() const { return target_; }
    explicit operator bool() const { return id_ != 0; }
    void reset();

private:
    GLuint id_ = 0;
    GLenum target_ = GL_TEXTURE_2D;
};

// Allocates `levels` mip levels of `internalFormat` (level i is max(1, w >> i) × max(1, h >> i)).
void allocateTexture(const Texture& texture, GLenum internalFormat, int width, int height, int levels = 1);
void setTextureParameter(const Texture& texture, GLenum name, GLint value);
// Filter (min and mag) and wrap on s and t in one go.
void setTextureSampling(const Texture& texture, GLint filter, GLint wrap);
// Uploads a sub-image of level 0 (for 1D textures y and height are ignored).
void uploadTexture(const Texture& texture, int x, int y, int width, int height, GLenum format, GLenum type,
                   const void* pixels);

// Binds to a shader unit; 0 clears both the 1D and the 2D binding of that unit.
void bindTextureUnit(int unit, const Texture& texture);
// A raw texture id that is not one of ours (the cover) binds as a 2D texture.
void bindTextureUnit(int unit, GLuint id2d);

// Colour texture plus framebuffer; width and height are at least 1.
struct RenderTarget {
    Texture texture;
    GLuint framebuffer = 0;
    int width = 1;
    int height = 1;

    RenderTarget() = default;
    ~RenderTarget() { reset(); }
    RenderTarget(RenderTarget&& other) noexcept { *this = std::move(other); }
    RenderTarget& operator=(RenderTarget&& other) noexcept;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    void reset();
};

// One-level linear, clamped colour texture attached to a new framebuffer and cleared to 0. Logs
// "Offscreen-Framebuffer {}x{} unvollständig" when the driver rejects the combination.
RenderTarget createRenderTarget(GLenum internalFormat, int width, int height);
