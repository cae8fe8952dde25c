// Where no display can be opened, the component says so and returns; it
// never ends the host's process. Run with a display that does not exist.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "component/QNDocManager.h"
#include "platform/ErrorService.h"
#include "platform/qt/QtPlatform.h"
#include "tests/support/Recording.h"

namespace qn {
namespace {

TEST(NoDisplay, CreatePlatformSaysWhy) {
  std::string why;
  EXPECT_EQ(qt::CreatePlatform(&why), nullptr);
  EXPECT_NE(why.find("DISPLAY=:97"), std::string::npos) << why;
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST(NoDisplay, DisplayReportsTheFailureAndReturns) {
  auto recorder = std::make_shared<testing::RecordingErrorService>();
  ScopedErrorService scope(recorder);
  QNDocManager manager;  // the default platform: opens nothing yet
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
  std::string name = "WG";
  manager.Name(name);
  Variant message(std::string("<Workgroup><Document Name=\"A\" Status=\"1\" ServerReference=\"D1\"/></Workgroup>"));
  manager.LoadWorkgroup(message);
  manager.Display();
  ASSERT_EQ(recorder->logs.size(), 1u);
  EXPECT_EQ(recorder->logs[0].number, errors::kCannotCreateObject);
  EXPECT_NE(recorder->logs[0].description.find("no display can be opened"), std::string::npos)
      << recorder->logs[0].description;
  // The window is not left half shown: a second try fails the same way.
  manager.Display();
  EXPECT_EQ(recorder->logs.size(), 2u);
  EXPECT_EQ(recorder->logs[1].number, errors::kCannotCreateObject);
}

}  // namespace
}  // namespace qn
