// The project archive: entries, writing through a chosen ByteWriter,
// reading from a ByteReader with size caps, and save/open on paths.
//
// [SECTION] libzip adapters
// [SECTION] Writing
// [SECTION] Reading
// [SECTION] Save and open

#include <varnoke/io/project_file.hpp>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "json_messages.hpp"
#include "project_file_internal.hpp"
#include "project_json.hpp"

namespace varnoke {
namespace {

// [SECTION] libzip adapters

constexpr zip_uint16_t kDosDate1980 = 0x0021;  // 1980-01-01
constexpr zip_uint32_t kRegularFile0644 = 0100644u << 16;

std::string floor_prefix(std::size_t floor) {
  return floor == 0 ? std::string() : "floors/" + std::to_string(floor) + "/";
}

// libzip's sink: forwards to the ByteWriter and remembers the writer's own
// error, so that it is reported instead of libzip's generic write failure.
// Whatever fails in the writer is an I/O failure (a full disk is no damaged
// file); `entry` names the entry whose data was being written, if any.
struct ArchiveSink {
  ByteWriter* writer = nullptr;
  uint64_t end = 0;  // size written so far
  const std::string* entry = nullptr;
  std::optional<FileError> failure;
  zip_error_t error{};

  zip_int64_t fail_with(FileError e) {
    if (!failure) {
      failure = FileError::io(entry ? "while writing " + *entry + ": " + e.message : std::move(e.message));
    }
    zip_error_set(&error, ZIP_ER_WRITE, EIO);
    return -1;
  }
};

zip_int64_t sink_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<ArchiveSink*>(user);
  switch (cmd) {
    case ZIP_SOURCE_STAT:
      // A fresh archive: tell libzip there is nothing to read.
      zip_error_set(&s->error, ZIP_ER_READ, ENOENT);
      return -1;
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_READ: return 0;
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL: return 0;
    case ZIP_SOURCE_WRITE: {
      auto r = s->writer->write(data, static_cast<std::size_t>(len));
      if (!r) return s->fail_with(std::move(r).error());
      s->end = std::max(s->end, s->writer->position());
      return static_cast<zip_int64_t>(len);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      const zip_int64_t to =
          zip_source_seek_compute_offset(s->writer->position(), s->end, data, len, &s->error);
      if (to < 0) return -1;
      auto r = s->writer->seek(static_cast<uint64_t>(to));
      if (!r) return s->fail_with(std::move(r).error());
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(s->writer->position());
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default: zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// One entry's bytes; tells the sink which entry is being written.
struct EntryData {
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
  std::string name;
  ArchiveSink* sink = nullptr;
  zip_error_t error{};
};

zip_int64_t entry_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* e = static_cast<EntryData*>(user);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      // libzip opens an entry's data after its local header and closes it
      // before rewriting that header.
      e->pos = 0;
      e->sink->entry = &e->name;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), e->size - e->pos);
      if (n > 0) std::memcpy(data, e->data + e->pos, n);
      e->pos += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: e->sink->entry = nullptr; return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &e->error);
      if (!st) return -1;
      zip_stat_init(st);
      st->size = e->size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&e->error, data, len);
    case ZIP_SOURCE_FREE: delete e; return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&e->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// libzip's source over a ByteReader.
struct ArchiveSource {
  ByteReader* reader = nullptr;
  uint64_t size = 0;
  uint64_t pos = 0;
  uint64_t reader_pos = 0;
  // Set while an entry is opened for reading: where libzip's next read must start.
  std::optional<uint64_t> expect_read_at;
  std::optional<FileError> failure;
  zip_error_t error{};
};

