#include <varnoke/io/files.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace varnoke
