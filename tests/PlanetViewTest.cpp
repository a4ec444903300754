#include "PlanetView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace cubesphere;

namespace {

double length(const double v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

double dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The values a page's hash or the desktop's --view gives, and what the view then holds.
TEST(PlanetViewTest, ParsesTheHash) {
    struct Row {
        const char* text;
        double latitude, longitude, altitude, heading, pitch;
    };
    const PlanetView start;
    // clang-format off
    const Row rows[] = {
        {"",                                  start.latitude, start.longitude, start.altitude, start.heading, start.pitch},
        {"#lat=10&lon=20&altitude=2&heading=30&pitch=-5", 10, 20, 2, 30, -5},
        {"pitch=12.5&lat=-90",                -90, start.longitude, start.altitude, start.heading, 12.5},
        {"lon=190",                           start.latitude, -170, start.altitude, start.heading, start.pitch},
        {"lon=-180",                          start.latitude, 180, start.altitude, start.heading, start.pitch},
        {"heading=-90&&",                     start.latitude, start.longitude, start.altitude, 270, start.pitch},
        {"heading=720.5",                     start.latitude, start.longitude, start.altitude, 0.5, start.pitch},
        {"altitude=4e7",                      start.latitude, start.longitude, 4e7, start.heading, start.pitch},
    };
    // clang-format on
    for (const Row& row : rows) {
        PlanetView view;
        std::string error;
        ASSERT_TRUE(parsePlanetView(row.text, view, error)) << row.text << ": " << error;
        EXPECT_DOUBLE_EQ(view.latitude, row.latitude) << row.text;
        EXPECT_DOUBLE_EQ(view.longitude, row.longitude) << row.text;
        EXPECT_DOUBLE_EQ(view.altitude, row.altitude) << row.text;
        EXPECT_DOUBLE_EQ(view.heading, row.heading) << row.text;
        EXPECT_DOUBLE_EQ(view.pitch, row.pitch) << row.text;
    }
}

// A bad hash changes nothing, not even the parts before the bad one, and says what was wrong.
TEST(PlanetViewTest, RefusesABadHashWhole) {
    struct Row {
        const char* text;
        const char* message;
    };
    // clang-format off
    const Row rows[] = {
        {"lat=10&zoom=3",          "unknown view value \"zoom\" (lat, lon, altitude, heading, pitch)"},
        {"lat=10&lon",             "view part \"lon\" has no '='"},
        {"lat=",                   "lat \"\" is not a number"},
        {"lat=1x",                 "lat \"1x\" is not a number"},
        {"lon=nan",                "lon \"nan\" is not a number"},
        {"heading=inf",            "heading \"inf\" is not a number"},
        {"heading=1e999",          "heading \"1e999\" is not a number"},
        {"lat=90.5",               "lat 90.5 is not within -90 to 90 degrees"},
        {"lat=10&altitude=1.9",    "altitude 1.9 is not within 2 to 40000000 metres"},
        {"altitude=40000001",      "altitude 40000001 is not within 2 to 40000000 metres"},
        {"pitch=-91",              "pitch -91 is not within -90 to 90 degrees"},
    };
    // clang-format on
    for (const Row& row : rows) {
        PlanetView view;
        std::string error;
        EXPECT_FALSE(parsePlanetView(row.text, view, error)) << row.text;
        EXPECT_EQ(error, row.message) << row.text;
        const PlanetView start;
        EXPECT_EQ(view.latitude, start.latitude) << row.text;
        EXPECT_EQ(view.altitude, start.altitude) << row.text;
    }
}

// The page writes its hash from formatPlanetView and reads it back on a reload: the view must
// come back to within the written precision.
TEST(PlanetViewTest, FormattedViewReadsBack) {
    struct Row {
        double latitude, longitude, altitude, heading, pitch;
        const char* text;
    };
    // clang-format off
    const Row rows[] = {
        {35.2643897, 45, 2, 0, -90,            "lat=35.2643897&lon=45.0000000&altitude=2.00&heading=0.0&pitch=-90.0"},
        {-0.00000001, -0.0, 12345.678, 359.97, 0, "lat=0.0000000&lon=0.0000000&altitude=12345.68&heading=0.0&pitch=0.0"},
        {-89.5, 180, 4e7, 123.45, 90,          "lat=-89.5000000&lon=180.0000000&altitude=40000000.00&heading=123.5&pitch=90.0"},
    };
    // clang-format on
    for (const Row& row : rows) {
        PlanetView view;
        view.latitude = row.latitude;
        view.longitude = row.longitude;
        view.altitude = row.altitude;
        view.heading = row.heading;
        view.pitch = row.pitch;
        char text[planetViewTextSize];
        formatPlanetView(view, text);
        EXPECT_STREQ(text, row.text);
        PlanetView back;
        std::string error;
        ASSERT_TRUE(parsePlanetView(text, back, error)) << text << ": " << error;
        EXPECT_NEAR(back.latitude, view.latitude, 1e-7);
        EXPECT_NEAR(back.altitude, view.altitude, 0.005);
    }
}

// The camera of a view: the eye at the altitude above the ground, the axes unit and at right
// angles, looking where heading and pitch say. Directions worked out by hand from the
// definition of latitude and longitude (lat 0, lon 0 is +Z; north is +Y).
TEST(PlanetViewTest, CameraFollowsTheView) {
    struct Row {
        const char* name;
        double latitude, longitude, heading, pitch;
        double forward[3];
    };
    // clang-format off
    const Row rows[] = {
        {"down at +Z",          0, 0,   0, -90, {0, 0, -1}},
        {"north at +Z",         0, 0,   0,   0, {0, 1, 0}},
        {"east at +Z",          0, 0,  90,   0, {1, 0, 0}},
        {"up at +X",            0, 90, 0,   90, {1, 0, 0}},
        {"west at +X",          0, 90, 270,  0, {0, 0, 1}},
        {"south at the pole", 90, 0, 180,   0, {0, 0, 1}},
    };
    // clang-format on
    for (const Row& row : rows) {
        PlanetView view;
        view.latitude = row.latitude;
        view.longitude = row.longitude;
        view.heading = row.heading;
        view.pitch = row.pitch;
        view.altitude = 2;
        const PlanetCamera camera = getPlanetCamera(view, 1000);
        EXPECT_NEAR(length(camera.eye), planetRadius + 1002, 1e-6) << row.name;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(camera.forward[k], row.forward[k], 1e-12) << row.name << " axis " << k;
        EXPECT_NEAR(dot(camera.forward, camera.up), 0, 1e-12) << row.name;
        EXPECT_NEAR(dot(camera.right, camera.up), 0, 1e-12) << row.name;
        EXPECT_NEAR(length(camera.right), 1, 1e-12) << row.name;
        // A pitch of 0 has the screen's up straight away from the ground.
        if (row.pitch == 0) {
            EXPECT_NEAR(dot(camera.up, camera.ground), 1, 1e-12) << row.name;
        }
    }
    double corner[3];
    getPlanetDirection(PlanetView().latitude, PlanetView().longitude, corner);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(corner[k], 1 / std::sqrt(3.0), 1e-8) << "the start is over the cube corner";
}

// From 40,000 km to 2 m and back by the wheel alone, the same number of notches each tenfold,
// and never past either end.
TEST(PlanetViewTest, AltitudeStepsFollowTheAltitude) {
    PlanetView view;
    view.altitude = maxAltitude;
    int down = 0;
    while (view.altitude > minAltitude && down < 1000) {
        changeAltitude(view, 1);
        ++down;
    }
    EXPECT_EQ(view.altitude, minAltitude);
    EXPECT_LT(down, 100) << "2 m should be a few dozen notches from orbit";
    changeAltitude(view, 5);
    EXPECT_EQ(view.altitude, minAltitude);

    view.altitude = 1000;
    changeAltitude(view, 1);
    const double ratioLow = 1000 / view.altitude;
    view.altitude = 1e7;
    changeAltitude(view, 1);
    EXPECT_DOUBLE_EQ(1e7 / view.altitude, ratioLow);

    changeAltitude(view, -1000);
    EXPECT_EQ(view.altitude, maxAltitude);
}

TEST(PlanetViewTest, DragTurnsAndTiltsWithinLimits) {
    PlanetView view;
    view.heading = 350;
    view.pitch = -80;
    turnView(view, 40, -100, 0.5);
    EXPECT_DOUBLE_EQ(view.heading, 10);
    EXPECT_DOUBLE_EQ(view.pitch, -90);
    turnView(view, -20, 400, 0.5);
    EXPECT_DOUBLE_EQ(view.heading, 0);
    EXPECT_DOUBLE_EQ(view.pitch, 90);
}

// Moving covers a quarter of the altitude a step along the ground, and steps there and back
// return to the start, also over the pole (where heading and longitude turn round).
TEST(PlanetViewTest, MovesAlongTheHeading) {
    struct Row {
        const char* name;
        double latitude, longitude, heading, altitude, steps;
        double wantLatitude, wantLongitude, wantHeading;
    };
    const double quarterTurn = 90 * 4 * planetRadius * 3.14159265358979323846 / 180;
    // clang-format off
    const Row rows[] = {
        {"north on the meridian", 0, 0,   0, 4000, 1, 4000 / 4 / planetRadius * 180 / 3.14159265358979323846, 0, 0},
        {"east on the equator",   0, 10, 90, quarterTurn, 1, 0, 100, 90},
        {"over the pole",        80, 0,   0, quarterTurn / 9, 2, 80, 180, 180},
    };
    // clang-format on
    for (const Row& row : rows) {
        PlanetView view;
        view.latitude = row.latitude;
        view.longitude = row.longitude;
        view.heading = row.heading;
        view.altitude = row.altitude;
        moveAlongHeading(view, row.steps);
        EXPECT_NEAR(view.latitude, row.wantLatitude, 1e-9) << row.name;
        EXPECT_NEAR(view.longitude, row.wantLongitude, 1e-9) << row.name;
        EXPECT_NEAR(view.heading, row.wantHeading, 1e-9) << row.name;
        moveAlongHeading(view, -row.steps);
        EXPECT_NEAR(view.latitude, row.latitude, 1e-9) << row.name << " and back";
        EXPECT_NEAR(view.longitude, row.longitude, 1e-9) << row.name << " and back";
    }
}

TEST(PlanetViewTest, InformationLine) {
    struct Row {
        PlanetInfo info;
        const char* text;
    };
    // clang-format off
    const Row rows[] = {
        {{2, 312, 158352, 22, 0.414},       "altitude 2.00 m  patches 312  triangles 158352  level 22  LOD 0.41 ms"},
        {{9999.994, 1, 2, 0, 0},            "altitude 9999.99 m  patches 1  triangles 2  level 0  LOD 0.00 ms"},
        {{4e7, 96, 49152, 3, 12.5},         "altitude 40000.0 km  patches 96  triangles 49152  level 3  LOD 12.50 ms"},
    };
    // clang-format on
    for (const Row& row : rows) {
        char text[planetInfoTextSize];
        formatPlanetInfo(row.info, text);
        EXPECT_STREQ(text, row.text);
    }
}

}  // namespace
