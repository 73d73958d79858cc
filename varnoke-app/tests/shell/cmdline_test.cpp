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
  const char* none[] = {"varnoke"};
  EXPECT_EQ(start_path_from_args(1, none), std::nullopt);
  const char* two[] = {"varnoke", "first.vnk", "second.png"};
  EXPECT_EQ(start_path_from_args(3, two), std::filesystem::path("first.vnk"));
  // Bytes that are not UTF-8 are passed on unchanged.
  const char* raw[] = {"varnoke", "caf\xE9.png"};
  EXPECT_EQ(start_path_from_args(2, raw)->string(), std::string("caf\xE9.png"));
}

}  // namespace
}  // namespace varnoke
