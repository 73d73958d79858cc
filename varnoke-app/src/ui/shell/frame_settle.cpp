/*
 * Reduces a frame's draw data to one 64-bit number and, separately, searches ImGui's window list
 * for a window still being measured. Both only read what ImGui left after the frame and keep
 * nothing between calls, so comparing fingerprints is up to the caller.
 */
#include "shell/frame_settle.hpp"

#include <cstring>

#include <imgui_internal.h>

namespace varnoke::ui {

namespace {

struct Hasher {
  uint64_t h = 0xcbf29ce484222325ull;
  void word(uint64_t w) {
    h ^= w;
    h *= 0x100000001b3ull;
    // Multiplying carries changes only towards the high bits; this brings them back down.
    h ^= h >> 29;
  }
  void bytes(const void* data, std::size_t size) {
    // An empty block still adds a word, and its possibly null pointer never reaches memcpy.
    if (size == 0) {
      word(0);
      return;
    }
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      word(w);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p + i, size - i);
    // The tail has at most 7 bytes; 20 bytes make two full words, then 4 bytes mixed with the
    // size.
    word(tail ^ (uint64_t{size} << 56));
  }
  void f(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    word(bits);
  }
};

}  // namespace

uint64_t draw_data_fingerprint(const ImDrawData& data) {
  Hasher hash;
  hash.word(data.Valid ? 1 : 0);
  hash.word(static_cast<uint64_t>(data.CmdListsCount));
  hash.f(data.DisplaySize.x);
  hash.f(data.DisplaySize.y);
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    hash.bytes(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    hash.bytes(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      hash.f(cmd.ClipRect.x);
      hash.f(cmd.ClipRect.y);
      hash.f(cmd.ClipRect.z);
      hash.f(cmd.ClipRect.w);
      hash.word(reinterpret_cast<uintptr_t>(cmd.TextureId));
      // Count and offset take separate halves of the word.
      hash.word((uint64_t{cmd.ElemCount} << 32) ^ cmd.IdxOffset);
      hash.word(cmd.VtxOffset);
      hash.word(cmd.UserCallback != nullptr ? 1 : 0);
    }
  }
  return hash.h;
}

bool window_waits_to_show() {
  const ImGuiContext& g = *GImGui;
  for (const ImGuiWindow* w : g.Windows)
    if (w->Active && w->Hidden && (w->Appearing || w->HiddenFramesCannotSkipItems > 0)) return true;
  return false;
}

}  // namespace varnoke::ui
