/*
 * Pins down how Variant turns into text, integers and booleans, and which error number a refused
 * conversion raises. Failing conversions run inside ErrorNumberOf, which hands back the number to
 * compare: 94 for Null, 13 for a value of the wrong kind, 6 for a number out of range. Objects are
 * checked last, for sharing and typed access.
 */
#include <gtest/gtest.h>

#include "tests/support/Recording.h"

#include "platform/Error.h"
#include "platform/Variant.h"

namespace qn {
namespace {

using testing::ErrorNumberOf;

TEST(Variant, ToTextOfEveryKind) {
  EXPECT_EQ(Variant().ToText(), "");
  EXPECT_EQ(Variant(true).ToText(), "True");
  EXPECT_EQ(Variant(false).ToText(), "False");
  EXPECT_EQ(Variant(int32_t{-42}).ToText(), "-42");
  EXPECT_EQ(Variant(210.0).ToText(), "210");
  EXPECT_EQ(Variant(0.1).ToText(), "0.1");
  EXPECT_EQ(Variant(297.25).ToText(), "297.25");
  // Text carries fifteen significant digits, which also lets 0.1 print without its binary rounding
  // error.
  EXPECT_EQ(Variant(1.0 / 3).ToText(), "0.333333333333333");
  EXPECT_EQ(Variant(1e20).ToText(), "1E+20");
  EXPECT_EQ(ErrorNumberOf([] { Variant::Null().ToText(); }), 94);
  EXPECT_EQ(ErrorNumberOf([] { Variant::Nothing().ToText(); }), 13);
}

TEST(Variant, ToIntegerRoundsHalfToEvenAndChecksRange) {
  struct Case {
    Variant in;
    int32_t out;
  };
  // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. True converts to -1, not 1.
  for (const auto& c : std::vector<Case>{{Variant("2.5"), 2},
                                         {Variant("3.5"), 4},
                                         {Variant(" -7 "), -7},
                                         {Variant("+12"), 12},
                                         {Variant(-2.5), -2},
                                         {Variant(true), -1},
                                         {Variant(), 0},
                                         {Variant("1e3"), 1000}})
    EXPECT_EQ(c.in.ToInteger(), c.out) << c.in.ToText();
  EXPECT_EQ(ErrorNumberOf([] { Variant("NIL").ToInteger(); }), 13);
  EXPECT_EQ(ErrorNumberOf([] { Variant("").ToInteger(); }), 13);
  // C's strtod would take this and "inf" as numbers; here both are a type mismatch.
  EXPECT_EQ(ErrorNumberOf([] { Variant("0x10").ToInteger(); }), 13);
  EXPECT_EQ(ErrorNumberOf([] { Variant("inf").ToInteger(); }), 13);
  // A well-formed number, but above 2147483647, hence overflow rather than mismatch.
  EXPECT_EQ(ErrorNumberOf([] { Variant("3000000000").ToInteger(); }), 6);
  EXPECT_EQ(ErrorNumberOf([] { Variant::Null().ToInteger(); }), 94);
}

TEST(Variant, ToBoolean) {
  EXPECT_TRUE(Variant("TrUe").ToBoolean());
  EXPECT_FALSE(Variant("false").ToBoolean());
  // Text other than true or false is read as a number, and nonzero means true.
  EXPECT_TRUE(Variant("-1").ToBoolean());
  EXPECT_TRUE(Variant("2").ToBoolean());
  EXPECT_FALSE(Variant("0").ToBoolean());
  EXPECT_FALSE(Variant().ToBoolean());
  EXPECT_EQ(ErrorNumberOf([] { Variant("yes").ToBoolean(); }), 13);
  EXPECT_EQ(ErrorNumberOf([] { Variant::Null().ToBoolean(); }), 94);
}

TEST(Variant, ObjectsAreSharedAndTyped) {
  struct Thing : Object {
    int n = 7;
  };
  auto thing = std::make_shared<Thing>();
  Variant v(thing);
  Variant copy = v;
  EXPECT_EQ(copy.ObjectAs<Thing>().get(), thing.get());
  EXPECT_TRUE(Variant::Nothing().IsNothing());
  EXPECT_FALSE(v.IsNothing());
  // Asking for a typed object gives null on a mismatch, while AsObject raises an error.
  EXPECT_EQ(Variant("x").ObjectAs<Thing>(), nullptr);
  EXPECT_EQ(ErrorNumberOf([] { Variant(1).AsObject(); }), 13);
}

}  // namespace
}  // namespace qn