zip_int64_t source_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<ArchiveSource*>(user);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_READ: {
      if (s->expect_read_at) {
        const uint64_t expected = *s->expect_read_at;
        s->expect_read_at.reset();
        if (s->pos != expected) {
          if (!s->failure)
            s->failure = FileError::archive("an entry's data lies elsewhere than its directory record says");
          zip_error_set(&s->error, ZIP_ER_INCONS, 0);
          return -1;
        }
      }
      if (s->reader_pos != s->pos) {
        if (auto r = s->reader->seek(s->pos); !r) {
          if (!s->failure) s->failure = std::move(r).error();
          zip_error_set(&s->error, ZIP_ER_SEEK, EIO);
          return -1;
        }
        s->reader_pos = s->pos;
      }
      auto r = s->reader->read(data, static_cast<std::size_t>(len));
      if (!r) {
        if (!s->failure) s->failure = std::move(r).error();
        zip_error_set(&s->error, ZIP_ER_READ, EIO);
        return -1;
      }
      s->pos += *r;
      s->reader_pos = s->pos;
      return static_cast<zip_int64_t>(*r);
    }
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
      if (!st) return -1;
      zip_stat_init(st);
      st->size = s->size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t to = zip_source_seek_compute_offset(s->pos, s->size, data, len, &s->error);
      if (to < 0) return -1;
      s->pos = static_cast<uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(s->pos);
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default: zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

std::string zip_error_text(zip_error_t* e) {
  return zip_error_strerror(e);
}

constexpr std::string_view kRasterLead = "floorplan.";

// The reader takes 1 to 8 lower-case letters or digits after "floorplan.".
bool valid_raster_ext(const std::string& ext) {
  if (ext.empty() || ext.size() > 8) return false;
  for (char c : ext)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// [SECTION] Writing

class ArchiveWriter {
 public:
  explicit ArchiveWriter(ByteWriter* writer) { sink_.writer = writer; }
  ~ArchiveWriter() {
    if (za_) zip_discard(za_);
    zip_error_fini(&sink_.error);
  }

  FileResult<Unit> begin() {
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* src = zip_source_function_create(sink_callback, &sink_, &e);
    if (src) za_ = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &e);
    if (!za_) {
      if (src) zip_source_free(src);
      std::string msg = zip_error_text(&e);
      zip_error_fini(&e);
      return err(FileError::archive(msg));
    }
    zip_error_fini(&e);
    return Unit{};
  }

  FileResult<Unit> add(const std::string& name, const uint8_t* data, std::size_t size, bool deflate) {
    auto* entry = new EntryData{data, size, 0, name, &sink_, {}};
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* src = zip_source_function_create(entry_callback, entry, &e);
    zip_error_fini(&e);
    if (!src) {
      delete entry;
      return err(FileError::archive("cannot create the entry " + name));
    }
    const zip_int64_t idx = zip_file_add(za_, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(src);
      return archive_error();
    }
    const auto i = static_cast<zip_uint64_t>(idx);
    if (zip_set_file_compression(za_, i, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, deflate ? 6 : 0) != 0 ||
        zip_file_set_dostime(za_, i, 0, kDosDate1980, 0) != 0 ||
        zip_file_set_external_attributes(za_, i, 0, ZIP_OPSYS_UNIX, kRegularFile0644) != 0)
      return archive_error();
    return Unit{};
  }

  FileResult<Unit> finish() {
    if (zip_close(za_) != 0) {
      if (sink_.failure) return err(*sink_.failure);
      return archive_error();
    }
    za_ = nullptr;
    return Unit{};
  }

 private:
  FileResult<Unit> archive_error() {
    if (sink_.failure) return err(*sink_.failure);
    return err(FileError::archive(zip_strerror(za_)));
  }

  ArchiveSink sink_;
  zip_t* za_ = nullptr;
};

