#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <varnoke/app/platform/process.hpp>

// The native file dialogs and the browser, behind small interfaces so that
// the shell's logic runs headless in tests.
namespace varnoke {

struct FileFilter {
  std::string name;                     // shown to the user
  std::vector<std::string> extensions;  // without the dot, lower case
};

// What a file dialog gave: the chosen path; nothing when the user cancelled;
// or, when the dialog could not be shown or failed, the cause (English, as
// the system's own messages are).
struct DialogAnswer {
  std::optional<std::filesystem::path> path;
  std::optional<std::string> failure;
  bool operator==(const DialogAnswer&) const = default;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Blocks until the user picks one existing file.
  virtual DialogAnswer open_file(const std::string& title, const std::vector<FileFilter>& filters) = 0;
  // Blocks until the user names a file to write.
  virtual DialogAnswer save_file(const std::string& title, const std::string& proposed_name,
                                 const std::vector<FileFilter>& filters) = 0;
};

// The argument vector of the zenity dialog. Exposed for tests.
std::vector<std::string> zenity_open_arguments(const std::string& title,
                                               const std::vector<FileFilter>& filters);
std::vector<std::string> zenity_save_arguments(const std::string& title, const std::string& proposed_name,
                                               const std::vector<FileFilter>& filters);
// The answer in zenity's exit code and output: 0 is a choice (an empty one
// counts as a cancel), 1 a cancel, anything else a failure. `output` is none
// when zenity could not be started.
DialogAnswer zenity_answer(std::optional<ProcessOutput> output);

// Dialogs shown by the zenity program.
class ZenityFileDialogs final : public FileDialogs {
 public:
  DialogAnswer open_file(const std::string& title, const std::vector<FileFilter>& filters) override;
  DialogAnswer save_file(const std::string& title, const std::string& proposed_name,
                         const std::vector<FileFilter>& filters) override;
};

// Records every request and answers from a script (tests).
class FakeFileDialogs final : public FileDialogs {
 public:
  struct Request {
    bool save = false;
    std::string title;
    std::string proposed_name;
    std::vector<FileFilter> filters;
  };
  std::vector<Request> requests;
  std::vector<std::optional<std::filesystem::path>> answers;  // taken front first; empty: cancel
  std::optional<std::string> failure;                         // set: every dialog fails so

  DialogAnswer open_file(const std::string& title, const std::vector<FileFilter>& filters) override;
  DialogAnswer save_file(const std::string& title, const std::string& proposed_name,
                         const std::vector<FileFilter>& filters) override;

 private:
  DialogAnswer next();
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Opens the address in the user's browser without waiting. Only http and
  // https addresses are opened; false for any other or when nothing started.
  virtual bool open_url(const std::string& url) = 0;
};

// True for an "http://" or "https://" address without control characters or
// blanks.
bool is_web_address(const std::string& url);

// Opens addresses with xdg-open.
class XdgUrlOpener final : public UrlOpener {
 public:
  bool open_url(const std::string& url) override;
};

class FakeUrlOpener final : public UrlOpener {
 public:
  std::vector<std::string> opened;
  bool open_url(const std::string& url) override;
};

}  // namespace varnoke
