/*
 * Holds the arithmetic of the view: reading and writing it as text, deriving the camera from it,
 * and changing it by flying steps. The functions share no state beyond the PlanetView they are
 * handed. Text goes through parsePlanetView, which splits it, to setPlanetViewValue, which refuses
 * or wraps each value; the flying functions clamp or wrap their own results. The camera and the
 * movement use the same ground direction and heading vector, so a step forwards goes the way the
 * camera is turned.
 */
#include "PlanetView.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cubesphere {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double radians = pi / 180.0;
// A tenfold change of altitude takes a little over ten notches, as 1.25 to the tenth is about 9.3.
constexpr double altitudeNotch = 1.25;

// Brings degrees into the turn that starts at low. fmod keeps the sign of its first argument, so a
// negative remainder is lifted by a turn: wrap(-30, 0) gives 330.
double wrap(double degrees, double low) {
    double wrapped = std::fmod(degrees - low, 360.0);
    if (wrapped < 0)
        wrapped += 360.0;
    return wrapped + low;
}

// Longitude in (-180, 180]: fmod puts -180 at the bottom of the range, which belongs at the top.
double wrapLongitude(double degrees) {
    const double wrapped = wrap(degrees, -180.0);
    // 180, 540 and -180 each leave a remainder of exactly 0, so the exact comparison catches them.
    return wrapped == -180.0 ? 180.0 : wrapped;
}

double dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The local north and east of a ground direction of latitude and longitude in degrees.
void getNorthEast(double latitude, double longitude, double north[3], double east[3]) {
    // north is the derivative of the ground direction by latitude, east the one by longitude
    // scaled to unit length. Neither divides by cos(lat), so both stay defined at the poles, where
    // the longitude decides which way north points.
    const double lat = latitude * radians, lon = longitude * radians;
    north[0] = -std::sin(lat) * std::sin(lon);
    north[1] = std::cos(lat);
    north[2] = -std::sin(lat) * std::cos(lon);
    east[0] = std::cos(lon);
    east[1] = 0;
    east[2] = -std::sin(lon);
}

// The horizontal unit vector of the view's heading at its ground point.
void getHorizontal(const PlanetView& view, double horizontal[3]) {
    double north[3], east[3];
    getNorthEast(view.latitude, view.longitude, north, east);
    const double h = view.heading * radians;
    for (int k = 0; k < 3; ++k)
        horizontal[k] = std::cos(h) * north[k] + std::sin(h) * east[k];
}

// The text of a number of the view: all of it a finite decimal number.
bool readNumber(const char* text, double& value) {
    // On an empty text strtod leaves end on the terminator, so the test below would accept it as
    // 0.
    if (!*text)
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    // strtod reads "inf" and "nan" without an error, hence isfinite. value is written even on
    // failure, so the caller must test the result first.
    return *end == '\0' && errno == 0 && std::isfinite(value);
}

// value to a multiple of 1 / scale; + 0.0 turns a negative zero into zero.
double rounded(double value, double scale) {
    return std::round(value * scale) / scale + 0.0;
}

}  // namespace

void getPlanetDirection(double latitude, double longitude, double direction[3]) {
    const double lat = latitude * radians, lon = longitude * radians;
    direction[0] = std::cos(lat) * std::sin(lon);
    direction[1] = std::sin(lat);
    direction[2] = std::cos(lat) * std::cos(lon);
}

void getFromEye(const double centre[3], const double eye[3], float fromEye[3]) {
    // The subtraction has to come before the cast: around 6,371,000 a float moves in steps of 0.5,
    // so rounding each side first would shift near ground by decimetres.
    for (int k = 0; k < 3; ++k)
        fromEye[k] = float(centre[k] - eye[k]);
}

