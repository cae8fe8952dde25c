/*
 * Tests small lookups and converters: status names, sheet size codes and names, words that mean
 * true, and the font charset set on controls. Status and sheet size are plain functions and need
 * no fixture. The boolean tests use ModelTest, because a value without text is reported to the
 * log. The charset tests change the default locale, so their fixture saves it and restores it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "model/CharSetUtils.h"
#include "model/DocumentUtilities.h"
#include "model/StringUtilities.h"
#include "recording.h"

namespace qn {
namespace {

using namespace DocumentUtilities;
using testing::ModelTest;

TEST(StatusName, NamesTwoToFourAndCurrentForEverythingElse) {
  EXPECT_EQ(StatusName(2), "Submitted");
  EXPECT_EQ(StatusName(3), "Checked");
  EXPECT_EQ(StatusName(4), "Issued");
  // 1 and 5 lie right beside the named range, and the two int32_t limits stand for values far
  // outside it.
  for (int32_t code : {1, 0, -1, 5, 7, INT_MIN, INT_MAX}) EXPECT_EQ(StatusName(code), "Current") << code;
}

TEST(SheetSize, TableAnchorsAndRoundTripOfEveryCode) {
  // The anchors pin both ends of the table and places where the name family changes, such as 25 to
  // 26. A table shifted by one could still pass the round trip below, but not these.
  struct {
    int32_t code;
    const char* name;
  } anchors[] = {{-2, "CustomSheetSize"}, {-1, "SameAsPrintSetup"}, {0, "EngFolioTall"},
                 {1, "EngFolioWide"},     {12, "AnsiATall"},        {25, "AnsiArchEWide"},
                 {26, "IsoA5Tall"},       {28, "IsoA4Tall"},        {29, "IsoA4Wide"},
                 {31, "IsoA3Wide"},       {44, "IsoDLTall"},        {47, "IsoQuatroWide"}};
  for (auto& a : anchors) EXPECT_EQ(SheetSizeName(a.code), a.name) << a.code;
  std::vector<std::string_view> seen;
  // Takes all 50 codes to a name and back. seen makes sure that no two codes share a name.
  for (int32_t code = -2; code <= 47; ++code) {
    auto name = SheetSizeName(code);
    EXPECT_EQ(SheetSizeFromName(name), code) << name;
    for (auto other : seen) EXPECT_NE(other, name);
    seen.push_back(name);
  }
}

TEST(SheetSize, UnknownCodesAndNamesFallBackToIsoA3Wide) {
  for (int32_t code : {48, -3, INT_MIN, INT_MAX}) EXPECT_EQ(SheetSizeName(code), "IsoA3Wide") << code;
  // Case is ignored, but a leading space or extra bytes after a full name make it unknown. The
  // fallback 31 is also the code of IsoA3Wide, so a caller can't tell the two apart.
  struct {
    const char* name;
    int32_t code;
  } cases[] = {{"isoa4wide", 29},       {"ISOA4WIDE", 29},         {"SAMEASPRINTSETUP", -1},
               {"customsheetsize", -2}, {"A4", 31},                {"", 31},
               {" IsoA4Wide", 31},      {"IsoA4Wide\xC3\xA9", 31}, {"\xFF\xFE", 31}};
  for (auto& c : cases) EXPECT_EQ(SheetSizeFromName(c.name), c.code) << c.name;
}

class StringToBooleanTest : public ModelTest {};

TEST_F(StringToBooleanTest, StandardConversionThenWordsThenFalse) {
  // Nonzero numbers are true, also as text such as " 2 ". Words are tried next, where yes counts
  // but on, y and "yes please" do not. Null and an empty variant are false without a report.
  struct {
    Variant value;
    bool expected;
  } cases[] = {
      {Variant("true"), true},   {Variant("TRUE"), true},     {Variant("tRuE"), true},
      {Variant(-1), true},       {Variant(2), true},          {Variant(1), true},
      {Variant(0.5), true},      {Variant(" 2 "), true},      {Variant("yes"), true},
      {Variant(" YeS  "), true}, {Variant("1"), true},        {Variant(true), true},
      {Variant("false"), false}, {Variant(0), false},         {Variant("0"), false},
      {Variant("no"), false},    {Variant("on"), false},      {Variant(""), false},
      {Variant::Null(), false},  {Variant(), false},          {Variant("y"), false},
      {Variant("yes please"), false},
  };
  for (auto& c : cases) {
    // A copy, because StringToBoolean may overwrite its argument and the message still needs the
    // original.
    Variant value = c.value;
    EXPECT_EQ(StringUtilities::StringToBoolean(value), c.expected) << c.value.ToText();
  }
  EXPECT_TRUE(logs().empty());
}

TEST_F(StringToBooleanTest, WordsReplaceTheCallersValueByTrimmedLowerCase) {
  // The value is changed in place, so a caller that needs the original spelling has to keep a
  // copy.
  Variant value(" YeS ");
  EXPECT_TRUE(StringUtilities::StringToBoolean(value));
  EXPECT_EQ(value.ToText(), "yes");
  // 2 converts directly, so the step that turns the value into a word doesn't run and it stays an
  // Integer.
  Variant number(2);  // the standard conversion leaves the value alone
  StringUtilities::StringToBoolean(number);
  EXPECT_EQ(number.GetType(), Variant::Type::Integer);
  Variant null = Variant::Null();
  StringUtilities::StringToBoolean(null);
  EXPECT_TRUE(null.IsNull());
}

TEST_F(StringToBooleanTest, AValueWithoutTextIsLoggedAndFalse) {
  // An object has no text to compare with the words. The failure is logged and turned into false
  // instead of reaching the caller.
  Variant object(std::make_shared<Object>());
  EXPECT_FALSE(StringUtilities::StringToBoolean(object));
  testing::ExpectReports(logs(), {{"projDocManager", "Type mismatch", "StringToBoolean", 13}});
}

// Stand-ins for window controls: any range of pointers to things with GetFont().
struct FakeFont {
  int Charset = 0;
};
// A control can fail in two ways: with broken set, GetFont throws, and without a font it returns
// null.
struct FakeControl {
  std::unique_ptr<FakeFont> font;
  bool broken = false;
  FakeFont* GetFont() {
    if (broken) throw std::runtime_error("no font today");
    return font.get();
  }
};

class SetControlsCharsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Controls 0 and 3 have a font, 1 throws, 2 has none, and a null pointer follows at the end.
    // Control 3 shows whether the loop goes on after the bad ones.
    for (int i = 0; i < 4; ++i) controls_.push_back(std::make_shared<FakeControl>());
    controls_[0]->font = std::make_unique<FakeFont>();
    controls_[1]->broken = true;
    controls_[3]->font = std::make_unique<FakeFont>();
    controls_.push_back(nullptr);
  }
  void TearDown() override { sys::SetSystemDefaultLCID(saved_); }
  std::vector<std::shared_ptr<FakeControl>> controls_;
  // Taken while the fixture is built, before a test sets another locale, so TearDown restores the
  // right one.
  int32_t saved_ = sys::GetSystemDefaultLCID();
};

TEST_F(SetControlsCharsetTest, ChangesNothingOutsideJapanese) {
  for (int32_t lcid : {1033, 1031, 2052}) {
    sys::SetSystemDefaultLCID(lcid);
    CharSetUtils::SetControlsCharset(controls_);
    EXPECT_EQ(controls_[0]->font->Charset, 0);
    EXPECT_EQ(controls_[3]->font->Charset, 0);
  }
}

TEST_F(SetControlsCharsetTest, JapaneseSetsShiftJisSkippingFontlessAndFailingControls) {
  sys::SetSystemDefaultLCID(1041);
  CharSetUtils::SetControlsCharset(controls_);
  EXPECT_EQ(controls_[0]->font->Charset, 128);
  EXPECT_EQ(controls_[3]->font->Charset, 128);  // after a failing and a fontless control

  FakeControl plain;
  plain.font = std::make_unique<FakeFont>();
  // Raw pointers must work as well as the shared ones above.
  std::vector<FakeControl*> raw = {&plain};
  CharSetUtils::SetControlsCharset(raw);
  EXPECT_EQ(plain.font->Charset, 128);
}

}  // namespace
}  // namespace qn
