// Compares two settings records and, when they differ, names only the differing "key=value" lines.
#pragma once

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "settings/Settings.h"

inline void expectSameSettings(const Settings& actual, const Settings& expected) {
    EXPECT_TRUE(actual == expected);
    std::istringstream actualLines(formatSettings(actual)), expectedLines(formatSettings(expected));
    std::string actualLine, expectedLine;
    while (std::getline(actualLines, actualLine) && std::getline(expectedLines, expectedLine)) {
        EXPECT_EQ(actualLine, expectedLine);
    }
}
