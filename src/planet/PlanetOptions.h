// PlanetOptions: the command line of cubesphere-planet, read with no GL so that a test sees every
// refusal. The page passes its hash as "--view HASH", so both builds read a view one way.
//
//   cubesphere-planet [--lat DEG] [--lon DEG] [--altitude METRES] [--heading DEG] [--pitch DEG]
//                     [--view lat=..&lon=..] [--size WIDTHxHEIGHT] [--frames N [--descend]]
//                     [--help]
//
// The view options apply in the order given (a later --lat wins over an earlier --view).
#ifndef CUBESPHERE_PLANET_OPTIONS_H
#define CUBESPHERE_PLANET_OPTIONS_H

#include <string>

#include "PlanetView.h"

namespace cubesphere {

struct PlanetOptions {
    PlanetView view;
    int width = 1280, height = 720;  // the window, screen units
    long frames = 0;                 // > 0: quit after that many frames and print the frame rate
    bool descend = false;            // with frames: fly down from the view's altitude to 2 m
    bool help = false;
};

extern const char planetUsage[];

// False with a one-line message for an unknown option, a missing or bad value. options holds
// whatever was read before it.
bool parsePlanetOptions(int argc, const char* const* argv, PlanetOptions& options,
                        std::string& error);

}  // namespace cubesphere

#endif
