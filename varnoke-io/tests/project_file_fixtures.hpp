#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <varnoke/io/project_file.hpp>

// Small helpers shared by the project-file tests: a raw zip builder (to make
// archives the writer never would) and a central-directory walker.
namespace varnoke::testing {

inline std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<uint8_t> bytes_of(std::string_view s) {
  return {s.begin(), s.end()};
}

struct RawEntry {
  std::string name;
  std::string data;
  bool deflate = false;
  // Uncompressed size written into the headers; by default the real one.
  std::optional<uint32_t> declared_size;
  // `data` holds the deflated bytes already (its CRC is then not checked).
  bool precompressed = false;
};

inline RawEntry stored(std::string name, std::string data) {
  return RawEntry{std::move(name), std::move(data), false, std::nullopt, false};
}

inline std::string raw_deflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Deflates `count` copies of `byte` without holding them all in memory.
inline std::string raw_deflate_repeated(char byte, uint64_t count) {
  z_stream z{};
  deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string chunk(1 << 20, byte), out;
  char buf[1 << 16];
  uint64_t left = count;
  int flush = Z_NO_FLUSH;
  do {
    const uInt n = static_cast<uInt>(std::min<uint64_t>(left, chunk.size()));
    z.next_in = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_in = n;
    left -= n;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return out;
}

inline void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// A record of the central directory alone, naming the local header and data
// of entry `entry`.
struct AliasRecord {
  std::string name;
  std::size_t entry = 0;
};

inline void put64(std::string& s, uint64_t v) {
  put32(s, static_cast<uint32_t>(v));
  put32(s, static_cast<uint32_t>(v >> 32));
}

// What follows the central directory.
struct ZipTail {
  std::string comment;  // the archive comment
  // When set: a Zip64 end record and its locator name the whole directory,
  // while the plain end record names a copy of its first `plain_records`
  // records only (its fields below their maxima).
  std::optional<std::size_t> plain_records;
};

// A zip archive with exactly these entries, in this order (names may repeat),
// then the alias records.
inline std::vector<uint8_t> make_zip(const std::vector<RawEntry>& entries,
                                     const std::vector<AliasRecord>& aliases = {}, const ZipTail& tail = {}) {
  struct Written {
    uint32_t crc, compressed, size, offset;
    bool deflate;
  };
  std::vector<Written> written;
  std::string out, central;
  auto header = [](std::string& s, const Written& w, const std::string& name, bool local) {
    put32(s, local ? 0x04034b50 : 0x02014b50);
    if (!local) put16(s, 0x031E);
    put16(s, 20);
    put16(s, 0);
    put16(s, w.deflate ? 8 : 0);
    put16(s, 0);
    put16(s, 0x21);
    put32(s, w.crc);
    put32(s, w.compressed);
    put32(s, w.size);
    put16(s, static_cast<uint32_t>(name.size()));
    put16(s, 0);
    if (!local) {
      put16(s, 0);
      put16(s, 0);
      put16(s, 0);
      put32(s, 0100644u << 16);
      put32(s, w.offset);
    }
    s += name;
  };
  for (const RawEntry& e : entries) {
    const std::string stored = e.deflate && !e.precompressed ? raw_deflate(e.data) : e.data;
    Written w{};
    w.crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    w.compressed = static_cast<uint32_t>(stored.size());
    w.size = e.declared_size.value_or(static_cast<uint32_t>(e.data.size()));
    w.offset = static_cast<uint32_t>(out.size());
    w.deflate = e.deflate;
    written.push_back(w);
    header(out, w, e.name, true);
    out += stored;
    header(central, w, e.name, false);
  }
  for (const AliasRecord& a : aliases) header(central, written.at(a.entry), a.name, false);
  std::size_t records = entries.size() + aliases.size();
  uint64_t cd_offset = out.size();
  out += central;
  if (tail.plain_records) {
    std::string plain;
    for (std::size_t i = 0; i < *tail.plain_records; ++i)
      header(plain, written.at(i), entries.at(i).name, false);
    const uint64_t end64_at = out.size() + plain.size();
    std::string end64;
    put32(end64, 0x06064b50);
    put64(end64, 44);
    put16(end64, 45);
    put16(end64, 45);
    put32(end64, 0);
    put32(end64, 0);
    put64(end64, records);
    put64(end64, records);
    put64(end64, central.size());
    put64(end64, cd_offset);
    put32(end64, 0x07064b50);  // the locator
    put32(end64, 0);
    put64(end64, end64_at);
    put32(end64, 1);
    cd_offset = out.size();
    out += plain;
    out += end64;
    central = plain;
    records = *tail.plain_records;
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(records));
  put16(out, static_cast<uint32_t>(records));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, static_cast<uint32_t>(cd_offset));
  put16(out, static_cast<uint32_t>(tail.comment.size()));
  out += tail.comment;
  return bytes_of(out);
}

// "project.json" stored, then one deflated raster entry per floor whose local
// header lies inside the previous one's local extra field, each extra length
// chosen so that every raster's data starts at one offset. The directory's
// records, each taken with its fixed local part and data size alone, never
// overlap.
inline std::vector<uint8_t> nested_local_headers(const std::string& project_json, std::size_t floors,
                                                 const std::string& deflated, uint32_t size, uint32_t crc) {
  auto local = [](std::string& s, const std::string& name, uint16_t method, uint32_t c, uint32_t compressed,
                  uint32_t plain, uint32_t extra) {
    put32(s, 0x04034b50);
    for (uint32_t v : {20u, 0u, uint32_t{method}, 0u, 0x21u}) put16(s, v);
    put32(s, c);
    put32(s, compressed);
    put32(s, plain);
    put16(s, static_cast<uint32_t>(name.size()));
    put16(s, extra);
    s += name;
  };
  auto record = [](std::string& s, const std::string& name, uint16_t method, uint32_t c, uint32_t compressed,
                   uint32_t plain, uint32_t offset) {
    put32(s, 0x02014b50);
    for (uint32_t v : {0x031Eu, 20u, 0u, uint32_t{method}, 0u, 0x21u}) put16(s, v);
    put32(s, c);
    put32(s, compressed);
    put32(s, plain);
    for (uint32_t v : {static_cast<uint32_t>(name.size()), 0u, 0u, 0u, 0u}) put16(s, v);
    put32(s, 0100644u << 16);
    put32(s, offset);
    s += name;
  };
  const auto json_crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(project_json.data()), static_cast<uInt>(project_json.size())));
  const auto json_size = static_cast<uint32_t>(project_json.size());
  std::string out, central;
  local(out, "project.json", 0, json_crc, json_size, json_size, 0);
  out += project_json;
  record(central, "project.json", 0, json_crc, json_size, json_size, 0);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < floors; ++i)
    names.push_back((i == 0 ? std::string() : "floors/" + std::to_string(i) + "/") + "floorplan.png");
  const std::size_t step = 30 + std::max(deflated.size(), names.back().size());
  const std::size_t first = out.size(), data_at = first + (floors - 1) * step + 30 + names.back().size();
  out.resize(data_at, '\0');
  for (std::size_t i = 0; i < floors; ++i) {
    const std::size_t at = first + i * step;
    std::string header;
    local(header, names[i], 8, crc, static_cast<uint32_t>(deflated.size()), size,
          static_cast<uint32_t>(data_at - at - 30 - names[i].size()));
    out.replace(at, header.size(), header);
    record(central, names[i], 8, crc, static_cast<uint32_t>(deflated.size()), size,
           static_cast<uint32_t>(at));
  }
  out += deflated;
  const auto cd_offset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  for (uint32_t v : {0u, 0u, static_cast<uint32_t>(floors + 1), static_cast<uint32_t>(floors + 1)})
    put16(out, v);
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, cd_offset);
  put16(out, 0);
  return bytes_of(out);
}

