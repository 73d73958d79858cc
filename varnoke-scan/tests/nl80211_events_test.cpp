// The event receive path on a real netlink socket: the test sends the
// kernel's scan events itself, over a netlink protocol any program may use.
#include "nl80211_events.hpp"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace varnoke {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct Sent {
  uint8_t cmd;
  uint32_t ifindex;
};

// A netlink socket that sends generic-netlink event messages to one port, or
// to every member of multicast `group` (1 to 32) when it is not 0.
class EventSender {
 public:
  explicit EventSender(uint32_t port, uint32_t group = 0) : port_(port), group_(group) {
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_USERSOCK);
    sockaddr_nl self{};
    self.nl_family = AF_NETLINK;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0)
      ADD_FAILURE() << "netlink socket: " << std::strerror(errno);
  }
  ~EventSender() {
    if (fd_ >= 0) ::close(fd_);
  }

  void send(const std::vector<Sent>& events) {
    for (const Sent& e : events) {
      // Header, generic header, then the interface index attribute.
      std::vector<uint8_t> msg(NLMSG_HDRLEN + GENL_HDRLEN + NLA_HDRLEN + 4, 0);
      auto* hdr = reinterpret_cast<nlmsghdr*>(msg.data());
      hdr->nlmsg_len = static_cast<uint32_t>(msg.size());
      hdr->nlmsg_type = 0x20;
      hdr->nlmsg_seq = ++seq_;
      hdr->nlmsg_pid = port_of_fd();
      auto* gh = reinterpret_cast<genlmsghdr*>(msg.data() + NLMSG_HDRLEN);
      gh->cmd = e.cmd;
      gh->version = 1;
      auto* attr = reinterpret_cast<nlattr*>(msg.data() + NLMSG_HDRLEN + GENL_HDRLEN);
      attr->nla_len = NLA_HDRLEN + 4;
      attr->nla_type = NL80211_ATTR_IFINDEX;
      std::memcpy(msg.data() + NLMSG_HDRLEN + GENL_HDRLEN + NLA_HDRLEN, &e.ifindex, 4);
      sockaddr_nl to{};
      to.nl_family = AF_NETLINK;
      to.nl_pid = port_;
      to.nl_groups = group_ ? 1u << (group_ - 1) : 0;
      const ssize_t sent =
          ::sendto(fd_, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      // A multicast message is delivered to the group, then refused by port
      // 0, which no socket of this protocol holds.
      if (group_ && sent < 0 && errno == ECONNREFUSED) continue;
      ASSERT_EQ(sent, static_cast<ssize_t>(msg.size())) << std::strerror(errno);
    }
  }

 private:
  uint32_t port_of_fd() const {
    sockaddr_nl self{};
    socklen_t len = sizeof self;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&self), &len);
    return self.nl_pid;
  }

  int fd_ = -1;
  uint32_t port_;
  uint32_t group_;
  uint32_t seq_ = 0;
};

constexpr uint8_t kStart = NL80211_CMD_TRIGGER_SCAN, kResults = NL80211_CMD_NEW_SCAN_RESULTS,
                  kAborted = NL80211_CMD_SCAN_ABORTED;
constexpr uint32_t kOurs = 3, kOther = 5;

TEST(Nl80211ScanEvents, OneDrainTakesEveryQueuedMessage) {
  ScanEvents events;
  ASSERT_TRUE(events.open(NETLINK_USERSOCK, 0).ok());
  EventSender sender(events.local_port());
  std::vector<Sent> burst;
  for (int i = 0; i < 40; ++i) burst.push_back({i % 2 ? kResults : kAborted, i % 3 ? kOurs : kOther});
  sender.send(burst);
  sender.send({{NL80211_CMD_NEW_INTERFACE, kOurs}});  // not a scan event: skipped
  EXPECT_EQ(events.drain(), 0);
  ASSERT_EQ(events.pending().size(), 40u);
  EXPECT_EQ(events.pending().back().cmd, kResults);
  events.forget(kOurs);
  EXPECT_EQ(events.pending().size(), 14u);  // kOther's only
  EXPECT_EQ(events.drain(), 0);             // nothing left, no block
}

