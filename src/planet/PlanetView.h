// PlanetView: where the planet viewer (cubesphere-planet, planet.html) looks from and how flying
// changes it, with no GL, so that the tests and both builds share it.
//
// The planet is a sphere of planetRadius metres centred at the origin, +Y its north pole; the
// view is a ground point (latitude, longitude, degrees), an altitude in metres above the ground
// there, and a heading (degrees clockwise from north) and pitch (degrees above the horizontal,
// -90 straight down). Direction of (lat, lon): (cos lat sin lon, sin lat, cos lat cos lon), so
// lat 0, lon 0 is the +Z face's centre and the cube corner (1, 1, 1) is lat 35.2643897, lon 45.
// The ground's height under the eye comes from the caller (the relief, in metres), so that this
// unit needs no mesh.
//
// The same view is a text, the page's hash and the desktop's --view option:
//   lat=DEG&lon=DEG&altitude=METRES&heading=DEG&pitch=DEG
// any subset of the five in any order, the others keeping their values.
#ifndef CUBESPHERE_PLANET_VIEW_H
#define CUBESPHERE_PLANET_VIEW_H

#include <string>

namespace cubesphere {

constexpr double planetRadius = 6371000.0;  // metres
constexpr double minAltitude = 2.0, maxAltitude = 4.0e7;

struct PlanetView {
    double latitude = 35.2643897;  // degrees, -90 to 90; the start is over a cube corner
    double longitude = 45.0;       // degrees, -180 (excluded) to 180
    double altitude = 2.0e7;       // metres above the ground, minAltitude to maxAltitude
    double heading = 0.0;          // degrees, 0 (north) to 360 (excluded), clockwise
    double pitch = -90.0;          // degrees, -90 (down) to 90 (up)
};

// The eye and the screen's axes in the planet's frame: eye in metres, the others unit vectors.
struct PlanetCamera {
    double eye[3];
    double forward[3];
    double up[3];
    double right[3];
    double ground[3];  // the unit direction of the ground point below the eye
};

// Camera-relative drawing: a patch is drawn at its centre minus the eye, taken in double and
// only then rounded to float, plus its float offsets; so a vertex near the eye is a small float
// with a small error however far the eye is from the planet's centre.
void getFromEye(const double centre[3], const double eye[3], float fromEye[3]);

// groundHeight: metres of the ground above the sphere at the view's point.
PlanetCamera getPlanetCamera(const PlanetView& view, double groundHeight);
// The unit direction of (latitude, longitude) in degrees.
void getPlanetDirection(double latitude, double longitude, double direction[3]);

// Reads `text` (a hash without its '#', or a --view value) into view. False, with view unchanged
// and a one-line message naming the part, for an unknown name, a value that is not a finite
// number, or one out of range (latitude beyond 90, altitude outside 2 m to 40,000 km, pitch beyond
// 90). Longitude and heading wrap into their ranges.
bool parsePlanetView(const char* text, PlanetView& view, std::string& error);
// Reads one of the five by name ("lat", "lon", "altitude", "heading", "pitch"), as above.
bool setPlanetViewValue(const char* name, const char* value, PlanetView& view, std::string& error);
// The view as that text: degrees to 1e-7 (about a centimetre on the ground), metres to 0.01,
// heading and pitch to 0.1 degree. Written into a fixed buffer: no allocation.
constexpr int planetViewTextSize = 128;
void formatPlanetView(const PlanetView& view, char (&text)[planetViewTextSize]);

// Flying. Each step is a fraction of the altitude, so the speed follows it: from 40,000 km to 2 m
// takes the same number of wheel notches per tenfold as anywhere else.
// notches > 0 down towards the ground, < 0 away; one notch is a factor of 1.25.
void changeAltitude(PlanetView& view, double notches);
// Turns the view by a drag of dx, dy screen units (right, down): dragging right turns the view to
// the right, dragging down tilts it up; `degreesPerUnit` as the caller's field of view suggests.
void turnView(PlanetView& view, double dx, double dy, double degreesPerUnit);
// Moves the ground point along the heading (backwards for negative steps) by steps * altitude / 4
// metres: a step covers a quarter of the height, at every height.
void moveAlongHeading(PlanetView& view, double steps);

// The information line, written into a fixed buffer (no allocation):
//   "altitude 2.00 m  patches 312  triangles 158352  level 22  LOD 0.41 ms"
// Altitude in m below 10 km, in km from there on.
struct PlanetInfo {
    double altitude = 0;  // metres
    unsigned int patches = 0;
    unsigned long triangles = 0;
    int finestLevel = 0;
    double lodMilliseconds = 0;
};
constexpr int planetInfoTextSize = 128;
void formatPlanetInfo(const PlanetInfo& info, char (&text)[planetInfoTextSize]);

}  // namespace cubesphere

#endif
