// Records what the model reports and shows, for the model's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ErrorService.h"
#include "platform/MessageBox.h"
#include "platform/Variant.h"
#include "platform/xml.h"
#include "tests/support/Recording.h"

namespace qn::testing {


struct ShownBox {
  std::string prompt;
  int32_t buttons;
  std::string title;
};

class RecordingMessageBoxes : public MessageBoxService {
 public:
  int32_t ShowMessageBox(const std::string& prompt, int32_t buttons,
                         const std::string& title) override {
    boxes.push_back({prompt, buttons, title});
    return mb::FirstButton(buttons);
  }
  std::vector<ShownBox> boxes;
};

// Installs both recorders for the duration of each test.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errors_ = std::make_shared<RecordingErrorService>();
    boxes_ = std::make_shared<RecordingMessageBoxes>();
    previous_errors_ = InstallErrorService(errors_);
    previous_boxes_ = InstallMessageBoxService(boxes_);
  }
  void TearDown() override {
    InstallErrorService(std::move(previous_errors_));
    InstallMessageBoxService(std::move(previous_boxes_));
  }

  const std::vector<LogEntry>& logs() const { return errors_->logs; }
  const std::vector<ShownBox>& boxes() const { return boxes_->boxes; }

  // The document of a message that must parse.
  static xml::DocumentPtr Parse(std::string_view text) {
    auto doc = xml::Document::Parse(text);
    EXPECT_TRUE(doc) << "fixture does not parse: " << text;
    return doc ? doc : xml::Document::Create();
  }
  // The root element of a message, as a Variant for ReadState.
  static Variant RootOf(std::string_view text) {
    return xml::ToVariant(Parse(text)->DocumentElement());
  }

 private:
  std::shared_ptr<RecordingErrorService> errors_;
  std::shared_ptr<RecordingMessageBoxes> boxes_;
  std::shared_ptr<ErrorService> previous_errors_;
  std::shared_ptr<MessageBoxService> previous_boxes_;
};

// One expected report, compared field by field (style 48, value 0 and flag
// false are checked on every entry).
struct Report {
  std::string source;
  std::string description;
  std::string procedure;
  int32_t number = 0;
  std::string help_file = {};
};

inline void ExpectReports(const std::vector<LogEntry>& actual, const std::vector<Report>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("report " + std::to_string(i + 1));
    EXPECT_EQ(actual[i].source, expected[i].source);
    EXPECT_EQ(actual[i].description, expected[i].description);
    EXPECT_EQ(actual[i].help_file, expected[i].help_file);
    EXPECT_EQ(actual[i].help_context, 0);
    EXPECT_EQ(actual[i].number, expected[i].number);
    EXPECT_EQ(actual[i].procedure, expected[i].procedure);
    EXPECT_EQ(actual[i].style, 48);
    EXPECT_EQ(actual[i].value, 0);
    EXPECT_FALSE(actual[i].flag);
  }
}

// The standard description of error 91, which a missing required attribute raises.
inline constexpr const char* kObjectNotSet = "Object variable or With block variable not set";

}  // namespace qn::testing
