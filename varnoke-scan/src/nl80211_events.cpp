#include "nl80211_events.hpp"

#include <linux/nl80211.h>
#include <netlink/errno.h>
#include <netlink/genl/genl.h>
#include <netlink/netlink.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "nl80211_parse.hpp"

namespace varnoke {
namespace {

// Events of other adapters pile up only while one adapter is waited on.
constexpr std::size_t kMaxPendingEvents = 64;
// One drain stops after this many messages, so that a flood of events
// cannot hold the scan thread; the rest is read on the next round.
constexpr int kMaxMessagesPerDrain = 4096;

bool is_end(uint8_t cmd) {
  return cmd == NL80211_CMD_NEW_SCAN_RESULTS || cmd == NL80211_CMD_SCAN_ABORTED;
}

int any_sequence(nl_msg*, void*) {
  return NL_OK;
}

int on_event(nl_msg* msg, void* arg) {
  auto* events = static_cast<std::deque<ScanEvents::Event>*>(arg);
  nlmsghdr* hdr = nlmsg_hdr(msg);
  if (!genlmsg_valid_hdr(hdr, 0)) return NL_OK;
  auto* gh = static_cast<genlmsghdr*>(nlmsg_data(hdr));
  if (!is_end(gh->cmd) && gh->cmd != NL80211_CMD_TRIGGER_SCAN) return NL_OK;
  const std::span<const uint8_t> attrs{reinterpret_cast<const uint8_t*>(genlmsg_attrdata(gh, 0)),
                                       static_cast<std::size_t>(std::max(0, genlmsg_attrlen(gh, 0)))};
  const auto adapter = parse_event_ifindex(attrs);
  if (!adapter) return NL_OK;
  // Nothing may unwind through libnl; an event that cannot be kept is lost
  // like one the socket dropped.
  try {
    if (events->size() == kMaxPendingEvents) events->pop_front();
    events->push_back({*adapter, gh->cmd});
  } catch (...) {
  }
  return NL_OK;
}

}  // namespace

int errno_of_libnl(int code) {
  switch (code < 0 ? -code : code) {
    case NLE_INTR: return EINTR;
    case NLE_BAD_SOCK: return EBADF;
    case NLE_AGAIN: return EAGAIN;
    case NLE_NOMEM: return ENOMEM;
    case NLE_EXIST: return EEXIST;
    case NLE_INVAL: return EINVAL;
    case NLE_RANGE: return ERANGE;
    case NLE_MSGSIZE: return EMSGSIZE;
    case NLE_OPNOTSUPP: return EOPNOTSUPP;
    case NLE_AF_NOSUPPORT: return EAFNOSUPPORT;
    case NLE_OBJ_NOTFOUND: return ENOENT;
    case NLE_BUSY: return EBUSY;
    case NLE_PROTO_MISMATCH: return EPROTONOSUPPORT;
    case NLE_NOACCESS: return EACCES;
    case NLE_PERM: return EPERM;
    case NLE_NODEV: return ENODEV;
    default: return EIO;
  }
}

ScanEvents::~ScanEvents() {
  if (sock_) nl_socket_free(sock_);
  if (cb_) nl_cb_put(cb_);
}

Result<Unit, WlanCallError> ScanEvents::open(int protocol, int group) {
  sock_ = nl_socket_alloc();
  cb_ = nl_cb_alloc(NL_CB_DEFAULT);
  if (!sock_ || !cb_) return err(WlanCallError{"nl_socket_alloc", ENOMEM});
  if (int rc = nl_connect(sock_, protocol); rc < 0)
    return err(WlanCallError{"nl_connect", errno_of_libnl(rc)});
  if (group != 0) {
    if (int rc = nl_socket_add_membership(sock_, group); rc < 0)
      return err(WlanCallError{"nl_socket_add_membership", errno_of_libnl(rc)});
  }
  if (int rc = nl_socket_set_nonblocking(sock_); rc < 0)
    return err(WlanCallError{"nl_socket_set_nonblocking", errno_of_libnl(rc)});
  // Events are no answers to our requests: their sequence numbers are the
  // sender's (0 from the kernel). The check belongs to the callback set the
  // receive uses, not to the socket's own.
  nl_cb_set(cb_, NL_CB_SEQ_CHECK, NL_CB_CUSTOM, any_sequence, nullptr);
  nl_cb_set(cb_, NL_CB_VALID, NL_CB_CUSTOM, on_event, &pending_);
  return Unit{};
}

uint32_t ScanEvents::local_port() const {
  return sock_ ? nl_socket_get_local_port(sock_) : 0;
}

int ScanEvents::drain() {
  // nl_recvmsgs hands over one datagram per call; the report form says how
  // many messages it took, and 0 once the socket has nothing left.
  for (int taken = 0; taken < kMaxMessagesPerDrain;) {
    const int rc = nl_recvmsgs_report(sock_, cb_);
    if (rc > 0) {
      taken += rc;
      continue;
    }
    if (rc == 0 || rc == -NLE_AGAIN) return 0;
    // An overflowing queue loses events but the socket stays usable: what
    // is left is read on, and the loss is remembered.
    if (rc == -NLE_NOMEM) {
      lost_ = true;
      ++taken;
      continue;
    }
    return errno_of_libnl(rc);
  }
  return 0;
}

void ScanEvents::forget(uint32_t ifindex) {
  std::erase_if(pending_, [&](const Event& e) { return e.ifindex == ifindex; });
  // What a loss reported so far took was sent before now: as good as forgotten.
  lost_ = false;
}

void ScanEvents::started(uint32_t ifindex) {
  // A receive failure shows again in wait_end.
  drain();
  // Without the announcement, nothing received so far can be told from an
  // older scan's events. After a loss the announcement may be what was lost
  // and the last start received an older scan's, so none is taken; whatever
  // comes once the queue is drained was sent after the trigger.
  auto last_start =
      lost_ ? pending_.rend() : std::find_if(pending_.rbegin(), pending_.rend(), [&](const Event& e) {
        return e.ifindex == ifindex && e.cmd == NL80211_CMD_TRIGGER_SCAN;
      });
  lost_ = false;
  const auto older_end = last_start == pending_.rend() ? pending_.end() : last_start.base();
  std::deque<Event> kept;
  for (auto it = pending_.begin(); it != pending_.end(); ++it)
    if (it->ifindex != ifindex || it >= older_end) kept.push_back(*it);
  pending_ = std::move(kept);
}

Result<ScanEnd, WlanCallError> ScanEvents::wait_end(uint32_t ifindex,
                                                    std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (int rc = drain(); rc != 0) return err(WlanCallError{"nl_recvmsgs", rc});
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Event& e) { return e.ifindex == ifindex && is_end(e.cmd); });
    if (it != pending_.end()) {
      const ScanEnd end = it->cmd == NL80211_CMD_SCAN_ABORTED ? ScanEnd::Aborted : ScanEnd::Finished;
      // The interface's events up to its end are spent; later ones stay.
      const auto spent = it + 1;
      std::deque<Event> kept;
      for (auto e = pending_.begin(); e != pending_.end(); ++e)
        if (e->ifindex != ifindex || e >= spent) kept.push_back(*e);
      pending_ = std::move(kept);
      return end;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return ScanEnd::TimedOut;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd pfd{nl_socket_get_fd(sock_), POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(std::min<int64_t>(ms, INT_MAX))) < 0 && errno != EINTR)
      return err(WlanCallError{"poll", errno});
  }
}

}  // namespace varnoke
