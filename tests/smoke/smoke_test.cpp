/*
 * Links against the library by calling VersionString() and checks how its text begins.
 */
#include <gtest/gtest.h>
#include <string>

namespace Ostra {
const char* VersionString();
}

TEST(Smoke, LibraryLinks) { EXPECT_EQ(std::string(Ostra::VersionString()).rfind("Ostra", 0), 0u); }
