#include <gtest/gtest.h>

#include <varnoke/app/shell/cmdline.hpp>

namespace varnoke {
namespace {

TEST(StartPath, Classification) {
  struct Case {
    const char* path;
    StartPathKind kind;
  };
  const Case cases[] = {
      {"Office.VNK", StartPathKind::Project},
      {"/home/u/site.Amtide", StartPathKind::Project},
      {"a/b/plan.vnk", StartPathKind::Project},
      {"archive.tar.vnk", StartPathKind::Project},
      {"plan.png", StartPathKind::Plan},
      {"drawing.pdf", StartPathKind::Plan},
      {"README", StartPathKind::Plan},
      {".vnk", StartPathKind::Plan},         // the only dot leads the name
      {"folder.vnk/", StartPathKind::Plan},  // no file name
      {"a/..", StartPathKind::Plan},
      {"name.", StartPathKind::Plan},  // empty extension
      {"plan.vnk.png", StartPathKind::Plan},
      {"plan.vnkx", StartPathKind::Plan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(classify_start_path(c.path), c.kind);
  }
}

TEST(StartPath, ExtensionEdges) {
  EXPECT_EQ(file_extension_of("name."), std::optional<std::string>(""));
  EXPECT_EQ(file_extension_of(".hidden"), std::nullopt);
  EXPECT_EQ(file_extension_of("a/.."), std::nullopt);
  EXPECT_EQ(file_extension_of("x.tar.gz"), std::optional<std::string>("gz"));
}

TEST(StartPath, OnlyTheFirstArgumentCounts) {
  const std::filesystem::path here = "/home/ana/sites";
  const char* none[] = {"varnoke"};
  EXPECT_EQ(start_path_from_args(1, none, here), std::nullopt);
  const char* two[] = {"varnoke", "/data/first.vnk", "second.png"};
  EXPECT_EQ(start_path_from_args(3, two, here), std::filesystem::path("/data/first.vnk"));
  // Bytes that are not UTF-8 are passed on unchanged.
  const char* raw[] = {"varnoke", "/data/caf\xE9.png"};
  EXPECT_EQ(start_path_from_args(2, raw, here)->string(), std::string("/data/caf\xE9.png"));
}

// A relative path names the file in the folder the program started in, and
// is remembered so: started elsewhere later, the Recent entry still opens it.
TEST(StartPath, RelativePathsBecomeAbsoluteAgainstTheStartFolder) {
  struct Case {
    const char* arg;
    const char* folder;
    const char* expected;
  };
  const Case cases[] = {
      {"site1.vnk", "/home/ana/A", "/home/ana/A/site1.vnk"},
      {"../B/site1.vnk", "/home/ana/A",
       "/home/ana/A/../B/site1.vnk"},  // no normalising, no symlinks resolved
      {"./plan.png", "/srv", "/srv/./plan.png"},
      {"/abs/site1.vnk", "/home/ana/A", "/abs/site1.vnk"},
      {"site1.vnk", "", "site1.vnk"},  // no current folder known
  };
  for (const Case& c : cases) {
    const char* argv[] = {"varnoke", c.arg};
    EXPECT_EQ(start_path_from_args(2, argv, c.folder), std::filesystem::path(c.expected)) << c.arg;
  }
}

}  // namespace
}  // namespace varnoke
