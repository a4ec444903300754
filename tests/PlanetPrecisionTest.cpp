// The viewer's camera-relative drawing keeps every vertex where the double computation puts it:
// each drawn vertex as the GPU gets it, getFromEye's float plus the patch's float offset (the
// vertex shader's one float addition), against the same point in double (getPatchPoint) minus the
// eye. Views at 2 m over the places where the grid is most stretched or cut: a cube corner, a cube
// edge, a face centre.
#include <cubesphere/Lod.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "PlanetView.h"

using namespace cubesphere;

namespace {

TEST(PlanetPrecisionTest, VerticesAtTwoMetresKeepToAMillimetre) {
    struct Row {
        const char* name;
        double latitude, longitude, pitch;
    };
    // clang-format off
    const Row rows[] = {
        {"cube corner, down",        35.2643897, 45, -90},
        {"cube corner, horizon",     35.2643897, 45, 0},
        {"cube edge, horizon",       0, 45, 0},
        {"face centre, down",        0, 0, -90},
    };
    // clang-format on
    LodSettings settings;
    settings.shape.radius = planetRadius;
    settings.shape.quads = 16;
    for (const Row& row : rows) {
        Lod lod;
        std::string error;
        ASSERT_TRUE(lod.setup(settings, error)) << error;
        PlanetView view;
        view.latitude = row.latitude;
        view.longitude = row.longitude;
        view.pitch = row.pitch;
        view.altitude = minAltitude;
        double ground[3];
        getPlanetDirection(view.latitude, view.longitude, ground);
        const double height =
            getReliefHeight(settings.shape.relief, UnitVector{ground[0], ground[1], ground[2]}) *
            planetRadius;
        const PlanetCamera camera = getPlanetCamera(view, height);
        LodCamera lodCamera;
        for (int k = 0; k < 3; ++k) {
            lodCamera.eye[k] = camera.eye[k];
            lodCamera.forward[k] = camera.forward[k];
            lodCamera.up[k] = camera.up[k];
        }
        lod.update(lodCamera);
        ASSERT_FALSE(lod.getDrawn().empty()) << row.name;

        // Near the eye (within 1 km) the error is what shows as jitter: under a millimetre. Far
        // away it may grow with the patch, but never to a visible fraction of a pixel.
        const double focalPixels =
            lodCamera.viewportHeight / 2 / std::tan(lodCamera.verticalFov / 2);
        double nearError = 0, worstPixels = 0;
        const unsigned int n = settings.shape.quads;
        for (const DrawnPatch& drawn : lod.getDrawn()) {
            const Patch& patch = lod.getPatch(drawn.slot);
            // Every vertex of a patch that reaches within 1 km of the eye; of the others, whose
            // errors only the pixel bound limits, the corners and the middle (a tenth of the
            // time in a sanitizer build).
            double centreDistance = 0;
            for (int k = 0; k < 3; ++k)
                centreDistance +=
                    (patch.centre[k] - camera.eye[k]) * (patch.centre[k] - camera.eye[k]);
            const bool near = std::sqrt(centreDistance) - patch.boundingRadius < 1000;
            const unsigned int step = near ? 1 : n / 2;
            float fromEye[3];
            getFromEye(patch.centre, camera.eye, fromEye);
            for (unsigned int i = 0; i <= n; i += step) {
                for (unsigned int j = 0; j <= n; j += step) {
                    const std::size_t v = std::size_t(i) * (n + 1) + j;
                    const UnitVector point = getPatchPoint(settings.shape, patch.cell, i, j);
                    const double want[3] = {point.x - camera.eye[0], point.y - camera.eye[1],
                                            point.z - camera.eye[2]};
                    double squared = 0, distance = 0;
                    for (int k = 0; k < 3; ++k) {
                        const float have = fromEye[k] + patch.offsets[3 * v + k];
                        squared += (have - want[k]) * (have - want[k]);
                        distance += want[k] * want[k];
                    }
                    const double error = std::sqrt(squared);
                    distance = std::sqrt(distance);
                    if (distance < 1000)
                        nearError = std::max(nearError, error);
                    worstPixels = std::max(worstPixels, error / distance * focalPixels);
                }
            }
        }
        EXPECT_LT(nearError, 1e-3) << row.name << ": metres within 1 km of the eye";
        EXPECT_LT(worstPixels, 0.05) << row.name << ": pixels anywhere";
        std::printf("%-22s error within 1 km %.3g mm, anywhere %.3g px\n", row.name,
                    nearError * 1000, worstPixels);
    }
}

}  // namespace
