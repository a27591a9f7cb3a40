/*
 * Tests TextBatcher, which gathers texts posted from any thread and hands them, joined, to a
 * callback on the user-interface thread; Taker records each hand-over. A worker's posts wait until
 * that thread runs its event loop. A post made on that thread delivers what is pending together
 * with itself at once. Flush delivers early, and destroying the batcher drops what is still on its
 * way.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/ui_thread.h"

using namespace platform;

namespace {

std::u16string Line(int i) {
  std::string n = std::to_string(i);
  // The digits are ASCII, so widening each byte gives the right UTF-16 text.
  return std::u16string(n.begin(), n.end()) + u"\r\n";
}

struct Taker {
  std::vector<std::u16string> taken;
  TextBatcher batcher{[this](const char16_t* text) { taken.emplace_back(text); }};
};

TEST(UiTextBatcher, AWorkersTextsArriveWithoutItWaitingInOrderAndJoined) {
  Taker t;
  std::u16string all;
  for (int i = 0; i < 2000; ++i) all += Line(i);
  // The user-interface thread serves nothing until the worker is done: a Post that waited
  // for it would never return.
  std::thread([&] {
    for (int i = 0; i < 2000; ++i) t.batcher.Post(Line(i));
  }).join();
  // The worker has finished, yet nothing has been handed over without an event loop.
  EXPECT_TRUE(t.taken.empty());
  // Runs the event loop up to 100 times 10 ms until the hand-over arrives.
  for (int i = 0; i < 100 && t.taken.empty(); ++i) QTest::qWait(10);
  EXPECT_EQ(t.taken, std::vector<std::u16string>{all}) << "all that had arrived, in one batch";
}

TEST(UiTextBatcher, OnTheUiThreadAPostIsTakenAtOnceAfterWhatIsOnItsWay) {
  Taker t;
  std::thread([&] {
    t.batcher.Post(u"a");
    t.batcher.Post(u"b");
  }).join();
  // "c" joins the pending "ab", so one call receives "abc".
  t.batcher.Post(u"c");
  EXPECT_EQ(t.taken, std::vector<std::u16string>{u"abc"});
  t.batcher.Post(u"");
  EXPECT_EQ(t.taken, (std::vector<std::u16string>{u"abc", u""})) << "an empty text is taken too";
  t.batcher.Flush();
  // Two intervals give any leftover timer time to fire.
  QTest::qWait(2 * TextBatcher::kInterval.count());
  EXPECT_EQ(t.taken.size(), 2u) << "nothing more arrived";
}

TEST(UiTextBatcher, FlushTakesWhatHasArrivedBeforeItsTime) {
  Taker t;
  std::thread([&] { t.batcher.Post(u"x\r\n"); }).join();
  t.batcher.Flush();
  EXPECT_EQ(t.taken, std::vector<std::u16string>{u"x\r\n"});
  QTest::qWait(2 * TextBatcher::kInterval.count());
  EXPECT_EQ(t.taken.size(), 1u) << "the hand-over still queued finds nothing to take";
}

TEST(UiTextBatcher, TextsStillOnTheirWayAreDroppedWithTheBatcher) {
  std::vector<std::u16string> taken;
  auto batcher =
      std::make_unique<TextBatcher>([&](const char16_t* text) { taken.emplace_back(text); });
  std::thread([&] {
    for (int i = 0; i < 100; ++i) batcher->Post(Line(i));
  }).join();
  // The batcher is destroyed while its hand-over is still queued; the loop then finds nothing to
  // deliver.
  batcher.reset();  // its hand-over is still queued on the user-interface thread
  QTest::qWait(2 * TextBatcher::kInterval.count());
  EXPECT_TRUE(taken.empty());
}

}  // namespace
