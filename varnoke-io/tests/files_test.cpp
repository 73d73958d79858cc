#include <varnoke/io/files.hpp>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

namespace fs = std::filesystem;

class WriteExportFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("varnoke-atomic-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    return out;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir_;
};

TEST_F(WriteExportFile, WritesOrReplacesAndLeavesOnlyTheTarget) {
  const fs::path target = dir_ / "map.png";
  ASSERT_TRUE(write_export_file(target, std::string_view("first")).ok());
  ASSERT_TRUE(write_export_file(target, std::string_view("second")).ok());
  EXPECT_EQ(read(target), "second");
  EXPECT_EQ(names(), std::vector<std::string>{"map.png"});
}

TEST_F(WriteExportFile, AFailedContentKeepsTheOldFileAndRemovesTheTemporary) {
  const fs::path target = dir_ / "report.pdf";
  ASSERT_TRUE(write_export_file(target, std::string_view("old")).ok());
  auto failing = [](ByteWriter& w) -> FileResult<Unit> {
    if (auto r = w.write("partial", 7); !r) return r;
    return err(FileError::io("disk full"));
  };
  auto r = write_export_file(target, failing);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "disk full");
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"report.pdf"});
}

TEST_F(WriteExportFile, AMissingFolderFailsWithTheSystemsText) {
  auto r = write_export_file(dir_ / "gone" / "a.csv", std::string_view("x"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), FileError::from_errno(ENOENT));
  EXPECT_TRUE(names().empty());
}

TEST_F(WriteExportFile, ATargetThatIsAFolderFailsAndStays) {
  fs::create_directory(dir_ / "out.csv");
  EXPECT_FALSE(write_export_file(dir_ / "out.csv", std::string_view("x")).ok());
  EXPECT_TRUE(fs::is_directory(dir_ / "out.csv"));
  EXPECT_EQ(names(), std::vector<std::string>{"out.csv"});
}

// Both ways of replacing a file: an export's unique temporary name and a
// save's fixed one (the target's name plus ".tmp").
struct Replacer {
  const char* what;
  FileResult<Unit> (*write)(const fs::path& target, std::string_view bytes);
};
const Replacer kReplacers[] = {
    {"export", [](const fs::path& t, std::string_view b) { return write_export_file(t, b); }},
    {"save", [](const fs::path& t, std::string_view b) { return replace_file(t, fs::path(t) += ".tmp", b); }},
};

mode_t permissions_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// Names up to the system's limit: a temporary name made by adding to the
// target's would not fit.
TEST_F(WriteExportFile, TargetNamesOfAnyLengthAreReplaced) {
  for (const Replacer& r : kReplacers) {
    for (std::size_t length : {std::size_t{200}, std::size_t{240}, std::size_t{NAME_MAX}}) {
      SCOPED_TRACE(std::string(r.what) + " " + std::to_string(length));
      const std::string name = std::string(length - 4, 'n') + ".csv";
      const fs::path target = dir_ / name;
      ASSERT_TRUE(r.write(target, "first").ok());
      auto second = r.write(target, "second");
      ASSERT_TRUE(second.ok()) << second.error().message;
      EXPECT_EQ(read(target), "second");
      EXPECT_EQ(names(), std::vector<std::string>{name});
      fs::remove(target);
    }
  }
}

// A link at the chosen name stays a link; the file it leads to (through a
// relative and an absolute link, into another folder) gets the content.
TEST_F(WriteExportFile, LinksAreFollowedAndStay) {
  for (const Replacer& r : kReplacers) {
    SCOPED_TRACE(r.what);
    fs::create_directory(dir_ / "real");
    std::ofstream(dir_ / "real" / "plan.png") << "old";
    fs::create_symlink("real/plan.png", dir_ / "relative.png");
    fs::create_symlink(dir_ / "relative.png", dir_ / "absolute.png");
    ASSERT_TRUE(r.write(dir_ / "absolute.png", "new").ok());
    EXPECT_TRUE(fs::is_symlink(dir_ / "absolute.png"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "relative.png"));
    EXPECT_EQ(read(dir_ / "real" / "plan.png"), "new");
    // A link to a file not there yet makes that file.
    fs::create_symlink("real/later.csv", dir_ / "dangling.csv");
    ASSERT_TRUE(r.write(dir_ / "dangling.csv", "made").ok());
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.csv"));
    EXPECT_EQ(read(dir_ / "real" / "later.csv"), "made");
    std::vector<std::string> real;
    for (const auto& e : fs::directory_iterator(dir_ / "real")) real.push_back(e.path().filename().string());
    std::sort(real.begin(), real.end());
    EXPECT_EQ(real, (std::vector<std::string>{"later.csv", "plan.png"}));
    // A loop of links fails and changes nothing.
    fs::create_symlink("loop-b", dir_ / "loop-a");
    fs::create_symlink("loop-a", dir_ / "loop-b");
    auto looped = r.write(dir_ / "loop-a", "x");
    ASSERT_FALSE(looped.ok());
    EXPECT_EQ(looped.error(), FileError::from_errno(ELOOP));
    EXPECT_EQ(names().size(), 6u);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
}

TEST_F(WriteExportFile, AnExistingFileKeepsItsPermissions) {
  for (const Replacer& r : kReplacers) {
    for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
      SCOPED_TRACE(std::string(r.what) + " " + std::to_string(mode));
      const fs::path target = dir_ / "points.csv";
      std::ofstream(target) << "old";
      ASSERT_EQ(::chmod(target.c_str(), mode), 0);
      ASSERT_TRUE(r.write(target, "new").ok());
      EXPECT_EQ(read(target), "new");
      EXPECT_EQ(permissions_of(target), mode);
      fs::remove(target);
    }
  }
}

}  // namespace
}  // namespace varnoke
