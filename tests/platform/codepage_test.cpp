#include "platform/base/codepage.h"

#include <gtest/gtest.h>

TEST(CodePageTest, Smoke) {
  char16_t out[4];
  EXPECT_EQ(platform::MultiByteToWideChar(platform::CP_UTF8, 0, "ab", 2, out, 4), 2);
}
