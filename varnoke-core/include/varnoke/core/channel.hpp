#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

// Wi-Fi bands, channel widths and the fixed channel rules.
namespace varnoke {

enum class Band : uint8_t { G2_4 = 0, G5 = 1, G6 = 2 };
inline constexpr Band kAllBands[] = {Band::G2_4, Band::G5, Band::G6};
// Band filter byte that stands for every band.
inline constexpr uint8_t kEveryBand = 255;

enum class ChannelWidth : uint8_t { Mhz20 = 0, Mhz40 = 1, Mhz80 = 2, Mhz160 = 3, Mhz320 = 4 };

struct Channel {
  Band band = Band::G2_4;
  uint16_t number = 1;
  ChannelWidth width = ChannelWidth::Mhz20;
  bool operator==(const Channel&) const = default;
};

struct ChannelError {
  enum class Kind : uint8_t { InvalidNumber, InvalidWidth };
  Kind kind = Kind::InvalidNumber;
  Band band = Band::G2_4;
  uint16_t number = 0;                       // InvalidNumber
  ChannelWidth width = ChannelWidth::Mhz20;  // InvalidWidth
  bool operator==(const ChannelError&) const = default;
};

// Channel numbers of the band in ascending order.
std::span<const uint16_t> channels_for_band(Band band);
// Widths the band allows, in ascending order.
std::span<const ChannelWidth> allowed_widths(Band band);

// Checks the number before the width.
std::variant<Channel, ChannelError> validate_channel(Band band, uint16_t number, ChannelWidth width);
// Nearest valid number (ties: the lower), with the width when the band allows
// it, else 20 MHz.
Channel closest_valid_channel(Band band, uint16_t wanted, ChannelWidth width);

struct SpanMhz {
  float lo = 0;
  float hi = 0;
  bool operator==(const SpanMhz&) const = default;
};
// Spectrum the channel occupies (the whole bonded block), for any combination
// of band, number and width.
SpanMhz channel_span_mhz(const Channel& channel);
// (lo + hi) / 2 of the span.
float channel_centre_mhz(const Channel& channel);

// "2.4 GHz", "5 GHz", "6 GHz" (same in both languages).
const char* band_label(Band band);
// Stored forms "2.4GHz", "5GHz", "6GHz".
const char* band_key(Band band);
// 20, 40, 80, 160, 320.
uint32_t width_mhz(ChannelWidth width);
// Stored forms "20" … "320".
const char* width_key(ChannelWidth width);

// Debug texts: "G2_4", "Mhz40", "InvalidNumber(G5, 38)".
const char* band_debug_name(Band band);
const char* width_debug_name(ChannelWidth width);
std::string channel_error_debug(const ChannelError& e);

constexpr std::size_t band_index(Band b) { return static_cast<std::size_t>(b); }

}  // namespace varnoke