FileResult<Unit> write_archive(const ProjectFile& file, const std::string& project_json, ByteWriter& writer) {
  ArchiveWriter zip(&writer);
  if (auto r = zip.begin(); !r) return r;
  auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
  if (auto r = zip.add("project.json", bytes(project_json), project_json.size(), true); !r) return r;

  std::deque<std::string> source_texts;  // must outlive zip.finish()
  const std::vector<StoredPlan>& plans = file.plans;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const StoredPlan& p = plans[i];
    const std::string prefix = floor_prefix(i);
    if (p.raster) {
      const auto& raster = *p.raster;
      if (auto r =
              zip.add(prefix + "floorplan." + raster.ext, raster.bytes.data(), raster.bytes.size(), false);
          !r)
        return r;
    }
    if (!p.pdf) continue;
    std::optional<uint64_t> same_as;
    for (std::size_t j = 0; j < i && !same_as; ++j)
      if (plans[j].pdf && *plans[j].pdf == *p.pdf) same_as = j;
    if (!same_as) {
      if (auto r = zip.add(prefix + "floorplan-source.pdf", (*p.pdf)->data(), (*p.pdf)->size(), true); !r)
        return r;
    }
    if (same_as || p.page != 0) {
      source_texts.push_back(source_info_text(SourceInfo{p.page, same_as}));
      const std::string& text = source_texts.back();
      if (auto r = zip.add(prefix + "floorplan-source.json", bytes(text), text.size(), true); !r) return r;
    }
  }
  return zip.finish();
}

// Everything that could make the saved file unreadable is found before
// anything is written: the JSON text is made whole and the raster names checked.
FileResult<std::string> project_json_of(const ProjectFile& file) {
  for (std::size_t i = 0; i < file.plans.size(); ++i) {
    const auto& raster = file.plans[i].raster;
    if (raster && !valid_raster_ext(raster->ext))
      return err(FileError::archive("the plan image of floor " + std::to_string(i + 1) +
                                    " has the unusable extension " + debug_quote(raster->ext)));
  }
  return project_json_text(project_to_repr(clone_project(file.project)));
}

// [SECTION] Reading

