// The Wi-Fi platform layer on Linux: the kernel's nl80211 interface through
// libnl-genl. No daemon or D-Bus is involved, so it works under any network
// manager; starting a scan needs CAP_NET_ADMIN, reading results does not.
#include <varnoke/scan/wlan.hpp>

#include "nl80211_parse.hpp"

#include <linux/nl80211.h>
#include <netlink/errno.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/netlink.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <limits.h>
#include <new>

namespace varnoke {
namespace {

// libnl reports socket-level failures in its own codes; the messages name the
// system's errno instead.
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

std::span<const uint8_t> genl_attributes(nl_msg* msg) {
  nlmsghdr* hdr = nlmsg_hdr(msg);
  if (!genlmsg_valid_hdr(hdr, 0)) return {};
  return {
      reinterpret_cast<const uint8_t*>(genlmsg_attrdata(static_cast<genlmsghdr*>(nlmsg_data(hdr)), 0)),
      static_cast<std::size_t>(std::max(0, genlmsg_attrlen(static_cast<genlmsghdr*>(nlmsg_data(hdr)), 0)))};
}

// The one request in flight on the command socket and how it ended.
struct Transaction {
  std::function<void(nl_msg*)> on_reply;
  bool done = false;
  int error_number = 0;  // the kernel's errno, or one of ours
};

int on_valid(nl_msg* msg, void* arg) {
  auto* t = static_cast<Transaction*>(arg);
  // Nothing may unwind through libnl.
  try {
    if (t->on_reply) t->on_reply(msg);
  } catch (const std::bad_alloc&) {
    t->done = true;
    t->error_number = ENOMEM;
    return NL_STOP;
  } catch (...) {
    t->done = true;
    t->error_number = EIO;
    return NL_STOP;
  }
  return NL_OK;
}
int on_finish(nl_msg*, void* arg) {
  static_cast<Transaction*>(arg)->done = true;
  return NL_SKIP;
}
int on_ack(nl_msg*, void* arg) {
  static_cast<Transaction*>(arg)->done = true;
  return NL_STOP;
}
int on_error(sockaddr_nl*, nlmsgerr* e, void* arg) {
  auto* t = static_cast<Transaction*>(arg);
  t->done = true;
  t->error_number = e->error < 0 ? -e->error : e->error;
  return NL_STOP;
}

struct ScanEvent {
  uint32_t ifindex = 0;
  uint8_t cmd = 0;
};
// Events of other adapters pile up only while one adapter is waited on.
constexpr std::size_t kMaxPendingEvents = 64;

int on_event(nl_msg* msg, void* arg) {
  auto* events = static_cast<std::deque<ScanEvent>*>(arg);
  if (!genlmsg_valid_hdr(nlmsg_hdr(msg), 0)) return NL_OK;
  const genlmsghdr* gh = static_cast<const genlmsghdr*>(nlmsg_data(nlmsg_hdr(msg)));
  if (gh->cmd != NL80211_CMD_NEW_SCAN_RESULTS && gh->cmd != NL80211_CMD_SCAN_ABORTED) return NL_OK;
  const auto attrs = genl_attributes(msg);
  const auto adapter = parse_event_ifindex(attrs);
  if (!adapter) return NL_OK;
  try {
    if (events->size() == kMaxPendingEvents) events->pop_front();
    events->push_back({*adapter, gh->cmd});
  } catch (...) {
  }
  return NL_OK;
}

class Nl80211Platform final : public WlanPlatform {
 public:
  ~Nl80211Platform() override {
    if (events_) nl_socket_free(events_);
    if (cmd_) nl_socket_free(cmd_);
    if (cmd_cb_) nl_cb_put(cmd_cb_);
    if (event_cb_) nl_cb_put(event_cb_);
  }

