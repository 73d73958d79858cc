/*
 * Checks the project archive from both ends: what the writer puts into the zip, and what the
 * reader accepts, ignores or refuses. Most tests build a project, write it to memory or assemble a
 * zip by hand, then read it back and compare the whole value or the exact error text. Hand-made
 * archives carry wrong sizes, shared data or competing directories that the writer does not
 * produce. The saving tests go through real files and check that a failed save leaves the old
 * target and no temporary file. Helpers at the top supply projects, filler bytes and in-memory
 * reading and writing.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

#include <varnoke/io/project_file.hpp>

#include "file_size_limit.hpp"
#include "project_file_fixtures.hpp"
#include "project_file_internal.hpp"
#include "project_json.hpp"

namespace varnoke {
namespace {

using testing::AliasRecord;
using testing::bytes_of;
using testing::make_zip;
using testing::RawEntry;
using testing::stored;

// Filler that depends on the tag, so mixed-up entries compare unequal. It is no real image or PDF,
// which is enough here because the archive code stores the bytes without decoding them. The tag
// must not be empty, since its length is a divisor.
std::vector<uint8_t> fake_bytes(const std::string& tag, std::size_t size = 3000) {
  std::vector<uint8_t> b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(tag[i % tag.size()] + i * 7);
  return b;
}

// A plan with a raster and nothing else: no PDF, page 0.
StoredPlan png_plan(const std::string& tag) {
  return StoredPlan{RasterBytes{"png", fake_bytes(tag)}, std::nullopt, 0};
}

// A project of `floors` floors, each with one access point.
Project project_with_floors(std::size_t floors) {
  // The new project already has floor 0, so only the others are inserted. At least one floor is
  // required, because the count is also a divisor below.
  Project p = new_project("site.png", {{640, 480}});
  for (std::size_t i = 1; i < floors; ++i)
    insert_floor(p, i, Floor{FloorInfo{}, FloorPlan{640, 480, {}}, {}, {}, {}});
  for (std::size_t i = 0; i < floors; ++i) {
    // p.aps holds the access points of the active floor, so the floor must be made active before
    // anything is added to it.
    set_active_floor(p, i);
    AccessPoint ap;
    // Ids run on across floors, so the reader finds no repeats to renumber and a round trip
    // compares equal.
    ap.id = static_cast<uint32_t>(i + 1);
    ap.name = "AP " + std::to_string(i);
    p.aps.push_back(ap);
  }
  // Leaves floor 1 active when there is one, and floor 0 in a single-floor project. A value other
  // than the first lets a round trip show that the active floor is kept.
  set_active_floor(p, 1 % floors);
  return p;
}

std::vector<uint8_t> write_to_memory(const ProjectFile& file) {
  std::vector<uint8_t> out;
  auto r = write_project_file(file, std::make_unique<MemoryWriter>(out));
  // EXPECT and not ASSERT, because an ASSERT cannot return from a function with a result. After a
  // failure the caller gets whatever bytes were written.
  EXPECT_TRUE(r.ok()) << describe_file_error(r.error());
  return out;
}

FileResult<ProjectFile> read_from_memory(std::vector<uint8_t> zip) {
  return read_project_file(std::make_unique<MemoryReader>(std::move(zip)));
}

// Reads one entry with libzip directly, independent of the project reader. An archive that does
// not open and a missing entry both give an empty string.
std::string entry_text(const std::vector<uint8_t>& archive, const char* name) {
  zip_error_t e;
  zip_error_init(&e);
  // The 0 leaves ownership of the buffer with the caller, so the archive must stay alive until the
  // zip is discarded.
  zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &e);
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &e);
  std::string out;
  if (zip_file_t* f = za ? zip_fopen(za, name, 0) : nullptr) {
    char buf[4096];
    // Stops at the end of the entry and also on a read error, which libzip reports as -1.
    for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;)
      out.append(buf, static_cast<std::size_t>(n));
    zip_fclose(f);
  }
  // Closes the archive without trying to write anything and releases its source.
  if (za) zip_discard(za);
  zip_error_fini(&e);
  return out;
}

TEST(ProjectArchive, ThreeFloorsSharingOnePdfKeepEntriesOrderAndSettings) {
  const std::vector<uint8_t> pdf = fake_bytes("%PDF", 20000);
  ProjectFile file{project_with_floors(3), {}};
  // All three floors carry the same PDF bytes but a different page, which the writer has to turn
  // into one stored PDF and two references.
  for (uint64_t i = 0; i < 3; ++i) {
    StoredPlan plan = png_plan("floor" + std::to_string(i));
    plan.pdf = pdf;
    plan.page = i;
    file.plans.push_back(plan);
  }
  const std::vector<uint8_t> archive = write_to_memory(file);

  // Starts at 1 so that the 0 expected below has to come from the archive.
  uint16_t archive_comment = 1;
  const auto entries = testing::central_directory(archive, &archive_comment);
  EXPECT_EQ(archive_comment, 0);
  // The PDF appears once, under floor 0, which needs no source information for page 0. The later
  // floors get a small JSON entry in its place. Images are stored as they are, while JSON and PDF
  // are deflated.
  const std::vector<std::pair<std::string, uint16_t>> expected = {
      {"project.json", ZIP_CM_DEFLATE},
      {"floorplan.png", ZIP_CM_STORE},
      {"floorplan-source.pdf", ZIP_CM_DEFLATE},
      {"floors/1/floorplan.png", ZIP_CM_STORE},
      {"floors/1/floorplan-source.json", ZIP_CM_DEFLATE},
      {"floors/2/floorplan.png", ZIP_CM_STORE},
      {"floors/2/floorplan-source.json", ZIP_CM_DEFLATE},
  };
  // Ends the test on a wrong count, since the loop indexes both lists together.
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const testing::CentralEntry& e = entries[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.name, expected[i].first);
    EXPECT_EQ(e.method, expected[i].second);
    // In the DOS format 0x0021 is 1 January 1980. With the time also fixed at 0, the archive does
    // not depend on when it was saved.
    EXPECT_EQ(e.dos_date, 0x0021);
    EXPECT_EQ(e.dos_time, 0);
    // The high 16 bits hold the Unix mode: a regular file, readable by all and writable by its
    // owner.
    EXPECT_EQ(e.external_attributes, 0100644u << 16);
    EXPECT_EQ(e.made_by >> 8, ZIP_OPSYS_UNIX);
    EXPECT_EQ(e.flags & 1, 0);  // not encrypted
    EXPECT_EQ(e.local_extra, 0);
    EXPECT_EQ(e.central_extra, 0);
    EXPECT_EQ(e.comment, 0);
  }
  EXPECT_EQ(entry_text(archive, "floors/1/floorplan-source.json"), R"({"page":1,"same_as":0})");
  EXPECT_EQ(entry_text(archive, "floors/2/floorplan-source.json"), R"({"page":2,"same_as":0})");
  const std::string json = entry_text(archive, "project.json");
  // rfind with start position 0 can only match at the beginning, so this is a "starts with" check
  // on the header fields and their indentation.
  EXPECT_EQ(json.rfind("{\n  \"format\": \"varnoke-project\",\n  \"format_version\": 3,\n"
                       "  \"generator\": \"Varnoke Heatmap 0.2.0\",\n  \"project\": {\n",
                       0),
            0u);
  EXPECT_EQ(json.back(), '}');

  auto back = read_from_memory(archive);
  ASSERT_TRUE(back.ok()) << describe_file_error(back.error());
  EXPECT_EQ(back.value(), file);  // each floor has its own copy of the PDF and its page
}

TEST(ProjectArchive, EntriesWrittenPerKindOfPlan) {
  const std::vector<uint8_t> pdf_a = fake_bytes("A", 500), pdf_b = fake_bytes("B", 500);
  struct Case {
    const char* what;
    std::vector<StoredPlan> plans;
    std::vector<std::string> entries;  // after project.json
    std::vector<StoredPlan> read_back;
  };
  const StoredPlan png = png_plan("p");
  StoredPlan jpg_a_page0{RasterBytes{"jpg", fake_bytes("j")}, pdf_a, 0};
  StoredPlan png_a_page0 = png;
  png_a_page0.pdf = pdf_a;
  StoredPlan b_page3{std::nullopt, pdf_b, 3};
  const StoredPlan none{};
  // The page number has no PDF to refer to. No source entry is written for it, and the plan reads
  // back as a plain PNG on page 0.
  const StoredPlan page_without_pdf{png.raster, std::nullopt, 4};
  // Each case lists the entries expected after project.json and the plans expected back. A floor
  // that shares a PDF needs its source entry even on page 0, because that entry names the floor
  // holding the PDF. A floor with its own PDF needs one only when the page is not 0.
  const std::vector<Case> cases = {
      {"one png floor", {png}, {"floorplan.png"}, {png}},
      {"no plan at all", {none, png}, {"floors/1/floorplan.png"}, {none, png}},
      {"page without a pdf", {page_without_pdf}, {"floorplan.png"}, {png}},
      {"same pdf on page 0 still names its floor",
       {jpg_a_page0, png_a_page0},
       {"floorplan.jpg", "floorplan-source.pdf", "floors/1/floorplan.png", "floors/1/floorplan-source.json"},
       {jpg_a_page0, png_a_page0}},
      {"own pdf past page 0",
       {png, b_page3},
       {"floorplan.png", "floors/1/floorplan-source.pdf", "floors/1/floorplan-source.json"},
       {png, b_page3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjectFile file{project_with_floors(c.plans.size()), c.plans};
    const std::vector<uint8_t> archive = write_to_memory(file);
    // central_directory needs a place for the comment length, which is of no interest here.
    uint16_t comment = 0;
    std::vector<std::string> names;
    for (const auto& e : testing::central_directory(archive, &comment)) names.push_back(e.name);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "project.json");
    // The order counts too, as the names are compared as a list in directory order.
    EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), c.entries);
    auto back = read_from_memory(archive);
    ASSERT_TRUE(back.ok()) << describe_file_error(back.error());
    EXPECT_EQ(back->plans, c.read_back);
  }
}

TEST(ProjectArchive, LegacySingleFloorFileOpensWithThicknessesFilled) {
  const std::string json = testing::read_text_file(VARNOKE_TEST_DATA "/project/legacy_v1_project.json");
  ASSERT_FALSE(json.empty());
  // The six raster bytes are no image. The reader takes them as they are and only lower-cases the
  // extension from PNG to png.
  auto r = read_from_memory(make_zip({stored("project.json", json), stored("floorplan.PNG", "raster")}));
  ASSERT_TRUE(r.ok()) << describe_file_error(r.error());
  const Project& p = r->project;
  EXPECT_EQ(p.name, "Old office");
  EXPECT_EQ(p.floor_count(), 1u);
  EXPECT_EQ(p.floor_info, FloorInfo{});
  EXPECT_EQ(p.plan.width_px, 640u);
  // Stops here if the calibration is absent, since the next line reads through it.
  ASSERT_TRUE(p.plan.calibration);
  EXPECT_EQ(p.plan.calibration->distance_m, 10.0f);
  ASSERT_EQ(p.walls.size(), 1u);
  ASSERT_EQ(p.aps.size(), 1u);
  EXPECT_EQ(p.aps[0].id, 7u);
  EXPECT_EQ(p.aps[0].radios.at(0).channel, (Channel{Band::G5, 36, ChannelWidth::Mhz40}));
  const auto& m = p.materials.materials;
  // The checks below index four entries, so a different count has to end the test first.
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].thickness_cm, std::optional<float>(20.0f));  // preset "Concrete"
  EXPECT_EQ(m[1].thickness_cm, std::nullopt);                 // "concrete": letter case counts
  EXPECT_EQ(m[2].thickness_cm, std::nullopt);                 // the "Glass" preset has none
  EXPECT_EQ(m[3].thickness_cm, std::optional<float>(30.0f));  // kept
  ASSERT_EQ(r->plans.size(), 1u);
  EXPECT_EQ(r->plans[0].raster, (RasterBytes{"png", bytes_of("raster")}));
}

// How the reader picks entries out of archives the writer would never make.
TEST(ProjectArchive, ReaderEntryRules) {
  // Shared by the cases below, so each of them differs only in the entries around the same valid
  // project.
  const std::string two_floors = *project_json_text(project_to_repr(project_with_floors(2)));
  const std::string pdf = "%PDF-1.4 b";
  // The expectations default to an empty floor 0 raster, no PDF on floor 1 and page 0. A case that
  // only has to open therefore needs no more than an empty error.
  struct Case {
    const char* what;
    std::vector<RawEntry> entries;
    std::string error;  // empty: opens
    std::optional<RasterBytes> raster0{};
    std::optional<std::vector<uint8_t>> pdf1{};
    uint64_t page1 = 0;
  };
  // The first byte 0xFF selects the reserved deflate block type, so inflating fails at once with a
  // zlib data error. This must be reported against the entry, not passed over as a missing raster.
  RawEntry bad_deflate{"floorplan.png", "\xff\xff\xff\xff not deflate", true, 20, true};
  // Entries are matched by exact name and folder, and only the extension may vary in case. Source
  // information is applied after the PDFs are found: same_as replaces the floor's own PDF if it
  // names an earlier floor, even one without a PDF, and is ignored for a later floor. The page
  // survives only if a PDF is left at the end.
  const std::vector<Case> cases = {
      {"only Project.json", {stored("Project.json", two_floors)}, "invalid file: missing project.json"},
      {"project.json twice: the later stands",
       {stored("project.json", "{oops"), stored("project.json", two_floors)},
       ""},
      {"upper-case name is no raster",
       {stored("project.json", two_floors), stored("FLOORPLAN.png", "x")},
       ""},
      {"extension lower-cased",
       {stored("project.json", two_floors), stored("floorplan.PNG", "x")},
       "",
       RasterBytes{"png", bytes_of("x")}},
      {"empty extension",
       {stored("project.json", two_floors), stored("floorplan.", "x")},
       "invalid project archive: the floor plan entry \"floorplan.\" has no usable extension"},
      {"extension with a space",
       {stored("project.json", two_floors), stored("floorplan.p g", "x")},
       "invalid project archive: the floor plan entry \"floorplan.p g\" has no usable extension"},
      {"a folder is no raster", {stored("project.json", two_floors), stored("floorplan.png/x", "x")}, ""},
      {"first raster in directory order",
       {stored("project.json", two_floors), stored("floorplan.jpg", "j"), stored("floorplan.png", "p")},
       "",
       RasterBytes{"jpg", bytes_of("j")}},
      {"rasters of other folders are not floor 0's",
       {stored("project.json", two_floors), stored("floors/1/floorplan.jpg", "1"),
        stored("x/floorplan.png", "x"), stored("floorplan.x/floorplan.png", "y"),
        stored("floorplan.png", "p")},
       "",
       RasterBytes{"png", bytes_of("p")}},
      {"files of floors the project lacks are ignored",
       {stored("project.json", two_floors), stored("floors/3/floorplan.png", "x")},
       ""},
      {"same_as of a later floor keeps the own pdf",
       {stored("project.json", two_floors), stored("floors/1/floorplan-source.pdf", pdf),
        stored("floors/1/floorplan-source.json", R"({"page":2,"same_as":5})")},
       "",
       std::nullopt,
       bytes_of(pdf),
       2},
      {"same_as of a floor without pdf drops the own pdf",
       {stored("project.json", two_floors), stored("floors/1/floorplan-source.pdf", pdf),
        stored("floors/1/floorplan-source.json", R"({"page":0,"same_as":0})")},
       ""},
      // The writer records no page without a PDF, so none is kept on reading.
      {"a page without a pdf reads as page 0",
       {stored("project.json", two_floors), stored("floors/1/floorplan-source.json", R"({"page":3})")},
       ""},
      {"a page whose same_as floor has no pdf reads as page 0",
       {stored("project.json", two_floors), stored("floors/1/floorplan-source.pdf", pdf),
        stored("floors/1/floorplan-source.json", R"({"page":2,"same_as":0})")},
       ""},
      {"negative page",
       {stored("project.json", two_floors), stored("floors/1/floorplan-source.json", R"({"page":-1})")},
       "invalid project data: invalid value: integer `-1`, expected u64 at line 1 column 10"},
      {"source information that is a string",
       {stored("project.json", two_floors), stored("floors/1/floorplan-source.json", R"("x")")},
       "invalid project data: invalid type: string \"x\", expected struct SourceInfo at line 1 column 3"},
      {"damaged raster is an archive error",
       {stored("project.json", two_floors), bad_deflate},
       "invalid project archive: cannot read floorplan.png: Zlib error: data error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = read_from_memory(make_zip(c.entries));
    if (!c.error.empty()) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(describe_file_error(r.error()), c.error);
      // A refused case has no plans to compare.
      continue;
    }
    ASSERT_TRUE(r.ok()) << describe_file_error(r.error());
    // The list has one plan per floor of the project, however many entries the archive holds.
    ASSERT_EQ(r->plans.size(), 2u);
    EXPECT_EQ(r->plans[0].raster, c.raster0);
    EXPECT_EQ(r->plans[1].pdf, c.pdf1);
    EXPECT_EQ(r->plans[1].page, c.page1);
  }
}

TEST(ProjectArchive, DamagedContainersAndEntries) {
  auto not_zip = read_from_memory(bytes_of("this is no archive at all"));
  ASSERT_FALSE(not_zip.ok());
  EXPECT_EQ(not_zip.error().kind, FileError::Kind::Archive);

  // A PDF that exists but cannot be read is reported, never taken as missing.
  const std::string one_floor = *project_json_text(project_to_repr(project_with_floors(1)));
  // The text is 19 bytes long and is declared as such below, so the size agrees and only the
  // checksum can fail.
  const std::string deflated = testing::raw_deflate("%PDF-1.4 whole file");
  // The CRC is taken over the compressed bytes, so it cannot match.
  RawEntry pdf{"floorplan-source.pdf", deflated, true, 19, true};
  auto r = read_from_memory(make_zip({stored("project.json", one_floor), pdf}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(describe_file_error(r.error()),
            "invalid project archive: cannot read floorplan-source.pdf: CRC error");
}

TEST(ProjectArchive, DeflateBombsAreRefusedWithinTheCap) {
  const std::string one_floor = *project_json_text(project_to_repr(project_with_floors(1)));
  // A raster that inflates past a small cap, whatever size its headers claim.
  for (std::optional<uint32_t> declared : {std::optional<uint32_t>(), std::optional<uint32_t>(100)}) {
    // Three MiB of zeros against a cap of one. The first round names no size, the second claims
    // 100 bytes, and neither may get the raster through.
    RawEntry raster{"floorplan.png", std::string(3 << 20, '\0'), true, declared, false};
    std::vector<RawEntry> entries = {stored("project.json", one_floor), raster};
    ArchiveLimits limits;
    limits.plan_bytes = 1 << 20;
    auto r = read_project_file_limited(std::make_unique<MemoryReader>(make_zip(entries)), limits);
    ASSERT_FALSE(r.ok());
    // Only the kind is compared, because the two rounds may be stopped by different checks.
    EXPECT_EQ(r.error().kind, FileError::Kind::Archive) << r.error().message;
  }
  // project.json at its real cap of 256 MiB.
  std::string spaces = testing::raw_deflate_repeated(' ', kMaxProjectJsonBytes + 1);
  RawEntry json{"project.json", spaces, true, static_cast<uint32_t>(kMaxProjectJsonBytes + 1), true};
  auto r = read_from_memory(make_zip({json}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(describe_file_error(r.error()),
            "invalid project archive: project.json is larger than the limit of 256 MiB");
}

TEST(ProjectArchive, AllEntriesOfOneReadShareABudget) {
  // Makes a compressible raster under the name the reader looks for: floor 0 at the top of the
  // archive, the others in their numbered folder.
  auto zeros_raster = [](std::size_t floor, std::size_t bytes) {
    const std::string name =
        (floor == 0 ? std::string() : "floors/" + std::to_string(floor) + "/") + "floorplan.png";
    return RawEntry{name, std::string(bytes, '\0'), true, std::nullopt, false};
  };
  // The per-entry cap is 4 MiB and the total 10 MiB. Three rasters of 3 MiB make 9 and pass; four
  // make 12 and are refused, though each is within its own cap.
  ArchiveLimits limits;
  limits.plan_bytes = 4 << 20;
  limits.total_bytes = 10 << 20;
  struct Case {
    std::size_t floors;
    std::string error;  // empty: opens
  };
  // Each raster (3 MiB) is under the per-entry cap; four of them are not
  // under the total.
  const Case cases[] = {
      {3, ""},
      {4, "invalid project archive: the project's plan files exceed 10 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floors);
    std::vector<RawEntry> entries = {
        stored("project.json", *project_json_text(project_to_repr(project_with_floors(c.floors))))};
    for (std::size_t i = 0; i < c.floors; ++i) entries.push_back(zeros_raster(i, 3 << 20));
    auto r = read_project_file_limited(std::make_unique<MemoryReader>(make_zip(entries)), limits);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << describe_file_error(r.error());
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(describe_file_error(r.error()), c.error);
    }
  }

  // Headers that understate the sizes do not get past the budget either.
  std::vector<RawEntry> lying = {
      stored("project.json", *project_json_text(project_to_repr(project_with_floors(2))))};
  // The two rasters really inflate to 6 MiB, which is within both limits. The refusal therefore
  // comes from the false size of 100 bytes and not from the budget.
  for (std::size_t i = 0; i < 2; ++i) {
    RawEntry raster = zeros_raster(i, 3 << 20);
    raster.declared_size = 100;
    lying.push_back(raster);
  }
  auto understated = read_project_file_limited(std::make_unique<MemoryReader>(make_zip(lying)), limits);
  ASSERT_FALSE(understated.ok());
  EXPECT_EQ(describe_file_error(understated.error()),
            "invalid project archive: floorplan.png is larger than its directory record says");

  // Forty directory records naming the data of one entry are refused before
  // any of it is inflated.
  std::vector<RawEntry> aliased = {
      stored("project.json", *project_json_text(project_to_repr(project_with_floors(40)))),
      zeros_raster(0, 1 << 20)};
  std::vector<AliasRecord> aliases;
  // Only the name is wanted from the helper, hence the size 0. The 1 is the raster's place in the
  // list above, after project.json, so all 39 records point at the same data.
  for (std::size_t i = 1; i < 40; ++i) aliases.push_back({zeros_raster(i, 0).name, 1});
  auto r = read_from_memory(make_zip(aliased, aliases));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(describe_file_error(r.error()),
            "invalid project archive: the entries \"floorplan.png\" and \"floors/1/floorplan.png\" share "
            "their data");
}

// Fifteen floors whose records all name one raster's data are refused
// whichever end record libzip reads the directory from.
TEST(ProjectArchive, SharedDataIsFoundInTheDirectoryLibzipReads) {
  // One raster for floor 0 and fifteen aliases give each of the sixteen floors a record, with only
  // one copy of the data in the file.
  const std::vector<RawEntry> entries = {
      stored("project.json", *project_json_text(project_to_repr(project_with_floors(16)))),
      RawEntry{"floorplan.png", std::string(1 << 20, '\0'), true, std::nullopt, false}};
  std::vector<AliasRecord> aliases;
  for (std::size_t i = 1; i < 16; ++i)
    aliases.push_back({"floors/" + std::to_string(i) + "/floorplan.png", 1});
  // The start of a zip end-of-directory record. The full record has 22 bytes, so the cases below
  // add 18 to it.
  const std::string signature = "PK\5\6";
  const std::string shared =
      "invalid project archive: the entries \"floorplan.png\" and \"floors/1/floorplan.png\" share their "
      "data";
  struct Case {
    const char* what;
    testing::ZipTail tail;
    std::string error;
  };
  // Filled with 0xFF the appended record is nonsense and has to be passed over. Filled with zeros
  // it is a well-formed record of an empty directory, so the archive seems to hold nothing and
  // project.json is missing. The expected error shows which directory was used.
  const Case cases[] = {
      {"one end record", {}, shared},
      // libzip takes the real end record; a signature after it must not hide it.
      {"a broken end record in the comment", {signature + std::string(18, '\xff'), std::nullopt}, shared},
      // libzip reads the Zip64 end record whenever its locator is there.
      {"a Zip64 end record naming more records than the plain one", {"", 2}, shared},
      // A valid empty directory after the real one is what libzip reads here
      // (the aliases' names differ from their local headers), and so does
      // the check.
      {"an empty end record in the comment",
       {signature + std::string(18, '\0'), std::nullopt},
       "invalid file: missing project.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tail goes after the same entries and aliases each time, so only the way to the directory
    // differs between cases.
    auto r = read_from_memory(make_zip(entries, aliases, c.tail));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(describe_file_error(r.error()), c.error);
  }
}

// Where an entry's data lies is its own local header's word: headers placed
// inside other entries' headers, or data reaching into the directory, are
// refused before anything is inflated.
TEST(ProjectArchive, EntriesPlacedByTheirLocalHeadersMayNotMeet) {
  const std::string two = *project_json_text(project_to_repr(project_with_floors(2)));
  // The last entry's local extra length, raised so that its data would
  // start inside the directory.
  std::vector<uint8_t> into_directory =
      make_zip({stored("project.json", two), stored("floors/1/floorplan.png", "raster bytes")});
  // A local header is 30 fixed bytes plus the name, and the stored JSON follows it directly. The
  // sum is where the second entry's header begins.
  const std::size_t last_local = 30 + std::string("project.json").size() + two.size();
  // Byte 28 is the low byte of the extra-field length. Raising it to 64 moves the data start 64
  // bytes on, past the 12 raster bytes and 52 bytes into the directory.
  into_directory[last_local + 28] = 0x40;
  // Eight floors of 4 MiB, each header nested in the one before, all eight
  // inflating one copy of the data: 32 MiB from a file of some 40 KB.
  constexpr uint32_t kRaster = 4 << 20;
  const std::string zeros(kRaster, '\0');
  // The checksum is the right one for the inflated data, so the nested archive can be refused only
  // for its layout.
  const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), kRaster));
  struct Case {
    const char* what;
    std::vector<uint8_t> archive;
    std::string error;
  };
  // The first case must be caught by comparing where data starts according to the local headers.
  // The second has no overlap between entries and needs the comparison with the start of the
  // directory.
  const Case cases[] = {
      {"local headers nested so that all data starts at one offset",
       testing::nested_local_headers(*project_json_text(project_to_repr(project_with_floors(8))), 8,
                                     testing::raw_deflate_repeated('\0', kRaster), kRaster, crc),
       "invalid project archive: the entries \"floorplan.png\" and \"floors/1/floorplan.png\" share their "
       "data"},
      {"data that starts inside the directory", into_directory,
       "invalid project archive: the entry \"floors/1/floorplan.png\" reaches into the archive's directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = read_from_memory(c.archive);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(describe_file_error(r.error()), c.error);
  }
}

// Archives of other zip writers (Info-ZIP with and without Zip64 and
// streamed, Python's zipfile in every method and layout it writes): made by
// the script beside them, and all holding the same project.
TEST(ProjectArchive, ArchivesOfOtherWritersOpen) {
  const char* const files[] = {"infozip.vnk",       "infozip_zip64.vnk",   "infozip_streamed.vnk",
                               "python_stored.vnk", "python_deflated.vnk", "python_bzip2.vnk",
                               "python_zip64.vnk",  "python_streamed.vnk", "python_comments.vnk"};
  // Keeps the project of the first archive; the later ones are compared with it as a whole.
  std::optional<ProjectFile> first;
  for (const char* name : files) {
    SCOPED_TRACE(name);
    auto r = open_project_file(std::string(VARNOKE_TEST_DATA "/project/other_writers/") + name);
    ASSERT_TRUE(r.ok()) << describe_file_error(r.error());
    ASSERT_EQ(r->plans.size(), 2u);
    // Checked before the lines below read through these optionals.
    ASSERT_TRUE(r->plans[0].raster && r->plans[1].raster && r->plans[0].pdf);
    EXPECT_EQ(r->plans[0].raster->bytes.size(), 1024u);
    EXPECT_EQ(r->plans[1].raster->bytes.size(), 700u);
    // Floor 1 shows page 1 of the same PDF, so both floors must come back with equal bytes.
    EXPECT_EQ(r->plans[1].pdf, r->plans[0].pdf);
    EXPECT_EQ(r->plans[1].page, 1u);
    if (!first)
      first = std::move(r).value();
    else
      EXPECT_TRUE(*r == *first);
  }
}

// Two end records whose directories agree in sizes and checksums but name
// different copies of the data: libzip reads the second (the first's record
// does not match its local header), so the walk's offsets are not libzip's.
TEST(ProjectArchive, DataReadElsewhereThanTheWalkedRecordSaysIsRefused) {
  const std::string json = *project_json_text(project_to_repr(project_with_floors(1)));
  // Two entries with the same name and the same content. Their sizes and checksums agree, and only
  // the position of their data tells them apart.
  const std::vector<uint8_t> two = make_zip({stored("project.json", json), stored("project.json", json)});
  // Without a comment the end record is the last 22 bytes, and its field at offset 16 holds the
  // start of the directory.
  const uint32_t cd_at = testing::get32(two, two.size() - 22 + 16);
  // A directory record has 46 fixed bytes before the name, so each one here takes 58. This relies
  // on records without extra fields or comments.
  const std::size_t record = 46 + std::string("project.json").size();
  std::string first(two.begin() + cd_at, two.begin() + cd_at + record);
  const std::string second(two.begin() + cd_at + record, two.begin() + cd_at + 2 * record);
  // The name starts at byte 46, so this record now says "Project.json" while its local header
  // still says "project.json".
  first[46] = 'P';  // the record's name, not its local header's
  std::string out(two.begin(), two.begin() + cd_at);
  // Writes the 22 bytes of an end record: signature, two disk numbers as one zero, the record
  // count twice, directory size, directory offset and comment length.
  auto end_record = [&](uint32_t at, uint32_t comment) {
    testing::put32(out, 0x06054b50);
    testing::put32(out, 0);
    testing::put16(out, 1);
    testing::put16(out, 1);
    testing::put32(out, static_cast<uint32_t>(record));
    testing::put32(out, at);
    testing::put16(out, comment);
  };
  out += first;
  // The comment length takes in all that follows, the second record and the second end record, 58
  // + 22 = 80 bytes. Both end records thus fit the end of the file exactly.
  end_record(cd_at, static_cast<uint32_t>(record + 22));
  const auto second_at = static_cast<uint32_t>(out.size());
  out += second;  // inside the comment
  // Directly after its own directory record and with no comment, so this end record closes the
  // file.
  end_record(second_at, 0);
  auto r = read_from_memory(bytes_of(out));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(describe_file_error(r.error()),
            "invalid project archive: an entry's data lies elsewhere than its directory record says");
}

// A writer that fails once `limit` bytes have gone through it, or when closed.
class FailingWriter final : public ByteWriter {
 public:
  FailingWriter(std::unique_ptr<ByteWriter> inner, uint64_t limit, bool fail_close)
      : inner_(std::move(inner)), limit_(limit), fail_close_(fail_close) {}
  // A full disk: nothing may reach past byte `limit` of the file; rewriting
  // earlier bytes (libzip's header updates) still works.
  FileResult<Unit> write(const void* data, std::size_t size) override {
    // Measures the position in the file and not the bytes written so far. A write that would cross
    // the limit is refused whole, and nothing of it reaches the inner writer.
    if (inner_->position() + size > limit_) return err(FileError::io("No space left on device"));
    return inner_->write(data, size);
  }
  FileResult<Unit> seek(uint64_t offset) override { return inner_->seek(offset); }
  uint64_t position() const override { return inner_->position(); }
  FileResult<Unit> close() override {
    // The inner writer is not closed in this case; it is released when this object is destroyed.
    if (fail_close_) return err(FileError::io("Input/output error"));
    return inner_->close();
  }

 private:
  std::unique_ptr<ByteWriter> inner_;
  uint64_t limit_;
  bool fail_close_;
};

TEST(ProjectArchive, FailingWriterLeavesTheTargetUnchangedAndNoTemporaryFile) {
  ProjectFile file{project_with_floors(2), {png_plan("zero"), png_plan("one")}};
  const std::vector<uint8_t> good = write_to_memory(file);
  // Where the second raster's bytes start in a good archive.
  const std::vector<uint8_t>& raster = file.plans[1].raster->bytes;
  // Finding the raster by its bytes works because images are stored uncompressed. If it were not
  // found, the offset would equal the archive size, which the next check catches.
  const auto raster_at = static_cast<uint64_t>(
      std::search(good.begin(), good.end(), raster.begin(), raster.end()) - good.begin());
  ASSERT_LT(raster_at, good.size());

  struct Case {
    const char* what;
    uint64_t limit;
    bool fail_close;
    std::string text;
  };
  // A full disk is an I/O failure wherever the buffer happens to flush,
  // never a damaged archive or bad project data.
  const std::string full = "I/O error: No space left on device";
  // The limits are placed relative to the good archive. Five bytes before the raster lies in its
  // local header, ten bytes after is inside its data, and 30 bytes before the end is in the last
  // directory record, as the end record takes 22. UINT64_MAX is never exceeded, so that case fails
  // only on closing.
  const Case cases[] = {
      {"first byte", 0, false, full},
      {"inside project.json", 100, false, "I/O error: while writing project.json: No space left on device"},
      {"local header of a raster", raster_at - 5, false, full},
      {"inside a raster", raster_at + 10, false,
       "I/O error: while writing floors/1/floorplan.png: No space left on device"},
      {"central directory", good.size() - 30, false, full},
      {"closing", UINT64_MAX, true, "I/O error: Input/output error"},
  };
  const auto dir =
      std::filesystem::temp_directory_path() / ("varnoke-projfile-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto target = dir / "office.vnk";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> sink;
    // First without any file, to check that the error text comes from the writing itself.
    auto direct = write_project_file(
        file, std::make_unique<FailingWriter>(std::make_unique<MemoryWriter>(sink), c.limit, c.fail_close));
    ASSERT_FALSE(direct.ok());
    EXPECT_EQ(describe_file_error(direct.error()), c.text);

    { std::ofstream(target, std::ios::binary) << "previous content"; }
    // The same failure on a real save. The callback opens the path it is given and wraps the file
    // writer, so the failure occurs while the new file is being written.
    auto saved = save_project_file_with(
        file, target, [&](const std::filesystem::path& p) -> FileResult<std::unique_ptr<ByteWriter>> {
          auto inner = create_file_writer(p);
          if (!inner) return err(inner.error());
          return std::unique_ptr<ByteWriter>(
              std::make_unique<FailingWriter>(std::move(inner).value(), c.limit, c.fail_close));
        });
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(describe_file_error(saved.error()), c.text);
    // The new content may take the target's place only once it is complete, so the old text has to
    // be intact whichever step failed.
    EXPECT_EQ(testing::read_text_file(target.string()), "previous content");
    EXPECT_FALSE(std::filesystem::exists(dir / "office.vnk.tmp"));
  }

  // A failed rename (a folder in the target's place) removes the complete
  // temporary file as well.
  const auto blocked = dir / "blocked.vnk";
  // A file cannot be renamed over a folder, so writing succeeds and only the last step fails.
  std::filesystem::create_directories(blocked / "inside");
  auto refused_rename = save_project_file(file, blocked);
  ASSERT_FALSE(refused_rename.ok());
  EXPECT_EQ(refused_rename.error().kind, FileError::Kind::Io);
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
  EXPECT_FALSE(std::filesystem::exists(dir / "blocked.vnk.tmp"));

  // A real write that runs out of room part-way through a raster.
  {
    ProjectFile big{project_with_floors(1),
                    {StoredPlan{RasterBytes{"png", std::vector<uint8_t>(50000, 7)}, std::nullopt, 0}}};
    // The raster is stored uncompressed, so its 50000 bytes cannot fit into a file of at most
    // 20000 and the system refuses the write partway.
    testing::FileSizeLimit limit(20000);
    auto r = save_project_file(big, target);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(describe_file_error(r.error()), "I/O error: while writing floorplan.png: File too large");
  }
  EXPECT_EQ(testing::read_text_file(target.string()), "previous content");
  EXPECT_FALSE(std::filesystem::exists(dir / "office.vnk.tmp"));

  // A project that cannot be written touches nothing on disk.
  ProjectFile bad = file;
  // JSON has no way to write NaN, so the project cannot be turned into text at all.
  bad.project.grid_cell_m = NAN;
  auto refused = save_project_file(bad, target);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, FileError::Kind::Json);
  EXPECT_EQ(testing::read_text_file(target.string()), "previous content");
  EXPECT_FALSE(std::filesystem::exists(dir / "office.vnk.tmp"));

  // And a good save replaces the target and reopens equal.
  ASSERT_TRUE(save_project_file(file, target).ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "office.vnk.tmp"));
  auto reopened = open_project_file(target);
  ASSERT_TRUE(reopened.ok()) << describe_file_error(reopened.error());
  EXPECT_EQ(reopened.value(), file);
  std::filesystem::remove_all(dir);

  // The folder was removed just above, so the path is certain not to exist.
  auto missing = open_project_file(dir / "nowhere.vnk");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(describe_file_error(missing.error()), "I/O error: No such file or directory");
}

TEST(ProjectArchive, RasterNamesTheReaderWouldRefuseAreNotWritten) {
  // One extension for each rule: it must not be empty, hold capitals or a slash, or be nine
  // characters long. A name with these would be lost or refused on reading.
  for (const char* ext : {"", "PNG", "p/ng", "ninechars"}) {
    ProjectFile file{project_with_floors(1), {StoredPlan{RasterBytes{ext, {1, 2}}, std::nullopt, 0}}};
    std::vector<uint8_t> out;
    auto r = write_project_file(file, std::make_unique<MemoryWriter>(out));
    ASSERT_FALSE(r.ok()) << ext;
    // The message counts floors from 1, so the plan at index 0 is floor 1.
    EXPECT_EQ(describe_file_error(r.error()),
              "invalid project archive: the plan image of floor 1 has the unusable "
              "extension \"" +
                  std::string(ext) + "\"");
    // The extension is checked before the first byte goes out, so a refused project leaves no
    // partial archive.
    EXPECT_TRUE(out.empty());
  }
}

TEST(ProjectArchive, TemporaryPathNextToTarget) {
  // The last extension is replaced by .vnk.tmp, whatever it was, and a name without one gets it
  // appended. Names that differ only in that extension therefore share a temporary path. A leading
  // dot does not start an extension, so ".hidden" is kept whole.
  const std::pair<const char*, const char*> cases[] = {
      {"office.vnk", "office.vnk.tmp"},   {"office.amtide", "office.vnk.tmp"},  {"office", "office.vnk.tmp"},
      {"dir/a.b.vnk", "dir/a.b.vnk.tmp"}, {"/x/.hidden", "/x/.hidden.vnk.tmp"},
  };
  for (const auto& [path, tmp] : cases)
    EXPECT_EQ(project_temp_path(path), std::filesystem::path(tmp)) << path;
}

// A save replaces the file a link leads to, keeps its permission bits, and
// works for names up to the system's limit, where "<name>.vnk.tmp" would not fit.
TEST(ProjectArchive, SaveFollowsLinksKeepsPermissionsAndTakesLongNames) {
  const ProjectFile file{project_with_floors(1), {png_plan("saved")}};
  const auto dir =
      std::filesystem::temp_directory_path() / ("varnoke-projsave-" + std::to_string(::getpid()));
  // Clears what an interrupted run under the same process id may have left, since the folder's
  // full contents are compared at the end.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "real");
  const auto real = dir / "real" / "office.vnk";
  { std::ofstream(real) << "old"; }
  // Readable by the owner only, which differs from the usual mode of a new file, so a lost
  // permission would show.
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  // The link text is relative and is resolved from the link's own folder, not from the working
  // directory.
  std::filesystem::create_symlink("real/office.vnk", dir / "link.vnk");
  // Exactly NAME_MAX characters with the ending. Four more for ".tmp" would exceed what the file
  // system takes, so the save needs another temporary name.
  const auto long_name = dir / (std::string(NAME_MAX - 4, 'p') + ".vnk");

  for (const auto& target : {dir / "link.vnk", long_name}) {
    SCOPED_TRACE(target.filename().string().substr(0, 16));
    auto saved = save_project_file(file, target);
    ASSERT_TRUE(saved.ok()) << describe_file_error(saved.error());
    auto reopened = open_project_file(target);
    ASSERT_TRUE(reopened.ok()) << describe_file_error(reopened.error());
    EXPECT_EQ(reopened.value(), file);
  }
  // A rename onto the link's own path would have replaced the link with a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.vnk"));
  struct stat st {};
  // Looks at the real file and not the link. Its content is new but its mode must still be the one
  // set before.
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Lists the whole tree, which finds a leftover temporary file under any name and in either
  // folder.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    left.push_back(e.path().lexically_relative(dir).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{"link.vnk", long_name.filename().string(), "real", "real/office.vnk"}));
  std::filesystem::remove_all(dir);
}

TEST(ProjectArchive, RepeatedAccessPointIdsAreRenumbered) {
  struct Case {
    std::vector<std::vector<uint32_t>> ids;  // per floor
    std::vector<std::vector<uint32_t>> expected;
  };
  // The first holder of an id keeps it, and each repeat gets the next number above the highest id
  // in the whole project: with 4 and 9 in use, the second 4 becomes 10. When the highest is
  // UINT32_MAX there is nothing above it, so numbering goes on from the bottom and takes 1, as 0
  // is in use. Ids without repeats stay as they are.
  const std::vector<Case> cases = {
      {{{5, 5, 2}, {5}}, {{5, 6, 2}, {7}}},
      {{{1, 2}, {3}}, {{1, 2}, {3}}},
      {{{4}, {9, 4}}, {{4}, {9, 10}}},
      {{{UINT32_MAX, UINT32_MAX, 0}}, {{UINT32_MAX, 1, 0}}},
  };
  for (const Case& c : cases) {
    Project p = project_with_floors(c.ids.size());
    for (std::size_t f = 0; f < c.ids.size(); ++f) {
      // Selects the floor whose list p.aps shows, so the clearing and filling below affect that
      // floor alone.
      set_active_floor(p, f);
      // The helper has put one access point on each floor, which would add ids the case does not
      // list.
      p.aps.clear();
      for (uint32_t id : c.ids[f])
        p.aps.push_back(AccessPoint{id, "", "", "", {}, 0, 0, Mount::Ceiling, {}, {}});
    }
    // Through the reader, as a user's file would be.
    auto r = read_from_memory(make_zip({stored("project.json", *project_json_text(project_to_repr(p)))}));
    ASSERT_TRUE(r.ok()) << describe_file_error(r.error());
    std::vector<std::vector<uint32_t>> got;
    for (std::size_t f = 0; f < c.ids.size(); ++f) {
      got.emplace_back();
      // Reads each floor through a view, so the result does not depend on which floor is active.
      for (const AccessPoint& ap : floor_view(r->project, f).aps) got.back().push_back(ap.id);
    }
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace varnoke