uint64_t le(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Reads exactly `size` bytes at `offset`, or fails.
bool read_at(ByteReader& reader, uint64_t offset, uint8_t* out, std::size_t size) {
  if (!reader.seek(offset)) return false;
  std::size_t done = 0;
  while (done < size) {
    auto n = reader.read(out + done, size - done);
    if (!n || *n == 0) return false;
    done += *n;
  }
  return true;
}

struct EntrySpan {
  uint64_t start = 0;  // local header
  bool local = false;  // a local header is there
  uint64_t data = 0;   // where the local header says the data starts
  uint64_t end = 0;    // past the compressed data
  uint64_t compressed = 0;
  uint64_t size = 0;
  uint32_t crc = 0;
  std::string name;
};

constexpr uint32_t kEndSignature = 0x06054b50, kEnd64Signature = 0x06064b50, kLocatorSignature = 0x07064b50,
                   kLocalSignature = 0x04034b50, kRecordSignature = 0x02014b50;
constexpr std::size_t kEndRecord = 22, kLocator = 20, kEnd64 = 56, kRecord = 46, kMaxComment = 65535;

// A central directory as walked: its records and where it starts.
struct Directory {
  std::vector<EntrySpan> spans;  // start, compressed, size, crc and name of each
  uint64_t offset = 0;
};

// The records of the directory that the end record at `end_at` names (its 22
// bytes in `end`), walked by hand since libzip does not tell where an
// entry's data lies. Like libzip, a Zip64 locator right before the end record
// makes the Zip64 end record's fields count, whatever the plain ones hold,
// and records are read until the directory's size is used up. Nothing when
// that directory cannot be walked or cannot hold `expected_count` records.
std::optional<Directory> walk_directory(ByteReader& reader, uint64_t size, const uint8_t* end,
                                        uint64_t end_at, uint64_t expected_count) {
  uint64_t count = le(end + 10, 2), cd_size = le(end + 12, 4), cd_offset = le(end + 16, 4);
  // A plain end record may count its records modulo 65536, as some
  // archivers write it to avoid Zip64.
  uint64_t count_modulo = 0x10000;
  uint8_t locator[kLocator];
  if (end_at >= kLocator && read_at(reader, end_at - kLocator, locator, kLocator) &&
      le(locator, 4) == kLocatorSignature) {
    uint8_t end64[kEnd64];
    if (!read_at(reader, le(locator + 8, 8), end64, kEnd64) || le(end64, 4) != kEnd64Signature)
      return std::nullopt;
    count = le(end64 + 32, 8), cd_size = le(end64 + 40, 8), cd_offset = le(end64 + 48, 8);
    count_modulo = 0;
  }
  if (count_modulo ? count != expected_count % count_modulo : count != expected_count) return std::nullopt;
  // Not a directory of that many records: none is longer than its fixed
  // part and three 16-bit lengths allow.
  constexpr uint64_t kLongestRecord = kRecord + 3 * 0xFFFF;
  if (cd_offset > size || cd_size > size - cd_offset || cd_size / kLongestRecord > expected_count)
    return std::nullopt;
  std::vector<uint8_t> cd(static_cast<std::size_t>(cd_size));
  if (!read_at(reader, cd_offset, cd.data(), cd.size())) return std::nullopt;
  std::vector<EntrySpan> spans;
  std::size_t p = 0;
  while (p < cd.size()) {
    if (cd.size() - p < kRecord || le(&cd[p], 4) != kRecordSignature) return std::nullopt;
    uint64_t compressed = le(&cd[p + 20], 4), uncompressed = le(&cd[p + 24], 4), offset = le(&cd[p + 42], 4);
    const std::size_t name_len = le(&cd[p + 28], 2), extra_len = le(&cd[p + 30], 2),
                      comment_len = le(&cd[p + 32], 2);
    if (cd.size() - p - kRecord < name_len + extra_len + comment_len) return std::nullopt;
    // Sizes and offsets too large for their fields sit in the Zip64 extra
    // field, in this order, only for the fields that overflowed.
    bool zip64_read = false;
    for (std::size_t x = p + kRecord + name_len; x + 4 <= p + kRecord + name_len + extra_len;) {
      const uint64_t id = le(&cd[x], 2), len = le(&cd[x + 2], 2);
      std::size_t v = x + 4;
      const std::size_t v_end = std::min<std::size_t>(x + 4 + len, p + kRecord + name_len + extra_len);
      if (id == 0x0001 && !zip64_read) {
        zip64_read = true;
        for (uint64_t* field : {&uncompressed, &compressed, &offset}) {
          if (*field != 0xFFFFFFFF) continue;
          if (v + 8 > v_end) return std::nullopt;
          *field = le(&cd[v], 8);
          v += 8;
        }
      }
      x += 4 + len;
    }
    if (offset > size) return std::nullopt;
    spans.push_back({offset, false, 0, 0, compressed, uncompressed, static_cast<uint32_t>(le(&cd[p + 16], 4)),
                     std::string(reinterpret_cast<const char*>(&cd[p + kRecord]), name_len)});
    p += kRecord + name_len + extra_len + comment_len;
  }
  return Directory{std::move(spans), cd_offset};
}

// What libzip tells of entry `i`, to hold a walked directory against.
bool same_as_libzip(zip_t* za, zip_uint64_t i, const EntrySpan& span) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, i, ZIP_FL_UNCHANGED, &st) != 0) return false;
  constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
  return (st.valid & kNeeded) == kNeeded && st.size == span.size && st.comp_size == span.compressed &&
         st.crc == span.crc;
}

// The directory libzip opened, as spans of the file. The archive's tail may
// hold several end-record signatures (inside an archive comment, say), and
// libzip picks one by rules of its own: every candidate is walked, in the
// order libzip tries them, and the first whose records agree with libzip's
// entries (their number, sizes and checksums) is the one. Where each entry's
// data starts is held against libzip when the entry is read.
FileResult<Directory> libzip_directory(ByteReader& reader, uint64_t size, zip_t* za) {
  const FileError unreadable = FileError::archive("the archive's directory cannot be read consistently");
  const zip_int64_t count = zip_get_num_entries(za, ZIP_FL_UNCHANGED);
  if (count < 0) return err(unreadable);
  const std::size_t tail_size =
      static_cast<std::size_t>(std::min<uint64_t>(size, kLocator + kEndRecord + kMaxComment));
  std::vector<uint8_t> tail(tail_size);
  if (tail_size < kEndRecord || !read_at(reader, size - tail_size, tail.data(), tail_size))
    return err(unreadable);
  for (std::size_t at = 0; at + kEndRecord <= tail_size; ++at) {
    if (le(&tail[at], 4) != kEndSignature) continue;
    auto dir = walk_directory(reader, size, &tail[at], size - tail_size + at, static_cast<uint64_t>(count));
    if (!dir || dir->spans.size() != static_cast<uint64_t>(count)) continue;
    bool same = true;
    for (std::size_t i = 0; i < dir->spans.size() && same; ++i) same = same_as_libzip(za, i, dir->spans[i]);
    if (same) return std::move(*dir);
  }
  return err(unreadable);
}

