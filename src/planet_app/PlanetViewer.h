// PlanetViewer: the planet viewer's program, cubesphere-planet on the desktop and planet.html in
// the page, from the same sources: a 6,371 km sphere with its relief, drawn as the patches that
// the level of detail (cubesphere::Lod) selects for the camera each frame, under one information
// line. What needs no GL (the view, flying, the command line, the texts) is the library
// cubesphere::planet; this one holds the window, the GL objects and the frame.
//
// The story: runPlanetViewer reads the options, opens the window, makes the GL objects (one
// program, the grid picture, one element buffer of the 16 stitching variants and their lines, one
// vertex buffer per Lod slot, the font) and loops. One frame: the camera of the view, the Lod's
// update for it (timed), the slots it built uploaded, each drawn patch drawn relative to the
// eye (its centre minus the eye in double, then float), the wireframe over it when on, the
// information line. The input functions below change the view or the modes and nothing else;
// GLFW's callbacks call them on the desktop, the page's script through the functions the page
// build exports (PlanetExports.cpp).
//
// The state lives in one object in PlanetViewer.cpp; every GL name is 0 for "none". Window sizes
// are screen units, framebuffer sizes pixels.
#ifndef PLANET_VIEWER_H
#define PLANET_VIEWER_H

namespace cubesphere {

int runPlanetViewer(int argc, char** argv);  // the body of main; returns the exit status

// Input. A drag of dx, dy screen units turns the view; notches > 0 climb down towards the ground.
void planetDrag(double dx, double dy);
void planetClimb(double notches);
// A key as GLFW numbers it: the keys of planetUsage.
void planetKey(int key);
// The view as the page's hash has it; valid until the next call.
const char* planetViewText();
// Sets the view from such a text; false (the view unchanged, a line on standard output) for a bad
// one.
bool planetSetView(const char* text);

// For a context that was lost (the page): every GL name released. When it is given back, every
// GL object made again; the view and modes stay.
void planetReleaseGL();
void planetRestoreGL();

}  // namespace cubesphere

#endif
