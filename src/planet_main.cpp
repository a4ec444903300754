/*
 * Hands the command line to the viewer and returns its status.
 */
#include "PlanetViewer.h"

int main(int argc, char** argv) {
    return cubesphere::runPlanetViewer(argc, argv);
}
