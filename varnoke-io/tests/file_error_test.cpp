#include <varnoke/io/file_error.hpp>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

TEST(FileError, TextsHaveTheirKindsPrefix) {
  struct Case {
    FileError error;
    const char* text;
  };
  const Case cases[] = {
      {FileError::version_too_new(4, 3),
       "project format version 4 is newer than the supported version 3; update Varnoke Heatmap"},
      {FileError::invalid_file("missing project.json"), "invalid file: missing project.json"},
      {FileError::unsupported("image type gif"), "unsupported: image type gif"},
      {FileError::json("project has no floors"), "invalid project data: project has no floors"},
      {FileError::io("No such file or directory"), "I/O error: No such file or directory"},
      {FileError::archive("Not a zip archive"), "invalid project archive: Not a zip archive"},
      {FileError::image("bad header"), "image error: bad header"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_file_error(c.error), c.text);
}

}  // namespace
}  // namespace varnoke
