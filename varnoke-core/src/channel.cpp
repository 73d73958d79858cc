#include <varnoke/core/channel.hpp>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include <varnoke/core/invariant.hpp>
#include <varnoke/core/numeric.hpp>

namespace varnoke {

namespace {

constexpr auto make_24() {
  std::array<uint16_t, 14> a{};
  for (uint16_t i = 0; i < 14; ++i) a[i] = static_cast<uint16_t>(i + 1);
  return a;
}
constexpr auto make_5() {
  std::array<uint16_t, 28> a{};
  std::size_t k = 0;
  for (uint16_t n = 36; n <= 64; n += 4) a[k++] = n;
  for (uint16_t n = 100; n <= 144; n += 4) a[k++] = n;
  for (uint16_t n = 149; n <= 177; n += 4) a[k++] = n;
  return a;
}
constexpr auto make_6() {
  std::array<uint16_t, 59> a{};
  std::size_t k = 0;
  for (uint16_t n = 1; n <= 233; n += 4) a[k++] = n;
  return a;
}

constexpr auto kChannels24 = make_24();
constexpr auto kChannels5 = make_5();
constexpr auto kChannels6 = make_6();

constexpr ChannelWidth kWidths24[] = {ChannelWidth::Mhz20, ChannelWidth::Mhz40};
constexpr ChannelWidth kWidths5[] = {ChannelWidth::Mhz20, ChannelWidth::Mhz40, ChannelWidth::Mhz80,
                                     ChannelWidth::Mhz160};
constexpr ChannelWidth kWidths6[] = {ChannelWidth::Mhz20, ChannelWidth::Mhz40, ChannelWidth::Mhz80,
                                     ChannelWidth::Mhz160, ChannelWidth::Mhz320};

template <typename T>
bool contains(std::span<const T> list, T v) {
  for (T x : list)
    if (x == v) return true;
  return false;
}

}  // namespace

std::span<const uint16_t> channels_for_band(Band band) {
  switch (band) {
    case Band::G2_4: return kChannels24;
    case Band::G5: return kChannels5;
    case Band::G6: return kChannels6;
  }
  return {};
}

std::span<const ChannelWidth> allowed_widths(Band band) {
  switch (band) {
    case Band::G2_4: return kWidths24;
    case Band::G5: return kWidths5;
    case Band::G6: return kWidths6;
  }
  return {};
}

std::variant<Channel, ChannelError> validate_channel(Band band, uint16_t number, ChannelWidth width) {
  if (!contains(channels_for_band(band), number)) {
    return ChannelError{ChannelError::Kind::InvalidNumber, band, number, ChannelWidth::Mhz20};
  }
  if (!contains(allowed_widths(band), width)) {
    return ChannelError{ChannelError::Kind::InvalidWidth, band, 0, width};
  }
  return Channel{band, number, width};
}

Channel closest_valid_channel(Band band, uint16_t wanted, ChannelWidth width) {
  auto list = channels_for_band(band);
  if (list.empty()) invariant_failed("every band has channels");
  uint16_t best = list[0];
  int best_diff = std::abs(int{list[0]} - int{wanted});
  for (uint16_t n : list) {
    int d = std::abs(int{n} - int{wanted});
    if (d < best_diff) {
      best = n;
      best_diff = d;
    }
  }
  auto r = validate_channel(band, best, width);
  if (auto* c = std::get_if<Channel>(&r)) return *c;
  r = validate_channel(band, best, ChannelWidth::Mhz20);
  if (auto* c = std::get_if<Channel>(&r)) return *c;
  std::string msg = "closest valid channel with 20 MHz width is always valid: " +
                    channel_error_debug(std::get<ChannelError>(r));
  invariant_failed(msg.c_str());
}

SpanMhz channel_span_mhz(const Channel& ch) {
  const uint16_t n = ch.number;
  if (ch.band == Band::G2_4) {
    float c = n == 14 ? 2484.0f : 2407.0f + 5.0f * static_cast<float>(n);
    if (ch.width == ChannelWidth::Mhz40) {
      if (n < 8) return {c - 10.0f, c + 30.0f};
      return {c - 30.0f, c + 10.0f};
    }
    return {c - 10.0f, c + 10.0f};
  }
  uint16_t k = 1;
  switch (ch.width) {
    case ChannelWidth::Mhz20: k = 1; break;
    case ChannelWidth::Mhz40: k = 2; break;
    case ChannelWidth::Mhz80: k = 4; break;
    case ChannelWidth::Mhz160: k = 8; break;
    case ChannelWidth::Mhz320: k = 16; break;
  }
  uint16_t base = 1;
  float f0 = 5950.0f;
  if (ch.band == Band::G5) {
    base = n < 149 ? 36 : 149;
    f0 = 5000.0f;
  }
  // In u16, as the stored numbers are: a number below the base wraps and lands
  // in some far block rather than failing.
  uint16_t q = static_cast<uint16_t>(wrap_sub_u16(n, base) / 4);
  uint16_t start = wrap_add_u16(base, wrap_mul_u16(wrap_mul_u16(4, k), static_cast<uint16_t>(q / k)));
  float lo = 5.0f * static_cast<float>(start) + f0 - 10.0f;
  float hi = lo + static_cast<float>(width_mhz(ch.width));
  return {lo, hi};
}

float channel_centre_mhz(const Channel& channel) {
  SpanMhz s = channel_span_mhz(channel);
  return (s.lo + s.hi) * 0.5f;
}

const char* band_label(Band band) {
  switch (band) {
    case Band::G2_4: return "2.4 GHz";
    case Band::G5: return "5 GHz";
    case Band::G6: return "6 GHz";
  }
  return "?";
}

const char* band_key(Band band) {
  switch (band) {
    case Band::G2_4: return "2.4GHz";
    case Band::G5: return "5GHz";
    case Band::G6: return "6GHz";
  }
  return "?";
}

uint32_t width_mhz(ChannelWidth width) {
  switch (width) {
    case ChannelWidth::Mhz20: return 20;
    case ChannelWidth::Mhz40: return 40;
    case ChannelWidth::Mhz80: return 80;
    case ChannelWidth::Mhz160: return 160;
    case ChannelWidth::Mhz320: return 320;
  }
  return 20;
}

const char* width_key(ChannelWidth width) {
  switch (width) {
    case ChannelWidth::Mhz20: return "20";
    case ChannelWidth::Mhz40: return "40";
    case ChannelWidth::Mhz80: return "80";
    case ChannelWidth::Mhz160: return "160";
    case ChannelWidth::Mhz320: return "320";
  }
  return "20";
}

const char* band_debug_name(Band band) {
  switch (band) {
    case Band::G2_4: return "G2_4";
    case Band::G5: return "G5";
    case Band::G6: return "G6";
  }
  return "?";
}

const char* width_debug_name(ChannelWidth width) {
  switch (width) {
    case ChannelWidth::Mhz20: return "Mhz20";
    case ChannelWidth::Mhz40: return "Mhz40";
    case ChannelWidth::Mhz80: return "Mhz80";
    case ChannelWidth::Mhz160: return "Mhz160";
    case ChannelWidth::Mhz320: return "Mhz320";
  }
  return "?";
}

std::string channel_error_debug(const ChannelError& e) {
  if (e.kind == ChannelError::Kind::InvalidNumber) {
    return std::string("InvalidNumber(") + band_debug_name(e.band) + ", " + std::to_string(e.number) + ")";
  }
  return std::string("InvalidWidth(") + band_debug_name(e.band) + ", " + width_debug_name(e.width) + ")";
}

}  // namespace varnoke
