// The life of the platform's windows: a dialog's window is a Qt child of its
// owner's, so letting the owner's form go and then showing another form must
// neither free a window twice nor lose the dialog's window while its form
// lives (run under AddressSanitizer in the sanitizer build).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

#include "platform/controls/Form.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/QtPlatform.h"

namespace qn::qt::testing {
namespace {

using controls::Form;
using controls::FormDecl;
using controls::Kind;

class WindowLifeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    platform = CreatePlatform(&why);
    ASSERT_TRUE(platform) << why;
    // Each modal run does what the test asked of that form, then ends.
    platform->SetModalHook([this](Form& form, FormWindow&) {
      auto keep = form.shared_from_this();
      if (auto it = during.find(&form); it != during.end()) {
        auto action = std::move(it->second);
        during.erase(it);
        action();
      }
      keep->Hide();
    });
  }
  std::shared_ptr<Form> Make(const std::string& name) {
    auto form = Form::Create<Form>(FormDecl{
        .name = name, .caption = name, .client_width = 3000, .client_height = 2000,
        .controls = {{.kind = Kind::CommandButton, .name = "cmdOK", .caption = "OK",
                      .place = {120, 120, 1200, 375}}}});
    form->SetPlatform(platform);
    return form;
  }
  std::shared_ptr<QtPlatform> platform;
  std::map<Form*, std::function<void()>> during;
};

TEST_F(WindowLifeTest, AnOwnerGoingBeforeItsDialogFreesEachWindowOnce) {
  // Releasing the owner alone, the dialog later, or both together.
  for (int order : {0, 1}) {
    auto owner = Make("frmOwner");
    auto dialog = Make("frmDialog");
    QPointer<FormWindow> dialog_window;
    during[owner.get()] = [&] {
      during[dialog.get()] = [&] { dialog_window = platform->WindowOf(*dialog); };
      dialog->Show(true, owner.get());
    };
    owner->Show(true);
    ASSERT_TRUE(dialog_window);
    EXPECT_EQ(dialog_window->parentWidget(), platform->WindowOf(*owner));

    auto other = Make("frmOther");
    owner.reset();
    if (order == 1) dialog.reset();
    other->Show(true);  // the owner's window goes now
    if (order == 0) {
      // The dialog's form lives on, and so does its window, on its own.
      ASSERT_TRUE(dialog_window);
      EXPECT_EQ(dialog_window->parentWidget(), nullptr);
      EXPECT_EQ(platform->WindowOf(*dialog), dialog_window.data());
      dialog->Show(true);  // shown again, without an owner
      dialog.reset();
      other->Show(true);
    }
    EXPECT_FALSE(dialog_window);
  }
  platform.reset();  // the last windows go with the platform
}

}  // namespace
}  // namespace qn::qt::testing
