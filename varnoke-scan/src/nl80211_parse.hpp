#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <varnoke/scan/bss.hpp>
#include <varnoke/scan/wlan.hpp>

// Reading nl80211 replies. Every length comes from the attributes received;
// nothing is read past the bytes given.
namespace varnoke {

// The attributes nested in one scan result's NL80211_ATTR_BSS. None when an
// attribute is malformed (wrong size, runs past the bytes) or when the BSSID,
// the frequency, the signal or the entry's age is missing. A signal given
// only without a unit gives an entry marked `unitless_signal`.
std::optional<WlanBssEntry> parse_bss_attributes(std::span<const uint8_t> attrs);

// The top-level attributes of one interface of a GET_INTERFACE dump: the
// adapter when it is a station with an interface index, else none.
std::optional<WlanAdapter> parse_interface_attributes(std::span<const uint8_t> attrs);

// The interface index of a scan event, when it names one.
std::optional<uint32_t> parse_event_ifindex(std::span<const uint8_t> attrs);

}  // namespace varnoke
