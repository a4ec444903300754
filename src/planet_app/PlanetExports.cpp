// What the planet's page (web/planet.html) calls beyond the platform's own functions
// (PlatformWindowWeb.cpp): the wheel, which the shared page script leaves to the page, and the
// view of the address's hash. Built into the page's program only.
#include <emscripten/emscripten.h>

#include "PlanetViewer.h"

extern "C" {

// notches > 0 climb down towards the ground, as a wheel turned forwards does on the desktop.
EMSCRIPTEN_KEEPALIVE void planetWheel(double notches) {
    cubesphere::planetClimb(notches);
}

// 1 when the text (the hash without its '#') was a view and the program flies from it now; 0,
// with the reason on the console, when it was not, and the view stays.
EMSCRIPTEN_KEEPALIVE int planetSetViewText(const char* text) {
    return cubesphere::planetSetView(text) ? 1 : 0;
}
}
