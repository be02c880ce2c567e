// An index list over a grid of points, for surfaces whose shaders place each point from its number
// alone (gl_VertexID = the point's index, row by row). Indexed drawing lets the driver shade each
// point once instead of once for every triangle that touches it. GL thread only.
#pragma once

#include <glad/gl.h>

class GridMesh {
public:
    GridMesh() = default;
    ~GridMesh();
    GridMesh(const GridMesh&) = delete;
    GridMesh& operator=(const GridMesh&) = delete;

    // `rows` × `columns` cells, two triangles each; point (r, c) has index r × (columns + 1) + c.
    void create(int rows, int columns);
    // Draws `instances` copies with the bound program, then restores the vertex array it found.
    void draw(int instances) const;
    int indexCount() const { return indexCount_; }

private:
    GLuint vertexArray_ = 0;
    GLuint indexBuffer_ = 0;
    int indexCount_ = 0;
};
