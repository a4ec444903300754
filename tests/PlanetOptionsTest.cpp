/*
 * Runs parsePlanetOptions on command lines built in memory, with no window or process needed. One
 * test reads a full accepted line and checks the fields it fills; the other walks a table of
 * refused lines and compares the error text of each.
 */
#include "PlanetOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cubesphere;

namespace {

bool parse(std::vector<const char*> arguments, PlanetOptions& options, std::string& error) {
    // The parser takes main's argument count and array, so slot 0 must hold a program name;
    // without it the first option would sit there. The vector is a copy, so the caller's row stays
    // as it was.
    arguments.insert(arguments.begin(), "cubesphere-planet");
    return parsePlanetOptions(int(arguments.size()), arguments.data(), options, error);
}

TEST(PlanetOptionsTest, ReadsTheViewAndTheRun) {
    PlanetOptions options;
    std::string error;
    // The value -4 starts with a dash and must still be taken as the value of --lat, not as
    // another option.
    ASSERT_TRUE(parse({"--view", "lat=1&lon=2&altitude=3", "--lat", "-4", "--pitch", "0", "--size",
                       "1920x1080", "--frames", "120", "--descend"},
                      options, error))
        << error;
    EXPECT_EQ(options.view.latitude, -4) << "a later --lat wins over the --view before it";
    EXPECT_EQ(options.view.longitude, 2);
    EXPECT_EQ(options.view.altitude, 3);
    EXPECT_EQ(options.view.pitch, 0);
    EXPECT_EQ(options.width, 1920);
    EXPECT_EQ(options.height, 1080);
    EXPECT_EQ(options.frames, 120);
    EXPECT_TRUE(options.descend);
    EXPECT_FALSE(options.help);
}

TEST(PlanetOptionsTest, RefusesWithOneLine) {
    struct Row {
        std::vector<const char*> arguments;
        // The complete expected error. For example, "0x10" reads as width 0 by height 10, and 0 is
        // below the minimum of 1.
        const char* message;
    };
    // clang-format off
    const Row rows[] = {
        {{"--zoom", "3"},          "unknown option \"--zoom\" (see --help)"},
        {{"-lat", "3"},            "unknown option \"-lat\" (see --help)"},
        {{"--lat"},                "--lat needs a value"},
        {{"--lat", "north"},       "lat \"north\" is not a number"},
        {{"--altitude", "0"},      "altitude 0 is not within 2 to 40000000 metres"},
        {{"--view", "lat=1&x=2"},  "unknown view value \"x\" (lat, lon, altitude, heading, pitch)"},
        {{"--size", "1920"},       "--size \"1920\" is not WIDTHxHEIGHT, 1 to 16384"},
        {{"--size", "0x10"},       "--size \"0x10\" is not WIDTHxHEIGHT, 1 to 16384"},
        {{"--size", "10x10y"},     "--size \"10x10y\" is not WIDTHxHEIGHT, 1 to 16384"},
        {{"--frames", "-1"},       "--frames \"-1\" is not a positive count"},
        {{"--frames", "1e3"},      "--frames \"1e3\" is not a positive count"},
        {{"--descend"},            "--descend needs --frames"},
    };
    // clang-format on
    for (const Row& row : rows) {
        // Fresh for each row: the --descend row relies on no frame count being left from an
        // earlier parse.
        PlanetOptions options;
        std::string error;
        EXPECT_FALSE(parse(row.arguments, options, error)) << row.message;
        EXPECT_EQ(error, row.message);
    }
}

}  // namespace
