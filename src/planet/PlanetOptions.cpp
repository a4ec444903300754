/*
 * Fills a PlanetOptions from argv in one pass from left to right, storing each value as soon as it
 * is read. Flags that stand alone are taken first, then unknown names are refused, and only then
 * does the next argument count as a value. The window size and frame count are read here, while
 * the view options go on to PlanetView's parsers, which check their ranges. The first refusal ends
 * the pass with its message in error.
 */
#include "PlanetOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace cubesphere {

const char planetUsage[] =
    "Usage: cubesphere-planet [--lat DEG] [--lon DEG] [--altitude METRES] [--heading DEG]\n"
    "                         [--pitch DEG] [--view lat=DEG&lon=DEG&...] [--size WxH]\n"
    "                         [--frames N [--descend]] [--help]\n"
    "Flies over a 6,371 km cube-sphere planet whose detail follows the camera.\n"
    "  --lat, --lon       the ground point below the eye, degrees (start: a cube corner)\n"
    "  --altitude         metres above the ground, 2 to 40000000\n"
    "  --heading          degrees clockwise from north; --pitch degrees up, -90 straight down\n"
    "  --view             the five as the page's hash has them\n"
    "  --size             the window, screen units (start 1280x720)\n"
    "  --frames           draw N frames, print the frame rate, quit\n"
    "  --descend          during them, fly down from --altitude to 2 m at a steady rate a tenfold\n"
    "Keys: drag turns, wheel / PageUp / PageDown climb and descend, arrows or W A S D move and\n"
    "turn, C level colours or grid picture, L wireframe, G next grid, R relief, ESC quits.\n";

namespace {

// Sets width and height only once both numbers have passed, so a refusal keeps the caller's size.
// "1280x720" ends the first number at the 'x' and the second at the end of the text; "1280x" and
// "1280x720p" are refused.
bool readSize(const char* text, int& width, int& height) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so a value left by an earlier call
    // would refuse a good size.
    errno = 0;
    const long w = std::strtol(text, &end, 10);
    if (end == text || *end != 'x' || errno)
        return false;
    const char* second = end + 1;
    const long h = std::strtol(second, &end, 10);
    if (end == second || *end || errno || w < 1 || h < 1 || w > 16384 || h > 16384)
        return false;
    width = int(w);
    height = int(h);
    return true;
}

}  // namespace

bool parsePlanetOptions(int argc, const char* const* argv, PlanetOptions& options,
                        std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (!std::strcmp(option, "--help")) {
            options.help = true;
            continue;
        }
        if (!std::strcmp(option, "--descend")) {
            options.descend = true;
            continue;
        }
        // Tested before the value is looked for, so that an unknown last option is reported as
        // unknown, not as lacking a value.
        const bool known = !std::strcmp(option, "--lat") || !std::strcmp(option, "--lon") ||
                           !std::strcmp(option, "--altitude") ||
                           !std::strcmp(option, "--heading") || !std::strcmp(option, "--pitch") ||
                           !std::strcmp(option, "--view") || !std::strcmp(option, "--size") ||
                           !std::strcmp(option, "--frames");
        if (!known) {
            error = std::string("unknown option \"") + option + "\" (see --help)";
            return false;
        }
        if (i + 1 >= argc) {
            error = std::string(option) + " needs a value";
            return false;
        }
        // Taken whatever it looks like, so "--lat -35" works.
        const char* value = argv[++i];
        if (!std::strcmp(option, "--view")) {
            if (!parsePlanetView(value, options.view, error))
                return false;
        } else if (!std::strcmp(option, "--size")) {
            if (!readSize(value, options.width, options.height)) {
                error = std::string("--size \"") + value + "\" is not WIDTHxHEIGHT, 1 to 16384";
                return false;
            }
        } else if (!std::strcmp(option, "--frames")) {
            char* end = nullptr;
            errno = 0;
            const long frames = std::strtol(value, &end, 10);
            if (end == value || *end || errno || frames < 1) {
                error = std::string("--frames \"") + value + "\" is not a positive count";
                return false;
            }
            options.frames = frames;
        } else if (!setPlanetViewValue(option + 2, value, options.view, error)) {
            return false;
        }
    }
    // Zero is refused as a count above, so here it means that --frames was not given. Testing
    // after the loop lets the two options come in either order.
    if (options.descend && options.frames == 0) {
        error = "--descend needs --frames";
        return false;
    }
    return true;
}

}  // namespace cubesphere
