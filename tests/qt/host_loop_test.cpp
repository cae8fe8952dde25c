// The event-loop services for a host: waking on a socket and on a timer,
// and a progress dialog that shows only for long work.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <thread>

#include "platform/qt/HostLoop.h"
#include "platform/qt/QtPlatform.h"

namespace qn::qt {
namespace {

class HostLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    platform = CreatePlatform(&why);
    ASSERT_TRUE(platform) << why;
    ASSERT_EQ(pipe(fds), 0);
  }
  void TearDown() override {
    close(fds[0]);
    close(fds[1]);
  }
  // Lets the event loop run until done() or ms have passed.
  static void RunFor(int ms, const std::function<bool()>& done = [] { return false; }) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  std::shared_ptr<QtPlatform> platform;
  int fds[2] = {-1, -1};
};

TEST_F(HostLoopTest, WakesWhenTheSocketHasSomethingToReadAndOnItsTimer) {
  int wakes = 0;
  char byte = 0;
  Wakeup wakeup(60000, [&] {
    ++wakes;
    ASSERT_EQ(read(fds[0], &byte, 1), 1);  // as a host consumes its notice
  });
  wakeup.SetSocket(fds[0]);
  RunFor(50);
  EXPECT_EQ(wakes, 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  RunFor(2000, [&] { return wakes > 0; });
  EXPECT_EQ(wakes, 1);
  // What comes right after waits a moment (a flood wakes it a few times a
  // second), and then wakes it.
  QElapsedTimer since;
  since.start();
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  RunFor(2000, [&] { return wakes > 1; });
  EXPECT_EQ(wakes, 2);
  EXPECT_GE(since.elapsed(), 40);

  // Without a socket only the timer wakes it.
  wakeup.SetSocket(-1);
  ASSERT_EQ(write(fds[1], "y", 1), 1);
  RunFor(100);
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(wakeup.Socket(), -1);

  int ticks = 0;
  Wakeup timer(5, [&] { ++ticks; });
  RunFor(2000, [&] { return ticks >= 3; });
  EXPECT_GE(ticks, 3);
}

TEST_F(HostLoopTest, ProgressShowsOnlyOnceTheWorkHasLastedHalfASecond) {
  auto dialog = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QProgressDialog*>(w)) return d;
    return static_cast<QProgressDialog*>(nullptr);
  };
  ProgressBox box;
  box.Begin("Reading");
  box.Advance(50);
  box.End();  // quick work: never shown
  EXPECT_TRUE(!dialog() || !dialog()->isVisible());

  box.Begin("Reading again");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  box.Advance(10);
  ASSERT_TRUE(dialog());
  EXPECT_TRUE(dialog()->isVisible());
  EXPECT_EQ(dialog()->labelText(), "Reading again");
  box.End();
  EXPECT_FALSE(dialog()->isVisible());
}

}  // namespace
}  // namespace qn::qt
