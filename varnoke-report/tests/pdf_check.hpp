/*
 * Runs PDF command-line tools on a file and turns what they print or write into strings, words and
 * images that tests can compare. Tool runs go through tool_output, which records a test failure
 * itself and returns whatever text it got, so the parsers behind it have to cope with empty input.
 * The tabular tools share table_rows, while the functions that yield images read PNG files back
 * from a TempDir the caller keeps alive. A test first stores its bytes with write_file, then
 * passes the path to the checks.
 */
#pragma once

// Checks a PDF the way a reader sees it, through qpdf and poppler's tools run
// with an argument vector. A missing tool fails the test: CI installs them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <varnoke/core/process.hpp>
#include <varnoke/io/plan_import.hpp>

namespace varnoke::pdf::testing {

// A private folder per test process, removed at exit of the test.
class TempDir {
 public:
  // The process id keeps test processes running side by side apart, and the atomic counter does
  // the same for several objects within one process.
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("varnoke-report-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would own the same folder, and the first destructor would remove it under the other
  // object.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Returns the path so the call can be nested in a check. The stream is closed on return, so the
// bytes are on disk before a tool opens the file.
inline std::filesystem::path write_file(const std::filesystem::path& path,
                                        const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Runs a tool; a tool that cannot start or fails is a test failure.
inline std::string tool_output(const std::vector<std::string>& argv) {
  // The checks are EXPECT because gtest's ASSERT macros need a function returning void. After a
  // non-zero exit the output is still returned, so callers can show it.
  auto out = run_and_capture(argv);
  EXPECT_TRUE(out) << argv[0] << " could not be started (install it through scripts/deps.txt)";
  if (!out) return {};
  EXPECT_EQ(out->exit_code, 0) << argv[0] << " failed";
  return out->standard_output;
}

// Splits at runs of white space, so a cell containing a space takes several fields: "Type 1"
// becomes "Type" and "1".
inline std::vector<std::string> fields_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> f;
  for (std::string t; in >> t;) f.push_back(t);
  return f;
}

// Rows of a tool's table after its line of dashes.
inline std::vector<std::vector<std::string>> table_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  bool body = false;
  for (std::string line; std::getline(in, line);) {
    if (body && !line.empty()) rows.push_back(fields_of(line));
    // Tested after the push, so the line of dashes is not taken for a row itself.
    if (line.rfind("---", 0) == 0) body = true;
  }
  return rows;
}

// The checks every file gets: qpdf finds no error nor warning (exit 0, as
// warnings exit 3), the fonts are exactly the two standard ones, not
// embedded, and pdfinfo reads the page count and the title.
inline void expect_sound_pdf(const std::filesystem::path& file, int pages, const std::string& title) {
  const std::string check = tool_output({"qpdf", "--check", file.string()});
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;

  std::set<std::string> names;
  for (const auto& row : table_rows(tool_output({"pdffonts", file.string()}))) {
    // Guards the indexing below. The type fills fields 1 and 2, which puts the encoding at 3 and
    // the embedded flag at 4.
    ASSERT_GE(row.size(), 5u);
    names.insert(row[0]);
    EXPECT_EQ(row[1] + " " + row[2], "Type 1") << row[0];
    EXPECT_EQ(row[3], "WinAnsi") << row[0];
    EXPECT_EQ(row[4], "no") << row[0] << " is embedded";
  }
  // Comparing the whole set also catches an empty table, for which the loop above checks nothing.
  EXPECT_EQ(names, (std::set<std::string>{"Helvetica", "Helvetica-Bold"}));

  const std::string info = tool_output({"pdfinfo", "-enc", "UTF-8", file.string()});
  std::istringstream in(info);
  std::string got_title, got_pages;
  for (std::string line; std::getline(in, line);) {
    // Cutting at the first colon keeps any further colon inside the value, as a title may hold
    // one.
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    const auto start = line.find_first_not_of(' ', colon + 1);
    const std::string value = start == std::string::npos ? "" : line.substr(start);
    if (key == "Title") got_title = value;
    if (key == "Pages") got_pages = value;
  }
  EXPECT_EQ(got_pages, std::to_string(pages));
  EXPECT_EQ(got_title, title);
}

inline std::string pdf_text(const std::filesystem::path& file) {
  // The final "-" sends the text to standard output instead of a file.
  return tool_output({"pdftotext", "-enc", "UTF-8", "-layout", file.string(), "-"});
}

struct Word {
  int page = 0;
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  std::string text;
};

// The words of `pdftotext -bbox`, with their page numbers from 1.
inline std::vector<Word> pdf_words(const std::filesystem::path& file) {
  const std::string html = tool_output({"pdftotext", "-enc", "UTF-8", "-bbox", file.string(), "-"});
  std::vector<Word> words;
  int page = 0;
  std::size_t pos = 0;
  // Skips the name plus the two characters =" and lets stod stop at the closing quote. For
  // xMin="72.5" the number starts 6 characters after the match. A missing attribute gives 0.
  auto attr = [&](const std::string& tag, const char* name) {
    const auto at = tag.find(std::string(name) + "=\"");
    return at == std::string::npos ? 0.0 : std::stod(tag.substr(at + std::string(name).size() + 2));
  };
  while ((pos = html.find('<', pos)) != std::string::npos) {
    const auto end = html.find('>', pos);
    const std::string tag = html.substr(pos, end - pos + 1);
    // Counted at the opening tag, so the words that follow carry the right page, starting from 1.
    if (tag.rfind("<page", 0) == 0) ++page;
    if (tag.rfind("<word", 0) == 0) {
      const auto close = html.find("</word>", end);
      words.push_back({page, attr(tag, "xMin"), attr(tag, "yMin"), attr(tag, "xMax"), attr(tag, "yMax"),
                       html.substr(end + 1, close - end - 1)});
    }
    pos = end;
  }
  return words;
}

struct ListedImage {
  int page = 0;
  uint32_t width = 0, height = 0;
  std::string color;
  int bpc = 0;
};

inline std::vector<ListedImage> pdf_image_list(const std::filesystem::path& file) {
  std::vector<ListedImage> out;
  for (const auto& row : table_rows(tool_output({"pdfimages", "-list", file.string()}))) {
    // Page, width, height, color and bits per component are columns 0, 3, 4, 5 and 7, so a shorter
    // row cannot be read.
    if (row.size() < 8) continue;
    out.push_back({std::stoi(row[0]), static_cast<uint32_t>(std::stoul(row[3])),
                   static_cast<uint32_t>(std::stoul(row[4])), row[5], std::stoi(row[7])});
  }
  return out;
}

// A failed decode gives an empty image, so callers check the size before they index pixels.
inline Rgba8Image decode_png_file(const std::filesystem::path& png) {
  const auto bytes = read_file(png);
  auto decoded = decode_plan_image("png", bytes);
  EXPECT_TRUE(decoded) << png;
  return decoded ? *decoded : Rgba8Image{};
}

// Each image of the file as pdfimages extracts it, in file order.
inline std::vector<Rgba8Image> pdf_extracted_images(const std::filesystem::path& file, const TempDir& dir) {
  // The folder must hold no "img-" files from an earlier call, as they would join the result.
  const auto prefix = dir.path() / "img";
  tool_output({"pdfimages", "-png", file.string(), prefix.string()});
  std::vector<std::filesystem::path> pngs;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("img-", 0) == 0) pngs.push_back(e.path());
  // Directory order is unspecified. The tool pads its numbers with zeros (img-000, img-001), so
  // sorting by name restores file order.
  std::sort(pngs.begin(), pngs.end());
  std::vector<Rgba8Image> out;
  for (const auto& p : pngs) out.push_back(decode_png_file(p));
  return out;
}

// One page rendered by poppler at `dpi`.
inline Rgba8Image pdf_render_page(const std::filesystem::path& file, int page, int dpi, const TempDir& dir) {
  const auto prefix = dir.path() / ("page" + std::to_string(page));
  // With -singlefile the tool adds no page number to the name, so the path read below is known in
  // advance.
  tool_output({"pdftoppm", "-r", std::to_string(dpi), "-f", std::to_string(page), "-l", std::to_string(page),
               "-png", "-singlefile", file.string(), prefix.string()});
  return decode_png_file(prefix.string() + ".png");
}

}  // namespace varnoke::pdf::testing
