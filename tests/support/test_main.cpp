// The main of every test executable that needs no user interface.
#include <gtest/gtest.h>

#include "platform/base/locale.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  platform::UseUtf8Locale();
  return RUN_ALL_TESTS();
}