PlanetCamera getPlanetCamera(const PlanetView& view, double groundHeight) {
    PlanetCamera camera{};
    getPlanetDirection(view.latitude, view.longitude, camera.ground);
    double horizontal[3];
    getHorizontal(view, horizontal);
    const double p = view.pitch * radians;
    // Measured from the planet's centre: ground 1000 m high and an altitude of 2 m put the eye at
    // 6,372,002 m.
    const double distance = planetRadius + groundHeight + view.altitude;
    const double* up = camera.ground;
    for (int k = 0; k < 3; ++k) {
        camera.eye[k] = up[k] * distance;
        // forward and up are the horizontal and the vertical turned together by the pitch, so they
        // stay perpendicular unit vectors. At pitch -90 forward points straight down and up
        // becomes the heading, so the screen still has a defined top.
        camera.forward[k] = std::cos(p) * horizontal[k] + std::sin(p) * up[k];
        camera.up[k] = -std::sin(p) * horizontal[k] + std::cos(p) * up[k];
    }
    // right = forward x up
    const double* f = camera.forward;
    const double* u = camera.up;
    // Needs no normalising, as both factors are perpendicular unit vectors. At lat 0, lon 0,
    // heading 0, pitch 0 it gives (1, 0, 0), which is east.
    camera.right[0] = f[1] * u[2] - f[2] * u[1];
    camera.right[1] = f[2] * u[0] - f[0] * u[2];
    camera.right[2] = f[0] * u[1] - f[1] * u[0];
    return camera;
}

// Writes its one field only after name, number and range have passed, so a refusal leaves view
// alone.
bool setPlanetViewValue(const char* name, const char* value, PlanetView& view, std::string& error) {
    double number = 0;
    const bool known = !std::strcmp(name, "lat") || !std::strcmp(name, "lon") ||
                       !std::strcmp(name, "altitude") || !std::strcmp(name, "heading") ||
                       !std::strcmp(name, "pitch");
    if (!known) {
        error =
            std::string("unknown view value \"") + name + "\" (lat, lon, altitude, heading, pitch)";
        return false;
    }
    if (!readNumber(value, number)) {
        error = std::string(name) + " \"" + value + "\" is not a number";
        return false;
    }
    if (!std::strcmp(name, "lat")) {
        if (number < -90 || number > 90) {
            error = std::string("lat ") + value + " is not within -90 to 90 degrees";
            return false;
        }
        view.latitude = number;
    } else if (!std::strcmp(name, "lon")) {
        view.longitude = wrapLongitude(number);
    } else if (!std::strcmp(name, "altitude")) {
        if (number < minAltitude || number > maxAltitude) {
            error = std::string("altitude ") + value + " is not within 2 to 40000000 metres";
            return false;
        }
        view.altitude = number;
    } else if (!std::strcmp(name, "heading")) {
        view.heading = wrap(number, 0.0);
    } else {
        // Pitch is what remains of the known names; a name added to that list without its own
        // branch would land here and set the pitch.
        if (number < -90 || number > 90) {
            error = std::string("pitch ") + value + " is not within -90 to 90 degrees";
            return false;
        }
        view.pitch = number;
    }
    return true;
}

bool parsePlanetView(const char* text, PlanetView& view, std::string& error) {
    if (*text == '#')
        ++text;
    // Parts are applied to a copy, so "lat=10&pitch=95" changes nothing although its latitude is
    // good.
    PlanetView parsed = view;
    std::string part;
    // The loop has no end condition because the terminator must first close the last part, as '&'
    // closes the others.
    for (const char* p = text;; ++p) {
        if (*p != '&' && *p != '\0') {
            part += *p;
            continue;
        }
        // Empty parts are skipped, so a trailing '&' is accepted and an empty text is a view that
        // changes nothing.
        if (!part.empty()) {
            const std::size_t equals = part.find('=');
            if (equals == std::string::npos) {
                error = "view part \"" + part + "\" has no '='";
                return false;
            }
            const std::string name = part.substr(0, equals), value = part.substr(equals + 1);
            if (!setPlanetViewValue(name.c_str(), value.c_str(), parsed, error))
                return false;
        }
        part.clear();
        if (*p == '\0')
            break;
    }
    view = parsed;
    return true;
}