// One central-directory record, with the local header's extra length.
struct CentralEntry {
  std::string name;
  uint16_t made_by = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t external_attributes = 0;
  uint16_t central_extra = 0;
  uint16_t local_extra = 0;
  uint16_t comment = 0;
};

inline uint32_t get16(const std::vector<uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}
inline uint32_t get32(const std::vector<uint8_t>& b, std::size_t at) {
  return get16(b, at) | (get16(b, at + 2) << 16);
}

// Walks a small archive's central directory (no zip64, no archive comment).
inline std::vector<CentralEntry> central_directory(const std::vector<uint8_t>& zip,
                                                   uint16_t* archive_comment) {
  const std::size_t eocd = zip.size() - 22;
  *archive_comment = static_cast<uint16_t>(get16(zip, eocd + 20));
  const uint32_t count = get16(zip, eocd + 10);
  std::size_t at = get32(zip, eocd + 16);
  std::vector<CentralEntry> out;
  for (uint32_t i = 0; i < count; ++i) {
    CentralEntry e;
    e.made_by = static_cast<uint16_t>(get16(zip, at + 4));
    e.flags = static_cast<uint16_t>(get16(zip, at + 8));
    e.method = static_cast<uint16_t>(get16(zip, at + 10));
    e.dos_time = static_cast<uint16_t>(get16(zip, at + 12));
    e.dos_date = static_cast<uint16_t>(get16(zip, at + 14));
    const uint32_t name_len = get16(zip, at + 28);
    e.central_extra = static_cast<uint16_t>(get16(zip, at + 30));
    e.comment = static_cast<uint16_t>(get16(zip, at + 32));
    e.external_attributes = get32(zip, at + 38);
    const uint32_t local = get32(zip, at + 42);
    e.local_extra = static_cast<uint16_t>(get16(zip, local + 28));
    e.name.assign(reinterpret_cast<const char*>(zip.data() + at + 46), name_len);
    out.push_back(e);
    at += 46 + name_len + e.central_extra + e.comment;
  }
  return out;
}

}  // namespace varnoke::testing
