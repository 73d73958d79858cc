// The Wi-Fi platform layer on Linux: the kernel's nl80211 interface through
// libnl-genl. No daemon or D-Bus is involved, so it works under any network
// manager; starting a scan needs CAP_NET_ADMIN, reading results does not.
#include <varnoke/scan/wlan.hpp>

#include "nl80211_events.hpp"
#include "nl80211_parse.hpp"

#include <linux/nl80211.h>
#include <netlink/errno.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/netlink.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits.h>
#include <new>

namespace varnoke {
namespace {

// The span points into msg, so it is valid only while libnl keeps that message, that is, inside
// the callback. A message too short for its generic netlink header gives an empty span, and a
// negative attribute length is raised to 0 before the cast would turn it into a huge size.
std::span<const uint8_t> genl_attributes(nl_msg* msg) {
  nlmsghdr* hdr = nlmsg_hdr(msg);
  if (!genlmsg_valid_hdr(hdr, 0)) return {};
  return {
      reinterpret_cast<const uint8_t*>(genlmsg_attrdata(static_cast<genlmsghdr*>(nlmsg_data(hdr)), 0)),
      static_cast<std::size_t>(std::max(0, genlmsg_attrlen(static_cast<genlmsghdr*>(nlmsg_data(hdr)), 0)))};
}

// The one request in flight on the command socket and how it ended.
struct Transaction {
  // May be empty: trigger_scan() passes nullptr, and on_valid then ignores any data message.
  std::function<void(nl_msg*)> on_reply;
  bool done = false;
  int error_number = 0;  // the kernel's errno, or one of ours
};

// Runs for each data message of a reply. When on_reply throws, the transaction ends with ENOMEM or
// EIO, so request() reports a failure instead of passing off a partial list as complete.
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
// A dump ends with a closing message, which arrives here; a command without NLM_F_DUMP ends in
// on_ack or on_error instead.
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
  // The kernel sends errno values negated, so -EBUSY becomes EBUSY here. run_wlan_scan() compares
  // against the positive values.
  t->error_number = e->error < 0 ? -e->error : e->error;
  return NL_STOP;
}

class Nl80211Platform final : public WlanPlatform {
 public:
  ~Nl80211Platform() override {
    // open() may have failed halfway, so either pointer can still be null.
    if (cmd_) nl_socket_free(cmd_);
    if (cmd_cb_) nl_cb_put(cmd_cb_);
  }

  // Has to succeed before any other method is used: it sets up both sockets, the family number and
  // the callbacks. After a failure the destructor releases whatever was already allocated.
  Result<Unit, ScanError> open() {
    cmd_ = nl_socket_alloc();
    cmd_cb_ = nl_cb_alloc(NL_CB_DEFAULT);
    if (!cmd_ || !cmd_cb_) return fail("nl_socket_alloc", ENOMEM);
    if (int rc = genl_connect(cmd_); rc < 0) return fail("genl_connect", errno_of_libnl(rc));
    family_ = genl_ctrl_resolve(cmd_, NL80211_GENL_NAME);
    // No nl80211 family: the kernel has no Wi-Fi support loaded, so no adapter.
    if (family_ == -NLE_OBJ_NOTFOUND) return err(ScanError::no_adapter());
    if (family_ < 0) return fail("genl_ctrl_resolve", errno_of_libnl(family_));
    // The scan group is joined on the separate socket inside events_, so multicast events do not
    // mix with the replies request() reads from cmd_.
    const int group = genl_ctrl_resolve_grp(cmd_, NL80211_GENL_NAME, NL80211_MULTICAST_GROUP_SCAN);
    if (group < 0) return fail("genl_ctrl_resolve_grp", errno_of_libnl(group));
    if (auto opened = events_.open(NETLINK_GENERIC, group); !opened)
      return err(ScanError::failed(format_wlan_call_error(opened.error())));

    // The callbacks keep the address of transaction_. request() therefore assigns a new value into
    // that member, and this object must stay where it is while cmd_cb_ is in use.
    nl_cb_set(cmd_cb_, NL_CB_VALID, NL_CB_CUSTOM, on_valid, &transaction_);
    nl_cb_set(cmd_cb_, NL_CB_FINISH, NL_CB_CUSTOM, on_finish, &transaction_);
    nl_cb_set(cmd_cb_, NL_CB_ACK, NL_CB_CUSTOM, on_ack, &transaction_);
    nl_cb_err(cmd_cb_, NL_CB_CUSTOM, on_error, &transaction_);
    return Unit{};
  }

