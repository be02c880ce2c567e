// Owning GL handles and the scratch-unit texture operations.
#include "render/GlObjects.h"

#include <algorithm>
#include <utility>

#include "platform/Log.h"

// ---- programs ----

ShaderProgram& ShaderProgram::operator=(ShaderProgram&& other) noexcept {
    // Releases this program before taking the other's id, and leaves the other at id 0 so its
    // destructor deletes nothing; the move constructor runs this on a default object, where reset
    // finds nothing to delete.
    if (this != &other) {
        reset();
        id_ = std::exchange(other.id_, 0);
        locations_ = std::move(other.locations_);
    }
    return *this;
}

// Clearing the table too makes uniformLocation answer -1 for every declared location of a reset
// program.
void ShaderProgram::reset() {
    if (id_) glDeleteProgram(id_);
    id_ = 0;
    locations_.clear();
}

int32_t uniformLocation(const ShaderProgram& program, int declared) {
    const auto& table = program.locations();
    // Declared locations outside the table, such as 5 with a 3-entry table or any negative one,
    // count as unknown.
    if (declared < 0 || size_t(declared) >= table.size()) return -1;
    return table[size_t(declared)];
}

// ---- textures ----

Texture::Texture(GLenum target) : target_(target) {
    glGenTextures(1, &id_);
}

Texture& Texture::operator=(Texture&& other) noexcept {
    if (this != &other) {
        reset();
        id_ = std::exchange(other.id_, 0);
        // The target is copied, so the emptied source still reports it but owns no id.
        target_ = other.target_;
    }
    return *this;
}

void Texture::reset() {
    if (id_) glDeleteTextures(1, &id_);
    id_ = 0;
}

namespace {

// Leaves the scratch unit active with the texture bound, so GL texture calls made right after an
// edit act on unit 15 and this texture.
void bindForEditing(const Texture& texture) {
    glActiveTexture(kScratchTextureUnit);
    glBindTexture(texture.target(), texture.id());
}

struct PixelTransfer {
    GLenum format;
    GLenum type;
};

// With null pixel data nothing is read, but format and type must still suit the internal format;
// sized formats not listed, such as GL_RGBA8, take RGBA bytes.
PixelTransfer transferFor(GLenum internalFormat) {
    switch (internalFormat) {
        case GL_DEPTH_COMPONENT24:
        case GL_DEPTH_COMPONENT32F:
            return {GL_DEPTH_COMPONENT, GL_FLOAT};
        case GL_R16F:
        case GL_R32F:
            return {GL_RED, GL_FLOAT};
        case GL_RG16F:
        case GL_RG32F:
            return {GL_RG, GL_FLOAT};
        case GL_RGBA16F:
        case GL_RGBA32F:
            return {GL_RGBA, GL_FLOAT};
        case GL_RGB16F:
        case GL_R11F_G11F_B10F:
            return {GL_RGB, GL_FLOAT};
        default:
            return {GL_RGBA, GL_UNSIGNED_BYTE};
    }
}

}  // namespace

void allocateTexture(const Texture& texture, GLenum internalFormat, int width, int height, int levels) {
    bindForEditing(texture);
    const PixelTransfer transfer = transferFor(internalFormat);
    // At least one level; e.g. 300 × 100 with 3 levels allocates 300 × 100, 150 × 50 and 75 × 25,
    // and a 1D texture uses only the widths.
    levels = std::max(levels, 1);
    for (int i = 0; i < levels; ++i) {
        const int w = std::max(1, width >> i);
        const int h = std::max(1, height >> i);
        if (texture.target() == GL_TEXTURE_1D)
            glTexImage1D(GL_TEXTURE_1D, i, GLint(internalFormat), w, 0, transfer.format, transfer.type, nullptr);
        else
            glTexImage2D(texture.target(), i, GLint(internalFormat), w, h, 0, transfer.format, transfer.type, nullptr);
    }
    // Capping the max level at the last allocated one keeps a mipmap-filtered texture complete;
    // with the default cap GL would expect levels that were never allocated.
    glTexParameteri(texture.target(), GL_TEXTURE_MAX_LEVEL, levels - 1);
}

void setTextureParameter(const Texture& texture, GLenum name, GLint value) {
    bindForEditing(texture);
    glTexParameteri(texture.target(), name, value);
}

void setTextureSampling(const Texture& texture, GLint filter, GLint wrap) {
    bindForEditing(texture);
    glTexParameteri(texture.target(), GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(texture.target(), GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(texture.target(), GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(texture.target(), GL_TEXTURE_WRAP_T, wrap);
}

void uploadTexture(const Texture& texture, int x, int y, int width, int height, GLenum format, GLenum type,
                   const void* pixels) {
    bindForEditing(texture);
    // Source rows are taken to start on 4-byte boundaries, which RGBA8 and float rows of any width
    // meet.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (texture.target() == GL_TEXTURE_1D)
        glTexSubImage1D(GL_TEXTURE_1D, 0, x, width, format, type, pixels);
    else
        glTexSubImage2D(texture.target(), 0, x, y, width, height, format, type, pixels);
}

void bindTextureUnit(int unit, const Texture& texture) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    // An empty texture has no target, so both targets this code uses are unbound on the unit.
    if (!texture) {
        glBindTexture(GL_TEXTURE_1D, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    glBindTexture(texture.target(), texture.id());
}

void bindTextureUnit(int unit, GLuint id2d) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    // Only id 0 clears the 1D binding; a nonzero id leaves any 1D texture on the unit beside the
    // 2D one.
    if (!id2d) glBindTexture(GL_TEXTURE_1D, 0);
    glBindTexture(GL_TEXTURE_2D, id2d);
}

// ---- render targets ----

RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept {
    if (this != &other) {
        reset();
        texture = std::move(other.texture);
        framebuffer = std::exchange(other.framebuffer, 0);
        width = other.width;
        height = other.height;
    }
    return *this;
}

void RenderTarget::reset() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
    texture.reset();
}

RenderTarget createRenderTarget(GLenum internalFormat, int width, int height) {
    RenderTarget target;
    // Zero or negative sizes become 1, e.g. 0 × 720 gives 1 × 720.
    target.width = std::max(1, width);
    target.height = std::max(1, height);
    target.texture = Texture(GL_TEXTURE_2D);
    allocateTexture(target.texture, internalFormat, target.width, target.height, 1);
    setTextureSampling(target.texture, GL_LINEAR, GL_CLAMP_TO_EDGE);

    // The caller's draw framebuffer is saved here and rebound at the end, so creating a target
    // does not change where drawing goes.
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &target.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture.id(), 0);
    // An incomplete framebuffer is only logged; the target is still returned with its ids.
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        logError("Offscreen-Framebuffer {}x{} unvollständig", target.width, target.height);
    const GLfloat zero[4] = {0, 0, 0, 0};
    // Gives the texture defined zero contents before anything is drawn into it.
    glClearBufferfv(GL_COLOR, 0, zero);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previous));
    return target;
}
