#include <gtest/gtest.h>

#include <new>
#include <tuple>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/platform/channel.hpp>
#include <varnoke/app/platform/platform.hpp>
#include <varnoke/app/platform/repaint.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/platform/thread.hpp>

namespace varnoke {
namespace {

using namespace std::chrono_literals;

TEST(Channel, TryRecvTellsEmptyFromDisconnected) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_EQ(rx.try_recv().status, RecvStatus::Empty);
  EXPECT_TRUE(tx.send(1));
  Sender<int> copy = tx;
  EXPECT_TRUE(copy.send(2));
  { Sender<int> gone = std::move(tx); }
  EXPECT_EQ(rx.try_recv().status, RecvStatus::Value);
  EXPECT_EQ(rx.try_recv().status, RecvStatus::Value);  // queued values come before the end
  EXPECT_EQ(rx.try_recv().status, RecvStatus::Empty);  // one sender is left
  { Sender<int> last = std::move(copy); }
  EXPECT_EQ(rx.try_recv().status, RecvStatus::Disconnected);
}

TEST(Channel, SendingToADroppedReceiverFails) {
  auto ends = make_channel<std::string>();
  { Receiver<std::string> gone = std::move(ends.receiver); }
  EXPECT_FALSE(ends.sender.send("late"));
}

TEST(Channel, BlockingReceiveEndsWhenTheLastSenderGoes) {
  auto [tx, rx] = make_channel<int>();
  auto worker = std::async(std::launch::async, [rx = std::move(rx)]() mutable {
    int sum = 0;
    while (auto v = rx.recv()) sum += *v;
    return sum;
  });
  for (int i = 1; i <= 100; ++i) tx.send(i);
  { Sender<int> gone = std::move(tx); }
  ASSERT_EQ(worker.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(worker.get(), 5050);
}

TEST(JobSlot, AnswerEmptiesWaitingKeepsLostEmptiesAndIsReported) {
  std::optional<int> answer;

  std::optional<Receiver<int>> idle;
  EXPECT_EQ(poll_slot(idle, answer), SlotPoll::Idle);

  auto running = make_channel<int>();
  std::optional<Receiver<int>> slot(std::move(running.receiver));
  EXPECT_EQ(poll_slot(slot, answer), SlotPoll::Waiting);
  EXPECT_TRUE(slot.has_value());
  running.sender.send(7);
  EXPECT_EQ(poll_slot(slot, answer), SlotPoll::Answer);
  EXPECT_EQ(answer, 7);
  EXPECT_FALSE(slot.has_value());

  // A job whose thread ended without answering: the slot frees.
  auto died = make_channel<int>();
  std::optional<Receiver<int>> dead(std::move(died.receiver));
  { Sender<int> gone = std::move(died.sender); }
  EXPECT_EQ(poll_slot(dead, answer), SlotPoll::Lost);
  EXPECT_FALSE(dead.has_value());
  EXPECT_FALSE(answer.has_value());

  AppState state;
  report_lost_job(state, {"Reporte PDF", "PDF report"});
  ASSERT_TRUE(state.status.has_value());
  EXPECT_TRUE(state.status->is_error);
  EXPECT_EQ(state.status->text, "Reporte PDF: la tarea en segundo plano terminó sin responder.");
}

TEST(NamedThread, RunsTheBodyAndSurvivesItsException) {
  std::promise<void> ran;
  auto done = ran.get_future();
  ASSERT_TRUE(spawn_named_thread("test-thread-with-a-long-name", [&] {
    ran.set_value();
    throw std::runtime_error("escaped");
  }));
  EXPECT_EQ(done.wait_for(10s), std::future_status::ready);

  const std::string answer =
      run_guarded<std::string>([]() -> std::string { throw std::runtime_error("boom"); },
                               [](std::string why) { return "error: " + why; }, Lang::Es);
  EXPECT_EQ(answer, "error: boom");
  EXPECT_EQ(run_guarded<int>([] { return 3; }, [](std::string) { return -1; }, Lang::Es), 3);
  // The causes the program words itself come in the language given.
  auto why = [](std::string text) { return text; };
  for (const auto& [lang, memory, unknown] :
       {std::tuple{Lang::Es, "no hay memoria suficiente", "error desconocido"},
        std::tuple{Lang::En, "not enough memory", "unknown error"}}) {
    EXPECT_EQ(run_guarded<std::string>([]() -> std::string { throw std::bad_alloc(); }, why, lang), memory);
    EXPECT_EQ(run_guarded<std::string>([]() -> std::string { throw 7; }, why, lang), unknown);
  }
}

TEST(RepaintHandle, CallsTheWakeUntilShutdownFromAnyThread) {
  std::atomic<int> wakes{0};
  auto handle = std::make_shared<WakeRepaintHandle>([&] { ++wakes; });
  std::thread t([handle] { handle->request_repaint(); });
  t.join();
  EXPECT_EQ(wakes.load(), 1);
  handle->shutdown();
  handle->request_repaint();
  EXPECT_EQ(wakes.load(), 1);
}

TEST(FileDialog, ZenityGetsOneArgumentPerValueNeverAShellLine) {
  const std::vector<FileFilter> filters = {{"Planos", {"png", "jpg", "jpeg", "pdf"}}};
  const auto open = zenity_open_arguments("Importar plano", filters);
  EXPECT_EQ(open, (std::vector<std::string>{
                      "zenity", "--file-selection", "--title=Importar plano",
                      "--file-filter=Planos | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG *.pdf *.PDF"}));
  // A project name is outside text: it stays one argument, unread by a shell.
  const auto save = zenity_save_arguments("Guardar proyecto", "a; rm -rf ~ $(x).vnk", {{"P", {"vnk"}}});
  ASSERT_EQ(save.size(), 7u);
  EXPECT_EQ(save[4], "--save");
  EXPECT_EQ(save[6], "--filename=a; rm -rf ~ $(x).vnk");
}

TEST(FileDialog, ZenityAnswer) {
  struct Case {
    std::optional<ProcessOutput> output;  // none: zenity could not start
    DialogAnswer answer;
  };
  const Case cases[] = {
      {ProcessOutput{0, "/home/u/plan.png\n"}, {std::filesystem::path("/home/u/plan.png"), std::nullopt}},
      {ProcessOutput{0, "/home/u/with space.png"},
       {std::filesystem::path("/home/u/with space.png"), std::nullopt}},
      {ProcessOutput{1, ""}, {}},    // cancelled: silent
      {ProcessOutput{0, "\n"}, {}},  // nothing chosen
      // A dialog that cannot be shown says why.
      {std::nullopt, {std::nullopt, "zenity was not found; install the zenity package"}},
      {ProcessOutput{255, ""}, {std::nullopt, "zenity ended with exit code 255"}},
      {ProcessOutput{-1, "/x\n"}, {std::nullopt, "zenity did not end normally"}},  // killed
  };
  for (const Case& c : cases) {
    const DialogAnswer got = zenity_answer(c.output);
    EXPECT_EQ(got.path, c.answer.path);
    EXPECT_EQ(got.failure, c.answer.failure);
  }
}

TEST(UrlOpener, OnlyWebAddressesAreOpened) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"https://varnoke.example/es/", true},
      {"http://varnoke.example", true},
      {"https://", false},
      {"file:///etc/passwd", false},
      {"--help", false},
      {"javascript:alert(1)", false},
      {"https://a.example/x y", false},
      {"https://a.example/\n--x", false},
  };
  FakeUrlOpener opener;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(opener.open_url(c.url), c.opened);
  }
  EXPECT_EQ(opener.opened.size(), 2u);
}

}  // namespace
}  // namespace varnoke