// Where each entry's data lies, by its own local header: the data starts past
// the local name and extra field, whose lengths need not be the directory
// record's, and ends before the directory. Read in file order, so that a
// buffered reader goes through the file once. An entry without a local
// header has no data to read and takes no place; reading it fails.
std::optional<FileError> place_entries(ByteReader& reader, std::vector<EntrySpan>& spans,
                                       uint64_t directory_at) {
  std::vector<std::size_t> order(spans.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return spans[a].start < spans[b].start; });
  for (std::size_t i : order) {
    EntrySpan& span = spans[i];
    uint8_t local[30];
    if (!read_at(reader, span.start, local, sizeof local) || le(local, 4) != kLocalSignature) continue;
    span.local = true;
    span.data = span.start + sizeof local + le(local + 26, 2) + le(local + 28, 2);
    if (span.data > directory_at || span.compressed > directory_at - span.data)
      return FileError::archive("the entry " + debug_quote(span.name) +
                                " reaches into the archive's directory");
    span.end = span.data + span.compressed;
  }
  return std::nullopt;
}

// Many directory records may not name the data of one entry (or parts of
// each other's), nor may a local header lie inside another entry's name,
// extra field or data, pointing at the same data: each would be inflated anew.
std::optional<FileError> overlapping_entries(std::vector<EntrySpan> spans) {
  std::erase_if(spans, [](const EntrySpan& s) { return !s.local; });
  std::stable_sort(spans.begin(), spans.end(),
                   [](const EntrySpan& a, const EntrySpan& b) { return a.start < b.start; });
  for (std::size_t i = 1; i < spans.size(); ++i) {
    const EntrySpan& a = spans[i - 1];
    const EntrySpan& b = spans[i];
    if (b.start < a.end)
      return FileError::archive("the entries " + debug_quote(a.name) + " and " + debug_quote(b.name) +
                                " share their data");
  }
  return std::nullopt;
}

class ArchiveReader {
 public:
  ArchiveReader(std::unique_ptr<ByteReader> reader, const ArchiveLimits& limits)
      : reader_(std::move(reader)), limits_(limits) {
    source_.reader = reader_.get();
  }
  ~ArchiveReader() {
    if (za_) zip_discard(za_);
    zip_error_fini(&source_.error);
  }

