#include <varnoke/app/platform/platform.hpp>

#include <varnoke/app/platform/process.hpp>

namespace varnoke {
namespace {

std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// "Name | *.png *.PNG ...": zenity matches patterns case-sensitively, so each
// extension is offered in both cases.
std::string zenity_filter(const FileFilter& filter) {
  std::string out = filter.name + " |";
  for (const auto& ext : filter.extensions) {
    out += " *." + ext;
    const std::string upper = upper_ascii(ext);
    if (upper != ext) out += " *." + upper;
  }
  return out;
}

std::vector<std::string> zenity_base(const std::string& title, const std::vector<FileFilter>& filters) {
  std::vector<std::string> argv = {"zenity", "--file-selection", "--title=" + title};
  for (const auto& f : filters) argv.push_back("--file-filter=" + zenity_filter(f));
  return argv;
}

DialogAnswer run_zenity(const std::vector<std::string>& argv) {
  return zenity_answer(run_and_capture(argv));
}

}  // namespace

std::vector<std::string> zenity_open_arguments(const std::string& title,
                                               const std::vector<FileFilter>& filters) {
  return zenity_base(title, filters);
}

std::vector<std::string> zenity_save_arguments(const std::string& title, const std::string& proposed_name,
                                               const std::vector<FileFilter>& filters) {
  auto argv = zenity_base(title, filters);
  argv.push_back("--save");
  argv.push_back("--confirm-overwrite");
  if (!proposed_name.empty()) argv.push_back("--filename=" + proposed_name);
  return argv;
}

DialogAnswer zenity_answer(std::optional<ProcessOutput> output) {
  // Without a dialog program nothing at all would happen on Open or Save as.
  if (!output) return {std::nullopt, "zenity was not found; install the zenity package"};
  if (output->exit_code == 1) return {};  // cancelled or closed
  if (output->exit_code != 0) {
    if (output->exit_code < 0) return {std::nullopt, "zenity did not end normally"};
    return {std::nullopt, "zenity ended with exit code " + std::to_string(output->exit_code)};
  }
  std::string path = std::move(output->standard_output);
  if (!path.empty() && path.back() == '\n') path.pop_back();
  if (path.empty()) return {};
  return {std::filesystem::path(path), std::nullopt};
}

DialogAnswer ZenityFileDialogs::open_file(const std::string& title, const std::vector<FileFilter>& filters) {
  return run_zenity(zenity_open_arguments(title, filters));
}

DialogAnswer ZenityFileDialogs::save_file(const std::string& title, const std::string& proposed_name,
                                          const std::vector<FileFilter>& filters) {
  return run_zenity(zenity_save_arguments(title, proposed_name, filters));
}

DialogAnswer FakeFileDialogs::next() {
  if (failure) return {std::nullopt, failure};
  if (answers.empty()) return {};
  auto answer = answers.front();
  answers.erase(answers.begin());
  return {answer, std::nullopt};
}

DialogAnswer FakeFileDialogs::open_file(const std::string& title, const std::vector<FileFilter>& filters) {
  requests.push_back({false, title, {}, filters});
  return next();
}

DialogAnswer FakeFileDialogs::save_file(const std::string& title, const std::string& proposed_name,
                                        const std::vector<FileFilter>& filters) {
  requests.push_back({true, title, proposed_name, filters});
  return next();
}

bool is_web_address(const std::string& url) {
  const bool scheme = url.starts_with("https://") || url.starts_with("http://");
  if (!scheme) return false;
  const std::size_t rest = url.find("://") + 3;
  if (rest >= url.size()) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

bool XdgUrlOpener::open_url(const std::string& url) {
  if (!is_web_address(url)) return false;
  return start_detached({"xdg-open", url});
}

bool FakeUrlOpener::open_url(const std::string& url) {
  if (!is_web_address(url)) return false;
  opened.push_back(url);
  return true;
}

}  // namespace varnoke
