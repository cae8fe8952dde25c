#include <gtest/gtest.h>

#include "platform/text.h"

namespace qn::text {
namespace {

TEST(Text, CaseMappingWithAndWithoutAscii) {
  EXPECT_EQ(ToUpper("Pump-01 ä ß"), "PUMP-01 Ä ß");
  EXPECT_EQ(FoldCase("ÄbC"), "äbc");
  EXPECT_EQ(ToLower("ÀB"), "àb");
  EXPECT_TRUE(EqualsIgnoreCase("Straße", "STRAßE"));
  EXPECT_FALSE(EqualsIgnoreCase("a", "ab"));
  // Invalid UTF-8 passes through untouched instead of failing.
  EXPECT_EQ(ToUpper(std::string("a\xff" "b")), std::string("A\xff" "B"));
  EXPECT_EQ(Trim("  x y  "), "x y");
  EXPECT_EQ(Trim("   "), "");
}

}  // namespace
}  // namespace qn::text
