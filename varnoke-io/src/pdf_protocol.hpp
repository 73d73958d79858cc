#pragma once

// The wire between the program and its PDF worker. Every value crosses as
// little-endian bytes written field by field, never as a struct's memory.
//
// The job (program to worker): magic u32, version u32, job u8, fault u8,
// page u64, width u64, height u64, max_pages u64, pdf_bytes u64, then the
// PDF's bytes.
//
// The answer (worker to program): messages, each a head (tag u8, version
// u32, body length u64) and its body:
//   Progress  done u64, total u64
//   Page      index u64, then the page's PNG
//   Scan      width u64, height u64, x0 f64, y0 f64, x1 f64, y1 f64, then
//             width x height grey bytes (a mask job's page scan, at most
//             one, before its mask)
//   Mask      width u64, height u64, then width x height bytes
//   Done      pages u64 (a pages job's last message)
//   Failed    reason u8, page u64 (the job's last message)
// The worker sends causes, never texts: the program words them itself.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnoke::pdf_wire {

inline constexpr uint32_t kMagic = 0x4B4E5056;  // "VPNK"
// Raised whenever anything on the wire changes: a worker of another build
// is told apart at once, never read.
inline constexpr uint32_t kVersion = 4;

enum class Job : uint8_t { Pages = 1, Mask = 2 };
inline constexpr std::size_t kJobBytes = 4 + 4 + 1 + 1 + 5 * 8;

enum class Tag : uint8_t { Progress = 1, Page = 2, Mask = 3, Done = 4, Failed = 5, Scan = 6 };
inline constexpr std::size_t kHeadBytes = 1 + 4 + 8;

enum class Reason : uint8_t {
  TooComplex = 1,      // the drawing count (or the reader's own backstop) refused it
  OutOfMemory = 2,     // the worker's memory limit
  Damaged = 3,         // not readable as a PDF
  Password = 4,        // password-protected
  NoPage = 5,          // the asked page is past the end
  EmptySize = 6,       // the page's size is empty
  PageUnreadable = 7,  // a page does not load (its number in `page`)
  EncodeFailed = 8,    // the rendered page could not be made a PNG
  // The cross-reference check's refusals.
  XrefTooLarge = 9,
  XrefWidths = 10,
  XrefNoWidth = 11,
  XrefMalformed = 12,
  XrefBeyondSize = 13,
  XrefRepeats = 14,
  XrefUnreadable = 15,
  XrefTableTooLarge = 16,
  ObjectsNumberedTooHigh = 17,
};
inline constexpr uint8_t kLastReason = static_cast<uint8_t>(Reason::ObjectsNumberedTooHigh);

// The cross-reference check's texts, as it words them, with their causes.
struct XrefText {
  Reason reason;
  const char* en;
};
inline constexpr XrefText kXrefTexts[] = {
    {Reason::XrefTooLarge, "the cross-reference table declares more entries than the file can hold"},
    {Reason::XrefWidths, "the cross-reference stream has impossible entry widths"},
    {Reason::XrefNoWidth, "the cross-reference stream's entries have no width"},
    {Reason::XrefMalformed, "the cross-reference stream's ranges are malformed"},
    {Reason::XrefBeyondSize, "the cross-reference stream lists entries beyond its /Size"},
    {Reason::XrefRepeats, "the cross-reference stream lists the same entries more than once"},
    {Reason::XrefUnreadable, "the cross-reference section cannot be read"},
    {Reason::XrefTableTooLarge, "the cross-reference table lists more entries than the file can hold"},
    {Reason::ObjectsNumberedTooHigh, "the file's objects are numbered far beyond what it holds"},
};

// The worker's exit statuses that mean something to the program.
inline constexpr int kExitOutOfMemory = 3;  // memory ran out before an answer could be made
inline constexpr int kExitBadJob = 2;       // the job was not one of this version's (as earlier builds too)
inline constexpr int kExitCannotStart = 5;  // the executable could not be started

inline void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_u64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t get_u32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{p[i]} << (8 * i);
  return v;
}
inline uint64_t get_u64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{p[i]} << (8 * i);
  return v;
}
inline void put_f64(uint8_t* p, double v) {
  put_u64(p, std::bit_cast<uint64_t>(v));
}
inline double get_f64(const uint8_t* p) {
  return std::bit_cast<double>(get_u64(p));
}

inline void put_head(uint8_t* p, Tag tag, uint64_t body) {
  p[0] = static_cast<uint8_t>(tag);
  put_u32(p + 1, kVersion);
  put_u64(p + 5, body);
}

struct JobFields {
  Job job = Job::Pages;
  uint8_t fault = 0;
  uint64_t page = 0, width = 0, height = 0, max_pages = 0, pdf_bytes = 0;
};

inline void put_job(uint8_t* p, const JobFields& j) {
  put_u32(p, kMagic);
  put_u32(p + 4, kVersion);
  p[8] = static_cast<uint8_t>(j.job);
  p[9] = j.fault;
  put_u64(p + 10, j.page);
  put_u64(p + 18, j.width);
  put_u64(p + 26, j.height);
  put_u64(p + 34, j.max_pages);
  put_u64(p + 42, j.pdf_bytes);
}

// False for a job of another build.
inline bool get_job(const uint8_t* p, JobFields& j) {
  if (get_u32(p) != kMagic || get_u32(p + 4) != kVersion) return false;
  j.job = static_cast<Job>(p[8]);
  j.fault = p[9];
  j.page = get_u64(p + 10);
  j.width = get_u64(p + 18);
  j.height = get_u64(p + 26);
  j.max_pages = get_u64(p + 34);
  j.pdf_bytes = get_u64(p + 42);
  return j.job == Job::Pages || j.job == Job::Mask;
}

}  // namespace varnoke::pdf_wire
