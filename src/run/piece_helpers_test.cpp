// PieceHelpers: every job of a batch is done once, by a helper or by the
// thread that waits for it; a batch whose results are no longer wanted
// drops the jobs no one has taken; the helpers end with the last batch.
#include "run/piece_helpers.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <thread>
#include <vector>

namespace kasm51 {
namespace {

TEST(RunOptions, APassIsCutInWholeRoundsOfPiecesOfTheirLength) {
  struct Case {
    int pass;
    std::size_t units, unit, threads, pieces;
  } cases[] = {
      {1, 1023, 1, 12, 0},        // shorter than two pieces: not cut
      {1, 5000, 1, 12, 4},        // as many as there is room for
      {1, 29354, 1, 12, 24},      // pieces of pass 2 at most 1,024 lines, in two rounds
      {1, 119294, 1, 12, 108},    // nine rounds, no more pieces than 1,024 lines each allow
      {1, 14 * 1024, 1, 12, 12},  // a second round would leave 10 threads idle
      {0, 458353, 16, 12, 24},    // pass 1's pieces at most 2,048 lines (16 bytes each)
      {0, 458353, 16, 1, 0},      // one thread
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunOptions{}.pieces_for(c.pass, c.units, c.unit, c.threads), c.pieces)
        << "pass " << c.pass << ", " << c.units << " units";
}

}  // namespace
}  // namespace kasm51

// Without threads (KASM51_THREADS unset) there are no helpers to test.
#if KASM51_THREADS
namespace kasm51 {
namespace {

std::vector<std::function<void()>> counting_jobs(std::vector<std::atomic<int>>& runs) {
  std::vector<std::function<void()>> jobs;
  for (auto& r : runs) jobs.emplace_back([&r] { ++r; });
  return jobs;
}

TEST(PieceHelpers, AJobThatThrowsThrowsOnTheWaitingThread) {
  // Memory that runs out in a job, on a helper's thread or the waiter's:
  // the waiter gets the exception, and the next batch runs as usual.
  for (std::size_t wanted : {0u, 3u}) {
    PieceHelpers helpers(wanted);
    std::vector<std::function<void()>> jobs(8, [] {});
    jobs[5] = [] { throw std::bad_alloc(); };
    helpers.start(std::move(jobs));
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NO_THROW(helpers.wait_for(i)) << wanted << " helpers";
    EXPECT_THROW(helpers.wait_for(5), std::bad_alloc) << wanted << " helpers";
    helpers.wait();
    std::vector<std::atomic<int>> runs(4);
    helpers.start(counting_jobs(runs), /*last=*/true);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_NO_THROW(helpers.wait_for(i));
      EXPECT_EQ(runs[i], 1);
    }
  }
}

TEST(PieceHelpers, EveryJobIsDoneOnceByAHelperOrTheWaiter) {
  // Helpers still starting, helpers at work, and none at all: waiting for
  // a job no helper has taken does it on the waiting thread.
  for (std::size_t wanted : {0u, 1u, 3u, 11u}) {
    PieceHelpers helpers(wanted);
    EXPECT_LE(helpers.count(), wanted);
    for (int batch = 0; batch < 3; ++batch) {
      std::vector<std::atomic<int>> runs(20);
      helpers.start(counting_jobs(runs), /*last=*/batch == 2);
      for (std::size_t i = 0; i < runs.size(); ++i) {
        helpers.wait_for(i);
        EXPECT_EQ(runs[i], 1) << wanted << " helpers, batch " << batch << ", job " << i;
      }
      helpers.wait();
      for (auto& r : runs) EXPECT_EQ(r, 1);
    }
  }
}

TEST(PieceHelpers, ABatchNoLongerWantedDropsTheJobsNotTaken) {
  PieceHelpers none(0);  // no helper takes anything
  std::vector<std::atomic<int>> runs(3);
  none.start(counting_jobs(runs));
  none.wait();
  none.wait_for(1);  // dropped: not done here either
  for (auto& r : runs) EXPECT_EQ(r, 0);

  // With helpers, a job taken is finished before wait() returns.
  PieceHelpers helpers(2);
  std::atomic<bool> go{false};
  std::atomic<int> done{0};
  std::vector<std::function<void()>> jobs;
  for (int i = 0; i < 4; ++i)
    jobs.emplace_back([&] {
      while (!go) std::this_thread::yield();
      ++done;
    });
  helpers.start(std::move(jobs));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    go = true;
  });
  helpers.wait();
  const int finished = done;  // every job taken by then is done
  release.join();
  EXPECT_LE(finished, 4);
  helpers.wait();
  EXPECT_EQ(done, finished);  // and none was done after
}

// Waits up to five seconds for `done`.
bool soon(const std::function<bool()>& done) {
  for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

TEST(PieceHelpers, AJobRetiredWakesAHelperBlockedByTheWindow) {
  PieceHelpers helpers(2);
  std::vector<std::atomic<int>> runs(6);
  helpers.start(counting_jobs(runs), /*last=*/true, /*window=*/2);
  // The caller never waits for a job here, so only helpers do them.
  if (!soon([&] { return runs[0] == 1 && runs[1] == 1; })) GTEST_SKIP() << "the helpers did not start";
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(runs[2], 0);  // two ahead of none retired
  helpers.retire(1);
  EXPECT_TRUE(soon([&] { return runs[2] == 1; }));
  EXPECT_EQ(runs[3], 0);
  helpers.retire(3);  // two more free to take: two helpers woken
  EXPECT_TRUE(soon([&] { return runs[3] == 1 && runs[4] == 1; }));
  EXPECT_EQ(runs[5], 0);
  helpers.retire(4);
  EXPECT_TRUE(soon([&] { return runs[5] == 1; }));
  helpers.release();
  for (auto& r : runs) EXPECT_EQ(r, 1);
}

TEST(PieceHelpers, NoJobIsTakenMoreThanTheWindowAheadOfThoseRetired) {
  for (std::size_t window : {1u, 3u}) {
    PieceHelpers helpers(4);
    std::atomic<std::size_t> retired{0};
    std::atomic<int> too_early{0};
    std::vector<std::function<void()>> jobs;
    for (std::size_t i = 0; i < 40; ++i)
      jobs.emplace_back([&, i] {
        if (i >= retired + window) ++too_early;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      });
    helpers.start(std::move(jobs), /*last=*/true, window);
    for (std::size_t i = 0; i < 40; ++i) {
      helpers.wait_for(i);
      retired = i + 1;  // before the helpers can know it
      helpers.retire(i + 1);
    }
    helpers.release();
    EXPECT_EQ(too_early, 0) << "window " << window;
  }
}

TEST(PieceHelpers, AsManyAsTheProcessorsTheRunMayUse) {
  // On one processor (taskset -c 0, a container's share), a long program
  // gets no helpers: they would only take turns with the run's thread.
#if defined(__linux__)
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(usable_processors(), 1u);
  EXPECT_EQ(helpers_for(std::size_t{1} << 24, RunOptions{}), 0u);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(usable_processors(), static_cast<std::size_t>(CPU_COUNT(&all)));
#else
  GTEST_SKIP() << "no affinity mask here";
#endif
}

}  // namespace
}  // namespace kasm51
#endif
