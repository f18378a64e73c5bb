// The ROM list is one of the program's global objects, built explicitly
// before the entry runs; the tests build them once around the whole run.
#include <gtest/gtest.h>

#include "machine/global_objects.h"

namespace {

class GlobalObjectsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { GlobalObjects::Construct(); }
    void TearDown() override { GlobalObjects::Destroy(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new GlobalObjectsEnvironment);

}  // namespace
