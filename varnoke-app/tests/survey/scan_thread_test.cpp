/*
 * Runs the scan function on a real thread with a scripted scanner and checks the message it sends,
 * the thread on which the scanner is destroyed, and the repaint request. run_on_thread joins the
 * worker before it reads anything, so the tests look only at finished results. The probes write to
 * a log and a counter that outlive them, which is how a test can ask about a scanner that is gone.
 */
#include <varnoke/app/survey/scan_thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace varnoke {
namespace {

// Records where and when it is destroyed; scans by a script.
class ProbeScanner final : public Scanner {
 public:
  // Owned by the test and held by reference in the scanner, so it has to be declared before the
  // ThreadRun, whose message may still own the scanner.
  struct Log {
    std::atomic<bool> destroyed{false};
    std::thread::id destroyed_on;
    Vec2 scanned_at{-1, -1};
  };
  ProbeScanner(Log& log, bool throws) : log_(log), throws_(throws) {}
  ~ProbeScanner() override {
    // The thread id is stored before the atomic flag, so whoever sees the flag set also sees the
    // id.
    log_.destroyed_on = std::this_thread::get_id();
    log_.destroyed = true;
  }
  const char* name() const override { return "probe"; }
  ScanResult scan(float x, float y) override {
    // Noted before the throw, so a failed scan leaves its position too.
    log_.scanned_at = {x, y};
    if (throws_) throw std::runtime_error("driver exploded");
    return std::vector<BssReading>{{"02:00:00:00:00:10", "Lab", -51, 5180, SecurityKind::Wpa2Personal}};
  }
  std::size_t unitless_networks() const override { return 2; }

 private:
  Log& log_;
  bool throws_;
};

// Counts the repaint requests.
class ProbeRepaint final : public RepaintHandle {
 public:
  void request_repaint() override { ++count; }
  std::atomic<int> count{0};
};

struct ThreadRun {
  std::optional<ScanMessage> message;
  // Stays Empty when the receiver is gone, as there is nothing to read from.
  RecvStatus status = RecvStatus::Empty;
  std::thread::id thread;
  int repaints = 0;
};

ThreadRun run_on_thread(ProbeScanner::Log& log, bool hand_back, bool throws, bool receiver_gone) {
  auto channel = make_channel<ScanMessage>();
  // Replacing the receiver drops the real one before the thread starts, so the send finds nobody
  // to take the message.
  if (receiver_gone) channel.receiver = Receiver<ScanMessage>();
  auto repaint = std::make_shared<ProbeRepaint>();
  ThreadRun run;
  ScanThreadArgs args{std::move(channel.sender),
                      std::make_unique<ProbeScanner>(log, throws),
                      {3.5f, 7.25f},
                      hand_back,
                      repaint};
  // The lambda refers to the local args, which is sound only because the join below comes before
  // this function returns.
  std::thread worker([&args] { run_scan_thread(std::move(args)); });
  // Read before the join; afterwards the thread object has no id.
  run.thread = worker.get_id();
  worker.join();
  if (!receiver_gone) {
    TryRecv<ScanMessage> got = channel.receiver.try_recv();
    run.status = got.status;
    run.message = std::move(got.value);
  }
  run.repaints = repaint->count;
  return run;
}

TEST(ScanThread, WithoutHandBackTheScannerDiesOnTheThread) {
  ProbeScanner::Log log;
  ThreadRun run = run_on_thread(log, /*hand_back=*/false, /*throws=*/false, /*receiver_gone=*/false);
  ASSERT_EQ(run.status, RecvStatus::Value);
  EXPECT_EQ(run.message->scanner, nullptr);
  EXPECT_EQ(run.message->unitless_networks, 2u);  // asked before the scanner goes
  EXPECT_TRUE(log.destroyed);
  EXPECT_EQ(log.destroyed_on, run.thread);
  EXPECT_EQ(log.scanned_at, (Vec2{3.5f, 7.25f}));
  ASSERT_TRUE(run.message->result.ok());
  EXPECT_EQ(run.message->result.value().size(), 1u);
  EXPECT_EQ(run.repaints, 1);
}

TEST(ScanThread, HandBackReturnsTheScanner) {
  ProbeScanner::Log log;
  ThreadRun run = run_on_thread(log, true, false, false);
  ASSERT_EQ(run.status, RecvStatus::Value);
  ASSERT_NE(run.message->scanner, nullptr);
  EXPECT_STREQ(run.message->scanner->name(), "probe");
  EXPECT_FALSE(log.destroyed);
  // The message owns the scanner handed back, so dropping the message destroys it, now on the
  // test's thread.
  run.message.reset();
  EXPECT_TRUE(log.destroyed);
}

// Hand-back is asked for, but the undelivered message still owns the scanner, so it goes on the
// worker. The repaint is requested even so.
TEST(ScanThread, ReleasedOnTheThreadWhenTheReceiverIsGone) {
  ProbeScanner::Log log;
  ThreadRun run = run_on_thread(log, true, false, /*receiver_gone=*/true);
  EXPECT_TRUE(log.destroyed);
  EXPECT_EQ(log.destroyed_on, run.thread);
  EXPECT_EQ(run.repaints, 1);
}

// An exception that left the thread function would end the whole program, so it has to arrive as
// an error in the message, with the scanner still handed back.
TEST(ScanThread, AnExceptionAnswersFailedAndStillHandsBack) {
  ProbeScanner::Log log;
  ThreadRun run = run_on_thread(log, true, /*throws=*/true, false);
  ASSERT_EQ(run.status, RecvStatus::Value);
  ASSERT_FALSE(run.message->result.ok());
  EXPECT_EQ(format_scan_error(run.message->result.error()), "WiFi scan failed: driver exploded");
  EXPECT_NE(run.message->scanner, nullptr);
  EXPECT_EQ(run.repaints, 1);
}

}  // namespace
}  // namespace varnoke
