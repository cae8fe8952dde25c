/*
 * Checks error trapping, message boxes and size-bounded diagnostics by swapping in services that
 * record calls, or by capturing stderr. The installed services and the tracing setting outlive a
 * single call, so a test that changes them puts them back. The last tests pass text longer than a
 * bound and check where it is cut and what the closing note says.
 */
#include <gtest/gtest.h>

#include "platform/Error.h"
#include "platform/ErrorService.h"
#include "platform/MessageBox.h"
#include "tests/support/Recording.h"

namespace qn {
namespace {

using Recorder = testing::RecordingErrorService;

// Keeps each request instead of opening a window. The fixed answer kCancel lets a test see that
// the service's reply reaches the caller.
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
    // The throw skips the assignment below, so after staying 0 shows the body was left here, and a
    // false result shows that Trap swallowed the error.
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
  // A body that ends normally gives true and adds no entry. IgnoreFailures swallows a plain std
  // exception without logging it, so the count stays at one.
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
  // Without this, later tests would still talk to this recorder.
  InstallMessageBoxService(previous);
  // The icon bits combined with the button set must not disturb the lookup.
  EXPECT_EQ(mb::FirstButton(mb::kYesNo | mb::kExclamation), mb::kYes);
  EXPECT_TRUE(mb::IsButtonOf(mb::kYesNo, mb::kNo));
  EXPECT_FALSE(mb::IsButtonOf(mb::kYesNo, mb::kOk));
}

TEST(Errors, TheDefaultServiceTracesOnlyWhenAskedAndBoundsEveryLine) {
  StderrErrorService service;
  SetDefaultTracing(0);
  ::testing::internal::CaptureStderr();
  service.Trace("quiet");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(service.Tracing());

  SetDefaultTracing(1);
  const std::string huge(100000, 'x');
  ::testing::internal::CaptureStderr();
  service.Trace("short");
  service.Trace(huge);
  LogEntry entry;
  entry.description = huge;
  service.Log(entry);
  std::string out = ::testing::internal::GetCapturedStderr();
  // Reset before the ASSERT below, which can leave the test early.
  SetDefaultTracing(-1);
  std::vector<std::string> lines;
  // Only text ended by a newline counts, so three lines mean that both traces and the log entry
  // were each ended by one.
  for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(out.substr(start, end - start));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "docmanager: trace: short");
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_LE(lines[i].size(), StderrErrorService::kMaxLineBytes);
    EXPECT_NE(lines[i].find("bytes more)"), std::string::npos) << lines[i].substr(0, 80);
  }
}

TEST(Errors, ABoundedLineIsCutBetweenCharactersAndSaysHowMuchWasLeft) {
  EXPECT_EQ(BoundedLine("short", 100), "short");
  // 60 three-byte characters: a cut at 61 would fall inside the 21st.
  std::string text;
  for (int i = 0; i < 60; ++i) text += "\xE2\x82\xAC";
  const std::string cut = BoundedLine(text, 101);
  // The note starts where the kept text ends, so this position is also the number of bytes kept.
  // Of 180 bytes, keeping 60 must give a note of 120 more.
  const size_t kept = cut.find(" ... (");
  ASSERT_NE(kept, std::string::npos);
  EXPECT_EQ(kept % 3, 0u);
  EXPECT_EQ(cut.substr(kept), " ... (" + std::to_string(text.size() - kept) + " bytes more)");
}

// Built piece by piece, the text is what BoundedLine makes of the whole,
// wherever the pieces fall against the bound.
TEST(Errors, ABoundedTextIsTheBoundedLineOfItsPieces) {
  std::string whole;
  // Three bytes plus one or two digits each time, 190 bytes in all, so cuts and piece edges fall
  // at varying places inside characters.
  for (int i = 0; i < 40; ++i) whole += "\xE2\x82\xAC" + std::to_string(i);
  for (size_t piece : {size_t{1}, size_t{7}, size_t{60}, whole.size()}) {
    // The bounds 50 and 100 force a cut, 190 fits exactly and 191 leaves one byte spare.
    for (size_t max : {size_t{50}, size_t{100}, whole.size(), whole.size() + 1}) {
      SCOPED_TRACE(std::to_string(piece) + " " + std::to_string(max));
      BoundedText text(max);
      for (size_t at = 0; at < whole.size(); at += piece) text.Append(std::string_view(whole).substr(at, piece));
      // Counts the bytes offered, not those kept; the note's remainder depends on it.
      EXPECT_EQ(text.Total(), whole.size());
      EXPECT_EQ(text.Text(), BoundedLine(whole, max));
    }
  }
}

}  // namespace
}  // namespace qn