  Result<Unit, ScanError> open() {
    cmd_ = nl_socket_alloc();
    events_ = nl_socket_alloc();
    cmd_cb_ = nl_cb_alloc(NL_CB_DEFAULT);
    event_cb_ = nl_cb_alloc(NL_CB_DEFAULT);
    if (!cmd_ || !events_ || !cmd_cb_ || !event_cb_) return fail("nl_socket_alloc", ENOMEM);
    if (int rc = genl_connect(cmd_); rc < 0) return fail("genl_connect", errno_of_libnl(rc));
    family_ = genl_ctrl_resolve(cmd_, NL80211_GENL_NAME);
    // No nl80211 family: the kernel has no Wi-Fi support loaded, so no adapter.
    if (family_ == -NLE_OBJ_NOTFOUND) return err(ScanError::no_adapter());
    if (family_ < 0) return fail("genl_ctrl_resolve", errno_of_libnl(family_));
    const int group = genl_ctrl_resolve_grp(cmd_, NL80211_GENL_NAME, NL80211_MULTICAST_GROUP_SCAN);
    if (group < 0) return fail("genl_ctrl_resolve_grp", errno_of_libnl(group));

    if (int rc = genl_connect(events_); rc < 0) return fail("genl_connect", errno_of_libnl(rc));
    nl_socket_disable_seq_check(events_);
    if (int rc = nl_socket_add_membership(events_, group); rc < 0)
      return fail("nl_socket_add_membership", errno_of_libnl(rc));
    if (int rc = nl_socket_set_nonblocking(events_); rc < 0)
      return fail("nl_socket_set_nonblocking", errno_of_libnl(rc));
    nl_cb_set(event_cb_, NL_CB_VALID, NL_CB_CUSTOM, on_event, &pending_);

    nl_cb_set(cmd_cb_, NL_CB_VALID, NL_CB_CUSTOM, on_valid, &transaction_);
    nl_cb_set(cmd_cb_, NL_CB_FINISH, NL_CB_CUSTOM, on_finish, &transaction_);
    nl_cb_set(cmd_cb_, NL_CB_ACK, NL_CB_CUSTOM, on_ack, &transaction_);
    nl_cb_err(cmd_cb_, NL_CB_CUSTOM, on_error, &transaction_);
    return Unit{};
  }

  Result<std::vector<WlanAdapter>, WlanCallError> list_adapters() override {
    std::vector<WlanAdapter> adapters;
    const int rc = request(NL80211_CMD_GET_INTERFACE, NLM_F_DUMP, 0, [&](nl_msg* msg) {
      if (auto a = parse_interface_attributes(genl_attributes(msg))) adapters.push_back(std::move(*a));
    });
    if (rc != 0) return err(WlanCallError{"NL80211_CMD_GET_INTERFACE", rc});
    return adapters;
  }

  void drop_pending_events(const WlanAdapter& adapter) override {
    receive_events();
    std::erase_if(pending_, [&](const ScanEvent& e) { return e.ifindex == adapter.ifindex; });
  }

  int trigger_scan(const WlanAdapter& adapter) override {
    return request(NL80211_CMD_TRIGGER_SCAN, 0, adapter.ifindex, nullptr, /*wildcard_ssid=*/true);
  }

  Result<ScanEnd, WlanCallError> wait_scan_end(const WlanAdapter& adapter,
                                               std::chrono::steady_clock::time_point deadline) override {
    for (;;) {
      if (int rc = receive_events(); rc != 0) return err(WlanCallError{"nl_recvmsgs", rc});
      auto it = std::find_if(pending_.begin(), pending_.end(),
                             [&](const ScanEvent& e) { return e.ifindex == adapter.ifindex; });
      if (it != pending_.end()) {
        const ScanEnd end = it->cmd == NL80211_CMD_SCAN_ABORTED ? ScanEnd::Aborted : ScanEnd::Finished;
        pending_.erase(it);
        return end;
      }
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return ScanEnd::TimedOut;
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      pollfd pfd{nl_socket_get_fd(events_), POLLIN, 0};
      if (poll(&pfd, 1, static_cast<int>(std::min<int64_t>(ms, INT_MAX))) < 0 && errno != EINTR)
        return err(WlanCallError{"poll", errno});
    }
  }

