#include "core/fpath.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

TEST(FPathTest, Smoke) { EXPECT_EQ(FPath(u"a\\b").text, u"a/b"); }
