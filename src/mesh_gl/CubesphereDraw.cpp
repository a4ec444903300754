// The fixed-function draw operations, kept apart so that the mesh arrays build without GL.
#include <GL/gl.h>

#include <cubesphere/Cubesphere.h>

namespace {

// Triangles of interleaved records (position, normal, texture coordinate) from client arrays.
void drawRecords(const float* records, int stride, GLsizei indexCount,
                 const unsigned int* indices) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, records);
    glNormalPointer(GL_FLOAT, stride, records + 3);
    glTexCoordPointer(2, GL_FLOAT, stride, records + 6);
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, indices);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

}  // namespace

void Cubesphere::draw() const {
    if (interleavedVertices.empty()) {
        return;  // the surface build, or the empty mesh
    }
    drawRecords(interleavedVertices.data(), interleavedStride, GLsizei(indices.size()),
                indices.data());
}

void Cubesphere::drawLines(const float* lineColor) const {
    glColor4fv(lineColor);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, lineColor);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices.data());
    glDrawElements(GL_LINES, GLsizei(lineIndices.size()), GL_UNSIGNED_INT, lineIndices.data());
    glDisableClientState(GL_VERTEX_ARRAY);
    // Switched back on whatever they were before: callers of this mesh draw lit and textured.
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
}

void Cubesphere::drawWithLines(const float* lineColor) const {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
    draw();
    glDisable(GL_POLYGON_OFFSET_FILL);
    drawLines(lineColor);
}

// Face 0's index entries drawn against face f's block of records give exactly face f's
// triangles, because every face's entries are face 0's plus the face's first vertex.
void Cubesphere::drawFace(int face) const {
    if (unsigned(face) > 5 || interleavedVertices.empty()) {
        return;
    }
    drawRecords(getInterleavedVerticesForFace(face), interleavedStride, GLsizei(indices.size() / 6),
                indices.data());
}