  Result<std::vector<WlanBssEntry>, WlanCallError> read_bss_list(const WlanAdapter& adapter) override {
    std::vector<WlanBssEntry> entries;
    const int rc = request(NL80211_CMD_GET_SCAN, NLM_F_DUMP, adapter.ifindex, [&](nl_msg* msg) {
      const auto attrs = genl_attributes(msg);
      // Only the nested BSS attribute is read; it is found by a bounded walk.
      const nlattr* bss = nla_find(reinterpret_cast<const nlattr*>(attrs.data()),
                                   static_cast<int>(attrs.size()), NL80211_ATTR_BSS);
      if (!bss) return;
      if (auto e = parse_bss_attributes(
              {static_cast<const uint8_t*>(nla_data(bss)), static_cast<std::size_t>(nla_len(bss))}))
        entries.push_back(std::move(*e));
    });
    if (rc != 0) return err(WlanCallError{"NL80211_CMD_GET_SCAN", rc});
    return entries;
  }

  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }

  std::string program_path() override {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return "varnoke";
    return std::string(buf, static_cast<std::size_t>(n));
  }

 private:
  static Err<ScanError> fail(const char* operation, int error_number) {
    return err(ScanError::failed(format_wlan_call_error({operation, error_number})));
  }

  // Sends one command and reads until the kernel's acknowledgement, error or
  // end of dump. 0, or the errno of the failure.
  int request(uint8_t cmd, int flags, uint32_t ifindex, std::function<void(nl_msg*)> on_reply,
              bool wildcard_ssid = false) {
    nl_msg* msg = nlmsg_alloc();
    if (!msg) return ENOMEM;
    bool built = genlmsg_put(msg, NL_AUTO_PORT, NL_AUTO_SEQ, family_, 0, flags, cmd, 0) != nullptr;
    if (built && ifindex != 0) built = nla_put_u32(msg, NL80211_ATTR_IFINDEX, ifindex) == 0;
    if (built && wildcard_ssid) {
      // One empty SSID asks for an active scan that any network answers.
      nlattr* ssids = nla_nest_start(msg, NL80211_ATTR_SCAN_SSIDS);
      built = ssids && nla_put(msg, 1, 0, "") == 0;
      if (built) nla_nest_end(msg, ssids);
    }
    if (!built) {
      nlmsg_free(msg);
      return ENOMEM;
    }
    transaction_ = Transaction{std::move(on_reply)};
    const int sent = nl_send_auto(cmd_, msg);
    nlmsg_free(msg);
    if (sent < 0) return errno_of_libnl(sent);
    while (!transaction_.done) {
      const int rc = nl_recvmsgs(cmd_, cmd_cb_);
      if (transaction_.done) break;
      if (rc < 0) {
        transaction_.on_reply = nullptr;
        return errno_of_libnl(rc);
      }
    }
    transaction_.on_reply = nullptr;
    return transaction_.error_number;
  }

  // Takes every event already received, without blocking. 0 or an errno.
  int receive_events() {
    for (;;) {
      const int rc = nl_recvmsgs(events_, event_cb_);
      if (rc > 0) continue;
      if (rc == 0 || rc == -NLE_AGAIN) return 0;
      // An overflowing event queue loses events but the socket stays usable;
      // a missed end then shows as the deadline.
      if (rc == -NLE_NOMEM) return 0;
      return errno_of_libnl(rc);
    }
  }

  nl_sock* cmd_ = nullptr;
  nl_sock* events_ = nullptr;
  nl_cb* cmd_cb_ = nullptr;
  nl_cb* event_cb_ = nullptr;
  int family_ = 0;
  Transaction transaction_;
  std::deque<ScanEvent> pending_;
};

}  // namespace

Result<std::unique_ptr<Scanner>, ScanError> open_wlan_scanner() {
  auto platform = std::make_unique<Nl80211Platform>();
  if (auto opened = platform->open(); !opened) return err(std::move(opened).error());
  return std::unique_ptr<Scanner>(std::make_unique<WlanScanner>(std::move(platform)));
}

}  // namespace varnoke