  Result<std::vector<WlanAdapter>, WlanCallError> list_adapters() override {
    std::vector<WlanAdapter> adapters;
    // Index 0 leaves the interface attribute out of the request, so the kernel lists all
    // interfaces; the parser then drops those that are not stations.
    const int rc = request(NL80211_CMD_GET_INTERFACE, NLM_F_DUMP, 0, [&](nl_msg* msg) {
      if (auto a = parse_interface_attributes(genl_attributes(msg))) adapters.push_back(std::move(*a));
    });
    if (rc != 0) return err(WlanCallError{"NL80211_CMD_GET_INTERFACE", rc});
    return adapters;
  }

  void drop_pending_events(const WlanAdapter& adapter) override {
    // A receive failure shows again in the wait.
    events_.drain();
    // This comes after the drain because events still queued on the socket would otherwise arrive
    // later and pass for new ones.
    events_.forget(adapter.ifindex);
  }

  int trigger_scan(const WlanAdapter& adapter) override {
    const int rc = request(NL80211_CMD_TRIGGER_SCAN, 0, adapter.ifindex, nullptr, /*wildcard_ssid=*/true);
    // Only an accepted trigger has a start announcement to look for. Skipping this call would let
    // the end of an older scan count as the end of ours.
    if (rc == 0) events_.started(adapter.ifindex);
    return rc;
  }

  Result<ScanEnd, WlanCallError> wait_scan_end(const WlanAdapter& adapter,
                                               std::chrono::steady_clock::time_point deadline) override {
    return events_.wait_end(adapter.ifindex, deadline);
  }

  // Returns the kernel's cached list, which can hold entries older than the last scan; the caller
  // filters by age. An entry that cannot be parsed is left out without failing the read.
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

  // The same clock against which ScanEvents::wait_end() measures its deadline.
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }

  std::string program_path() override {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    // readlink() cuts a long path without reporting it and adds no terminating NUL. A completely
    // filled buffer may thus be a truncated path, and the bare name is used instead.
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
    // Each step runs only if the ones before it succeeded, so a message that ran out of room is
    // freed unsent below.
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
    // Replaces the whole struct, which also clears done and error_number left by the previous
    // request.
    transaction_ = Transaction{std::move(on_reply)};
    // libnl fills in port and sequence number and asks for an acknowledgement by default, so a
    // plain command also ends the loop below.
    const int sent = nl_send_auto(cmd_, msg);
    nlmsg_free(msg);
    if (sent < 0) return errno_of_libnl(sent);
    // One receive may bring only part of a dump, hence the loop. done is tested before rc so that
    // an errno stored by a callback is returned as it is, not translated back from libnl's coarser
    // codes.
    while (!transaction_.done) {
      const int rc = nl_recvmsgs(cmd_, cmd_cb_);
      if (transaction_.done) break;
      if (rc < 0) {
        transaction_.on_reply = nullptr;
        return errno_of_libnl(rc);
      }
    }
    // The callback captures the caller's locals by reference, so it must not outlive this call.
    transaction_.on_reply = nullptr;
    return transaction_.error_number;
  }

  nl_sock* cmd_ = nullptr;
  nl_cb* cmd_cb_ = nullptr;
  // Assigned by the kernel at run time, so it is looked up by name in open() and put into each
  // request.
  int family_ = 0;
  Transaction transaction_;
  ScanEvents events_;
};

}  // namespace

Result<std::unique_ptr<Scanner>, ScanError> open_wlan_scanner() {
  auto platform = std::make_unique<Nl80211Platform>();
  // On failure the half-opened platform is destroyed here, which frees its sockets.
  if (auto opened = platform->open(); !opened) return err(std::move(opened).error());
  return std::unique_ptr<Scanner>(std::make_unique<WlanScanner>(std::move(platform)));
}

}  // namespace varnoke