// The scan sequence: forget what came before, trigger (the kernel announces
// the start before it answers), then wait for the end.
TEST(Nl80211ScanEvents, OnlyAnEndAfterOurStartIsOurs) {
  struct Case {
    const char* what;
    std::vector<Sent> before_forget;   // queued before the sequence drops old events
    std::vector<Sent> before_trigger;  // between the drop and the trigger's answer
    std::vector<Sent> while_waiting;
    ScanEnd end;
  };
  const Case cases[] = {
      {"several stale ends, then ours",
       {{kResults, kOurs}, {kResults, kOurs}, {kAborted, kOurs}},
       {{kStart, kOurs}, {kResults, kOurs}},
       {},
       ScanEnd::Finished},
      {"another program's whole scan just before ours",
       {},
       {{kStart, kOurs}, {kResults, kOurs}, {kStart, kOurs}},
       {{kAborted, kOurs}},
       ScanEnd::Aborted},
      {"a stale end, ours not over yet", {}, {{kResults, kOurs}, {kStart, kOurs}}, {}, ScanEnd::TimedOut},
      {"another adapter's end", {}, {{kStart, kOurs}, {kResults, kOther}}, {}, ScanEnd::TimedOut},
      {"no start announced: nothing before the answer counts",
       {},
       {{kResults, kOurs}},
       {{kResults, kOurs}},
       ScanEnd::Finished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanEvents events;
    ASSERT_TRUE(events.open(NETLINK_USERSOCK, 0).ok());
    EventSender sender(events.local_port());
    sender.send(c.before_forget);
    events.drain();
    events.forget(kOurs);
    sender.send(c.before_trigger);
    events.started(kOurs);
    sender.send(c.while_waiting);
    auto end = events.wait_end(kOurs, steady_clock::now() + milliseconds(200));
    ASSERT_TRUE(end.ok());
    EXPECT_EQ(*end, c.end);
  }
}

// A queue overflows only where the kernel delivers: multicast does. It is
// sent in a network namespace of its own, on a thread of its own, so that no
// other program's sockets hear it.
TEST(Nl80211ScanEvents, AfterALostMessageOnlyAnEndAfterTheTriggerIsOurs) {
  // Not a scan event: the receiver keeps none of them. libnl's 32 KiB
  // receive buffer holds well under a hundred.
  const std::vector<Sent> flood(4096, Sent{NL80211_CMD_NEW_INTERFACE, kOther});
  constexpr uint32_t kGroup = 3;
  struct Case {
    const char* what;
    bool overflow_before_forget;
    std::vector<Sent> before_trigger;  // queued after the drop; the flood follows, unless it came first
    std::vector<Sent> lost;            // sent while the queue is full
    std::vector<Sent> while_waiting;
    ScanEnd end;
  };
  const Case cases[] = {
      {"our start lost, another program's scan queued before it",
       false,
       {{kStart, kOurs}, {kResults, kOurs}},
       {{kStart, kOurs}},
       {},
       ScanEnd::TimedOut},
      {"our start lost, our end arrives",
       false,
       {{kStart, kOurs}, {kAborted, kOurs}},
       {{kStart, kOurs}},
       {{kResults, kOurs}},
       ScanEnd::Finished},
      {"a loss before the old events were dropped is forgotten with them",
       true,
       {{kStart, kOurs}, {kResults, kOurs}},
       {},
       {},
       ScanEnd::Finished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int unshared = 0;
    std::optional<Result<ScanEnd, WlanCallError>> end;
    std::thread own([&] {
      if (::unshare(CLONE_NEWNET) != 0) {
        unshared = errno;
        return;
      }
      ScanEvents events;
      ASSERT_TRUE(events.open(NETLINK_USERSOCK, kGroup).ok());
      EventSender sender(0, kGroup);
      if (c.overflow_before_forget) sender.send(flood);
      events.drain();
      events.forget(kOurs);
      sender.send(c.before_trigger);
      if (!c.overflow_before_forget) sender.send(flood);
      sender.send(c.lost);
      events.started(kOurs);
      sender.send(c.while_waiting);
      end = events.wait_end(kOurs, steady_clock::now() + milliseconds(200));
    });
    own.join();
    if (unshared != 0) GTEST_SKIP() << "no network namespace of our own: " << std::strerror(unshared);
    ASSERT_TRUE(end && end->ok());
    EXPECT_EQ(**end, c.end);
  }
}

TEST(Nl80211ScanEvents, AWaitEndsWhenTheEndArrives) {
  ScanEvents events;
  ASSERT_TRUE(events.open(NETLINK_USERSOCK, 0).ok());
  EventSender sender(events.local_port());
  sender.send({{kStart, kOurs}});
  events.started(kOurs);
  const auto begin = steady_clock::now();
  std::thread late([&] {
    std::this_thread::sleep_for(milliseconds(50));
    sender.send({{kResults, kOther}, {kResults, kOurs}});
  });
  auto end = events.wait_end(kOurs, begin + std::chrono::seconds(30));
  late.join();
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(*end, ScanEnd::Finished);
  EXPECT_LT(steady_clock::now() - begin, std::chrono::seconds(10));
  ASSERT_EQ(events.pending().size(), 1u);
  EXPECT_EQ(events.pending().front().ifindex, kOther);
}

}  // namespace
}  // namespace varnoke
