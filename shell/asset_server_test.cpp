#include "shell/asset_server.h"

#include <gtest/gtest.h>

TEST(AssetServer, Placeholder) { EXPECT_EQ(vornik::shell::requestedPath("/"), "index.html"); }