void formatPlanetView(const PlanetView& view, char (&text)[planetViewTextSize]) {
    // Rounded as written, so that a heading of 359.97 reads 0.0 and not 360.0, and a value that
    // rounds to zero from below reads 0 and not -0.
    double heading = rounded(view.heading, 1e1);
    if (heading >= 360)
        heading -= 360;
    // With values in their ranges the longest text is 79 characters, so it fits the buffer.
    std::snprintf(text, planetViewTextSize,
                  "lat=%.7f&lon=%.7f&altitude=%.2f&heading=%.1f&pitch=%.1f",
                  rounded(view.latitude, 1e7), rounded(view.longitude, 1e7),
                  rounded(view.altitude, 1e2), heading, rounded(view.pitch, 1e1));
}

void changeAltitude(PlanetView& view, double notches) {
    // One notch down takes 1000 m to 800 m, one notch up to 1250 m; fractions of a notch work too.
    view.altitude *= std::pow(altitudeNotch, -notches);
    if (view.altitude < minAltitude)
        view.altitude = minAltitude;
    if (view.altitude > maxAltitude)
        view.altitude = maxAltitude;
}

void turnView(PlanetView& view, double dx, double dy, double degreesPerUnit) {
    view.heading = wrap(view.heading + dx * degreesPerUnit, 0.0);
    // Pitch stops at its ends where heading goes round: past 90 the view would be upside down.
    view.pitch += dy * degreesPerUnit;
    if (view.pitch < -90)
        view.pitch = -90;
    if (view.pitch > 90)
        view.pitch = 90;
}

// Along the great circle of the heading: the ground point turns by the angle in the plane of the
// point and the heading, and the heading becomes the circle's direction at the new point.
void moveAlongHeading(PlanetView& view, double steps) {
    // An arc length over the radius, in radians: at 20,000 km one step is 5,000 km, about 45
    // degrees.
    const double angle = steps * view.altitude / 4 / planetRadius;
    double point[3], horizontal[3];
    getPlanetDirection(view.latitude, view.longitude, point);
    getHorizontal(view, horizontal);
    double moved[3], along[3];
    for (int k = 0; k < 3; ++k) {
        moved[k] = point[k] * std::cos(angle) + horizontal[k] * std::sin(angle);
        along[k] = horizontal[k] * std::cos(angle) - point[k] * std::sin(angle);
    }
    // Rounding can leave the value a hair beyond 1, where asin gives NaN.
    const double y = moved[1] < -1 ? -1 : moved[1] > 1 ? 1 : moved[1];
    view.latitude = std::asin(y) / radians;
    // At a pole every longitude is the point: keep the one the view had.
    if (moved[0] != 0 || moved[2] != 0)
        view.longitude = wrapLongitude(std::atan2(moved[0], moved[2]) / radians);
    // North and east are taken again from the latitude and longitude just stored, because the
    // heading along a great circle changes with the place: flying north across the pole turns
    // heading 0 into 180.
    double north[3], east[3];
    getNorthEast(view.latitude, view.longitude, north, east);
    view.heading = wrap(std::atan2(dot(along, east), dot(along, north)) / radians, 0.0);
}

void formatPlanetInfo(const PlanetInfo& info, char (&text)[planetInfoTextSize]) {
    char altitude[32];
    // 9999.99 reads "9999.99 m" and 10000 reads "10.0 km".
    if (info.altitude < 10000)
        std::snprintf(altitude, sizeof altitude, "%.2f m", info.altitude);
    else
        std::snprintf(altitude, sizeof altitude, "%.1f km", info.altitude / 1000);
    std::snprintf(text, planetInfoTextSize,
                  "altitude %s  patches %u  triangles %lu  level %d  LOD %.2f ms", altitude,
                  info.patches, info.triangles, info.finestLevel, info.lodMilliseconds);
}

}  // namespace cubesphere