  FileResult<Unit> open() {
    auto size = reader_->size();
    if (!size) return err(std::move(size).error());
    source_.size = *size;
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* src = zip_source_function_create(source_callback, &source_, &e);
    if (src) za_ = zip_open_from_source(src, ZIP_RDONLY, &e);
    if (!za_) {
      if (src) zip_source_free(src);
      std::string msg = zip_error_text(&e);
      zip_error_fini(&e);
      if (source_.failure) return err(*source_.failure);
      return err(FileError::archive(msg));
    }
    zip_error_fini(&e);
    auto dir = libzip_directory(*reader_, source_.size, za_);
    if (!dir) return err(std::move(dir).error());
    spans_ = std::move(dir->spans);
    if (auto misplaced = place_entries(*reader_, spans_, dir->offset)) return err(std::move(*misplaced));
    if (auto overlap = overlapping_entries(spans_)) return err(std::move(*overlap));
    // The source reads through the same reader and keeps its own position.
    source_.reader_pos = UINT64_MAX;
    // A repeated name stands for its last entry, at the place of its first.
    const zip_int64_t n = zip_get_num_entries(za_, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      const char* name = zip_get_name(za_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      if (!name) continue;
      auto [it, fresh] = index_.insert_or_assign(name, static_cast<zip_uint64_t>(i));
      if (fresh) order_.push_back(it->first);
    }
    // The first raster of each folder, found in one pass: looking for each
    // floor's through every entry would take as long as the number of floors
    // times the number of entries. A raster's folder is its name up to the
    // last "/", since the text after "floorplan." holds none.
    for (const std::string& name : order_) {
      const std::size_t slash = name.rfind('/');
      const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
      if (name.compare(start, kRasterLead.size(), kRasterLead) == 0)
        first_raster_.try_emplace(name.substr(0, start), name);
    }
    return Unit{};
  }

  // The entry name of the first raster in directory order whose name is
  // `prefix` + "floorplan." and a text without "/", if any.
  const std::string* first_raster(const std::string& prefix) const {
    const auto it = first_raster_.find(prefix);
    return it == first_raster_.end() ? nullptr : &it->second;
  }

  bool has(const std::string& name) const { return index_.count(name) != 0; }

  // The uncompressed size the directory gives for an entry (0 when absent).
  uint64_t declared_size(const std::string& name) const {
    const auto it = index_.find(name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (it == index_.end() || zip_stat_index(za_, it->second, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
      return 0;
    return st.size;
  }

  // Refuses before inflating anything when the sizes the directory declares
  // for what is still to be read already exceed the total budget.
  std::optional<FileError> over_budget(uint64_t declared) const {
    if (declared <= limits_.total_bytes - total_read_) return std::nullopt;
    return budget_error();
  }

  // The whole entry, refused past `cap` bytes counted as they are inflated,
  // or once the entries read so far add up to more than the total budget.
  template <typename Bytes>
  FileResult<Bytes> read(const std::string& name, uint64_t cap) {
    const zip_uint64_t idx = index_.at(name);
    if (!spans_[idx].local)
      return err(FileError::archive("cannot read " + name + ": its local header is missing"));
    zip_file_t* f = zip_fopen_index(za_, idx, 0);
    if (!f) return err(fail(name, zip_strerror(za_)));
    // libzip's first read of the entry must start where the walked record
    // and its local header say its data is, or the overlap check spoke of
    // other bytes.
    if (spans_[idx].compressed > 0) source_.expect_read_at = spans_[idx].data;
    struct Disarm {
      ArchiveSource& s;
      ~Disarm() { s.expect_read_at.reset(); }
    } disarm{source_};
    Bytes out;
    zip_stat_t st;
    zip_stat_init(&st);
    const bool sized = zip_stat_index(za_, idx, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE);
    if (sized)
      out.reserve(static_cast<std::size_t>(
          std::min<uint64_t>({st.size, cap, limits_.total_bytes - total_read_, uint64_t{64} << 20})));
    char buf[8192];
    for (;;) {
      const zip_int64_t n = zip_fread(f, buf, sizeof buf);
      if (n < 0) {
        std::string msg = zip_file_strerror(f);
        zip_fclose(f);
        return err(fail(name, msg));
      }
      if (n == 0) break;
      if (out.size() + static_cast<uint64_t>(n) > cap) {
        zip_fclose(f);
        return err(
            FileError::archive(name + " is larger than the limit of " + std::to_string(cap >> 20) + " MiB"));
      }
      // Inflating past the declared size would let the sizes checked
      // beforehand lie.
      if (sized && out.size() + static_cast<uint64_t>(n) > st.size) {
        zip_fclose(f);
        return err(FileError::archive(name + " is larger than its directory record says"));
      }
      if (static_cast<uint64_t>(n) > limits_.total_bytes - total_read_) {
        zip_fclose(f);
        return err(budget_error());
      }
      total_read_ += static_cast<uint64_t>(n);
      out.insert(out.end(), buf, buf + n);
    }
    zip_fclose(f);
    return out;
  }

  const ArchiveLimits& limits() const { return limits_; }

  FileError budget_error() const {
    return FileError::archive("the project's plan files exceed " + std::to_string(limits_.total_bytes >> 20) +
                              " MiB");
  }

 private:
  FileError fail(const std::string& name, const std::string& msg) {
    if (source_.failure) return *source_.failure;
    return FileError::archive("cannot read " + name + ": " + msg);
  }

  std::unique_ptr<ByteReader> reader_;
  ArchiveLimits limits_;
  uint64_t total_read_ = 0;  // bytes inflated by every read() so far
  ArchiveSource source_;
  zip_t* za_ = nullptr;
  std::vector<EntrySpan> spans_;  // libzip's entries in its order
  std::map<std::string, zip_uint64_t> index_;
  std::vector<std::string> order_;
  std::unordered_map<std::string, std::string> first_raster_;  // folder prefix -> entry name
};

FileResult<StoredPlan> read_plan(ArchiveReader& zip, std::size_t floor,
                                 const std::vector<StoredPlan>& earlier) {
  StoredPlan plan;
  const std::string prefix = floor_prefix(floor);
  if (const std::string* raster = zip.first_raster(prefix)) {
    const std::string& name = *raster;
    std::string ext = name.substr(prefix.size() + kRasterLead.size());
    for (char& c : ext)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!valid_raster_ext(ext))
      return err(
          FileError::archive("the floor plan entry " + debug_quote(name) + " has no usable extension"));
    auto bytes = zip.read<std::vector<uint8_t>>(name, zip.limits().plan_bytes);
    if (!bytes) return err(std::move(bytes).error());
    plan.raster = RasterBytes{std::move(ext), std::move(bytes).value()};
  }

  const std::string pdf_name = prefix + "floorplan-source.pdf";
  if (zip.has(pdf_name)) {
    auto bytes = zip.read<std::vector<uint8_t>>(pdf_name, zip.limits().plan_bytes);
    if (!bytes) return err(std::move(bytes).error());
    plan.pdf = std::move(bytes).value();
  }

  SourceInfo info;
  const std::string info_name = prefix + "floorplan-source.json";
  if (zip.has(info_name)) {
    auto text = zip.read<std::string>(info_name, zip.limits().json_bytes);
    if (!text) return err(std::move(text).error());
    auto parsed = read_source_info(*text);
    if (!parsed) return err(std::move(parsed).error());
    info = *parsed;
  }
  plan.page = info.page;
  if (info.same_as && *info.same_as < floor) plan.pdf = earlier[static_cast<std::size_t>(*info.same_as)].pdf;
  // A page means nothing without its PDF, and the writer records none then:
  // keeping it would make the project change on its next save.
  if (!plan.pdf) plan.page = 0;
  return plan;
}

std::vector<AccessPoint>& floor_aps(Project& p, std::size_t i) {
  if (i == p.active_floor) return p.aps;
  return p.other_floors[i < p.active_floor ? i : i - 1].aps;
}

}  // namespace

void renumber_duplicate_ap_ids(Project& project) {
  std::vector<AccessPoint*> aps;
  for (std::size_t i = 0; i < project.floor_count(); ++i)
    for (AccessPoint& ap : floor_aps(project, i)) aps.push_back(&ap);
  std::unordered_set<uint32_t> all;
  uint64_t highest = 0;
  for (const AccessPoint* ap : aps) {
    all.insert(ap->id);
    highest = std::max<uint64_t>(highest, ap->id);
  }
  if (all.size() == aps.size()) return;
  uint64_t next = highest + 1;
  uint32_t low = 0;  // search start once ids above the highest run out
  std::unordered_set<uint32_t> seen;
  for (AccessPoint* ap : aps) {
    if (seen.insert(ap->id).second) continue;
    uint32_t id = 0;
    if (next <= std::numeric_limits<uint32_t>::max()) {
      id = static_cast<uint32_t>(next++);
    } else {
      while (all.count(low)) ++low;
      id = low;
    }
    all.insert(id);
    seen.insert(id);
    ap->id = id;
  }
}

FileResult<ProjectFile> read_project_file_limited(std::unique_ptr<ByteReader> reader,
                                                  const ArchiveLimits& limits) {
  ArchiveReader zip(std::move(reader), limits);
  if (auto r = zip.open(); !r) return err(std::move(r).error());
  if (!zip.has("project.json")) return err(FileError::invalid_file("missing project.json"));

  uint32_t version = 0;
  ProjectRepr repr;
  {
    auto text = zip.read<std::string>("project.json", limits.json_bytes);
    if (!text) return err(std::move(text).error());
    auto header = read_header(*text);
    if (!header) return err(std::move(header).error());
    HeaderIn& h = header.value();
    if (h.format != kProjectFormat && h.format != kLegacyProjectFormat)
      return err(
          FileError::invalid_file("not an Varnoke Heatmap project (format = " + debug_quote(h.format) + ")"));
    if (h.format_version > kProjectFormatVersion)
      return err(FileError::version_too_new(h.format_version, kProjectFormatVersion));
    version = h.format_version;
    if (ReadError e = read_project_repr(h.project, repr)) return err(FileError::json(*e));
  }
  auto built = project_from_repr(std::move(repr));
  if (!built) return err(FileError::json(built.error()));

  ProjectFile file;
  file.project = std::move(built).value();
  if (version <= 2) fill_legacy_material_thickness(file.project.materials);
  uint64_t declared = 0;
  auto add = [&](uint64_t n) { declared = n > UINT64_MAX - declared ? UINT64_MAX : declared + n; };
  for (std::size_t i = 0; i < file.project.floor_count(); ++i) {
    const std::string prefix = floor_prefix(i);
    if (const std::string* raster = zip.first_raster(prefix)) add(zip.declared_size(*raster));
    add(zip.declared_size(prefix + "floorplan-source.pdf"));
    add(zip.declared_size(prefix + "floorplan-source.json"));
  }
  if (auto e = zip.over_budget(declared)) return err(std::move(*e));
  for (std::size_t i = 0; i < file.project.floor_count(); ++i) {
    auto plan = read_plan(zip, i, file.plans);
    if (!plan) return err(std::move(plan).error());
    file.plans.push_back(std::move(plan).value());
  }
  renumber_duplicate_ap_ids(file.project);
  return file;
}

// [SECTION] Save and open

FileResult<Unit> write_project_file(const ProjectFile& file, std::unique_ptr<ByteWriter> writer) {
  auto text = project_json_of(file);
  if (!text) return err(std::move(text).error());
  if (auto r = write_archive(file, *text, *writer); !r) return r;
  auto closed = writer->close();
  writer.reset();
  return closed;
}

FileResult<ProjectFile> read_project_file(std::unique_ptr<ByteReader> reader) {
  return read_project_file_limited(std::move(reader), ArchiveLimits{});
}

std::filesystem::path project_temp_path(const std::filesystem::path& path) {
  std::filesystem::path tmp = path;
  tmp.replace_extension(kProjectTempExtension);
  return tmp;
}

FileResult<Unit> save_project_file_with(const ProjectFile& file, const std::filesystem::path& path,
                                        const WriterFactory& create_writer) {
  // The JSON text is made first, so that a project that cannot be saved
  // leaves no trace on disk.
  auto text = project_json_of(file);
  if (!text) return err(std::move(text).error());
  return replace_file_with(
      path, project_temp_path(path), [&](ByteWriter& w) { return write_archive(file, *text, w); },
      create_writer);
}

FileResult<Unit> save_project_file(const ProjectFile& file, const std::filesystem::path& path) {
  return save_project_file_with(file, path, create_file_writer);
}

FileResult<ProjectFile> open_project_file(const std::filesystem::path& path) {
  auto reader = open_file_reader(path);
  if (!reader) return err(std::move(reader).error());
  return read_project_file(std::move(reader).value());
}

}  // namespace varnoke
