#include <gtest/gtest.h>

#include "platform/Error.h"
#include "platform/ErrorService.h"
#include "platform/MessageBox.h"
#include "tests/support/Recording.h"

namespace qn {
namespace {

using Recorder = testing::RecordingErrorService;

struct Boxes : MessageBoxService {
  std::vector<std::tuple<std::string, int32_t, std::string>> shown;
  int32_t ShowMessageBox(const std::string& p, int32_t b, const std::string& t) override {
    shown.emplace_back(p, b, t);
    return mb::kCancel;
  }
};

TEST(Errors, TrapReportsTheNineValuesAndReturns) {
  auto rec = std::make_shared<Recorder>();
  ScopedErrorService scope(rec);
  int after = 0;
  bool ran = Trap("frmDocManager", "UpdateElementList", [&] {
    throw errors::TypeMismatch();
    after = 1;
  });
  EXPECT_FALSE(ran);
  EXPECT_EQ(after, 0);
  ASSERT_EQ(rec->logs.size(), 1u);
  const LogEntry& e = rec->logs[0];
  EXPECT_EQ(e.source, "projDocManager.frmDocManager");
  EXPECT_EQ(e.description, "Type mismatch");
  EXPECT_EQ(e.help_file, "");
  EXPECT_EQ(e.help_context, 0);
  EXPECT_EQ(e.number, 13);
  EXPECT_EQ(e.procedure, "UpdateElementList");
  EXPECT_EQ(e.style, 48);
  EXPECT_EQ(e.value, 0);
  EXPECT_FALSE(e.flag);
  EXPECT_TRUE(Trap("m", "p", [] {}));
  EXPECT_FALSE(IgnoreFailures([] { throw std::runtime_error("x"); }));
  EXPECT_EQ(rec->logs.size(), 1u);
}

TEST(Errors, ShowMessageWritesItsDefaultsBack) {
  auto boxes = std::make_shared<Boxes>();
  auto previous = InstallMessageBoxService(boxes);
  int32_t buttons = 0;
  std::string title;
  EXPECT_EQ(ShowMessage("m", "p", "hello", buttons, title), mb::kCancel);
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(title, "Document Manager");
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(std::get<0>(boxes->shown[0]), "hello");
  InstallMessageBoxService(previous);
  EXPECT_EQ(mb::FirstButton(mb::kYesNo | mb::kExclamation), mb::kYes);
  EXPECT_TRUE(mb::IsButtonOf(mb::kYesNo, mb::kNo));
  EXPECT_FALSE(mb::IsButtonOf(mb::kYesNo, mb::kOk));
}

}  // namespace
}  // namespace qn
