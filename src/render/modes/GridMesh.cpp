// The grid's index buffer and its instanced draw.
#include "render/modes/GridMesh.h"

#include <cstddef>
#include <cstdint>
#include <vector>

GridMesh::~GridMesh() {
    // A zero name means create never ran, so that object is not deleted.
    if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
}

void GridMesh::create(int rows, int columns) {
    std::vector<uint16_t> indices;
    indices.reserve(size_t(rows * columns * 6));
    // Each row has columns + 1 points. For rows = 1 and columns = 2 the stride is 3, and cell (0,
    // 0) gives a = 0 and b = 3, so its triangles are 0, 3, 4 and 0, 4, 1.
    const int stride = columns + 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const uint16_t a = uint16_t(r * stride + c), b = uint16_t(a + stride);
            for (uint16_t i : {a, b, uint16_t(b + 1), a, uint16_t(b + 1), uint16_t(a + 1)}) indices.push_back(i);
        }
    indexCount_ = int(indices.size());
    GLint previous = 0;
    // The element buffer binding is part of the vertex array's state, so binding it below records
    // it in the new array. The caller's array is saved here and rebound at the end, so its state
    // is left unchanged.
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(GLuint(previous));
}

void GridMesh::draw(int instances) const {
    GLint previous = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    glBindVertexArray(vertexArray_);
    // The null offset starts at the first index of this array's element buffer.
    glDrawElementsInstanced(GL_TRIANGLES, indexCount_, GL_UNSIGNED_SHORT, nullptr, instances);
    glBindVertexArray(GLuint(previous));
}
