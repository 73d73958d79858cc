#pragma once

// Small plan files made in the test: an RGBA PNG through zlib and a PDF of
// empty pages of given sizes.
#include <zlib.h>

#include "pdf_fixture.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace varnoke::test {

inline void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

inline void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put_u32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_u32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A w x h RGBA PNG whose pixel (x, y) is (x, y, 7, 255) modulo 256.
inline std::vector<uint8_t> make_png(uint32_t w, uint32_t h) {
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < w; ++x)
      raw.insert(raw.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, 255});
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(size);
  compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(size);
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put_u32(header, w);
  put_u32(header, h);
  header.insert(header.end(), {8, 6, 0, 0, 0});
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

// A PDF with one empty page per entry (width and height in points).
inline std::string make_pdf(const std::vector<std::pair<int, int>>& pages) {
  std::vector<PdfPage> list;
  for (auto [w, h] : pages)
    list.push_back({"/MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) + "]", ""});
  return make_pdf(list);
}

template <typename Bytes>
inline void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder under /tmp, removed by the destructor; settings go there too.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/varnoke-shell-XXXXXX";
    path_ = mkdtemp(tmpl);
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_config_ = old;
    setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
  }
  ~TempDir() {
    if (old_config_.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", old_config_.c_str(), 1);
    std::filesystem::remove_all(path_);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string old_config_;
};

}  // namespace varnoke::test
