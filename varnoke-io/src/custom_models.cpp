/*
 * Loads, checks and saves the user's own access-point models in a JSON file and merges them into
 * the built-in catalog at start. A file that exists but cannot be loaded sets custom_file_unread
 * in the window state. That flag ties start_catalog to save_custom_models, which then copies the
 * unread file aside before replacing it. Reading accepts a catalog object or a bare model list;
 * saving writes the catalog form.
 */
#include <varnoke/io/custom_models.hpp>
#include <varnoke/io/files.hpp>

#include <varnoke/core/text_format.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <shlobj.h>
#else
#include <unistd.h>
#endif

namespace varnoke {
namespace {

constexpr const char* kFolderName = "varnoke";
constexpr const char* kFileName = "ap-models.json";

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wmode.c_str());
#else
  // Close-on-exec: no process this program starts inherits it.
  return std::fopen(path.c_str(), (std::string(mode) + "e").c_str());
#endif
}

// Keeps an absent file apart from an empty one: the first means no models yet, the second goes to
// the parser.
struct ReadOutcome {
  bool missing = false;
  std::string bytes;
};

FileResult<ReadOutcome> read_whole_file(const std::filesystem::path& path) {
  // Cleared so that a value left by an earlier call is not taken for this one's; EIO stands in
  // when fopen sets none.
  errno = 0;
  std::FILE* f = open_file(path, "rb");
  if (!f) {
    if (errno == ENOENT) return ReadOutcome{true, {}};
    return err(FileError::from_errno(errno ? errno : EIO));
  }
  ReadOutcome out;
  char buf[16384];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    out.bytes.append(buf, n);
    if (n < sizeof buf) break;
  }
  // A short fread means end of file or an error, and ferror tells which. errno is taken before
  // fclose can change it.
  const int read_errno = std::ferror(f) ? (errno ? errno : EIO) : 0;
  std::fclose(f);
  if (read_errno) return err(FileError::from_errno(read_errno));
  return out;
}

// Copies in blocks, so the file is never held in memory whole. After an error `to` may have
// received only a part.
FileResult<Unit> copy_into(const std::filesystem::path& from, ByteWriter& to) {
  std::FILE* f = open_file(from, "rb");
  if (!f) return err(FileError::from_errno(errno ? errno : EIO));
  char buf[16384];
  FileResult<Unit> out = Unit{};
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    if (n > 0) {
      out = to.write(buf, n);
      if (!out) break;
    }
    if (n < sizeof buf) {
      if (std::ferror(f)) out = err(FileError::from_errno(errno ? errno : EIO));
      break;
    }
  }
  std::fclose(f);
  return out;
}

std::filesystem::path temporary_path(std::filesystem::path target) {
  // "ap-models.json" gives "ap-models.json.tmp" in the same folder.
  target.replace_extension(".json.tmp");
  return target;
}

// Looks only at the first character that is not JSON white space; blank input gives false.
bool document_is_object(std::string_view bytes) {
  for (char c : bytes) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    return c == '{';
  }
  return false;
}

}  // namespace

std::optional<std::filesystem::path> custom_models_path() {
#ifdef _WIN32
  PWSTR folder = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  std::optional<std::filesystem::path> base;
  if (SUCCEEDED(hr) && folder) base = std::filesystem::path(folder);
  // The shell's buffer must be freed whether or not the call succeeded; the path was copied out of
  // it above.
  CoTaskMemFree(folder);
  if (!base) return std::nullopt;
  return *base / kFolderName / kFileName;
#else
  auto folder = user_settings_folder();
  if (!folder) return std::nullopt;
  return *folder / kFileName;
#endif
}

// A missing file gives an empty list, not an error, so a first start reports nothing.
FileResult<std::vector<ApModel>> load_custom_models(const std::filesystem::path& path) {
  auto read = read_whole_file(path);
  if (!read) return err(std::move(read).error());
  if (read->missing) return std::vector<ApModel>{};
  return parse_models_json(read->bytes);
}

// Unlike load_custom_models, treats a missing file as an error, and returns the text unparsed.
Result<std::string, std::string> read_models_document(const std::filesystem::path& path,
                                                      std::size_t max_bytes) {
  errno = 0;
  std::FILE* f = open_file(path, "rb");
  if (!f) return err(FileError::from_errno(errno ? errno : EIO).message);
  // Never grows past max_bytes, so the subtraction in the loop cannot wrap. A file of exactly
  // max_bytes is accepted.
  std::string bytes;
  char buf[16384];
  bool too_large = false;
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    // Stop as soon as the bound is passed: a wrong pick of a huge file must
    // not be read into memory.
    if (n > max_bytes - bytes.size()) {
      too_large = true;
      break;
    }
    bytes.append(buf, n);
    if (n < sizeof buf) break;
  }
  const int read_errno = !too_large && std::ferror(f) ? (errno ? errno : EIO) : 0;
  std::fclose(f);
  if (read_errno) return err(FileError::from_errno(read_errno).message);
  if (too_large) {
    // Whole mebibytes are named as such: 4194304 gives "4 MiB", while 1500000 has low bits left
    // and is given in bytes.
    const std::size_t mib = max_bytes >> 20;
    return err(mib > 0 && (max_bytes & ((std::size_t{1} << 20) - 1)) == 0
                   ? "the file is larger than " + std::to_string(mib) + " MiB"
                   : "the file is larger than " + std::to_string(max_bytes) + " bytes");
  }
  if (!valid_utf8(bytes)) return err(std::string("the file is not UTF-8 text"));
  return bytes;
}

// Tries the catalog form first, then a bare list unless the text starts as an object. One invalid
// model refuses the whole document, so callers never get a partial list.
FileResult<std::vector<ApModel>> parse_models_json(std::string_view bytes) {
  std::vector<ApModel> models;
  auto file = read_catalog_file(bytes);
  if (file) {
    models = std::move(file->models);
  } else if (document_is_object(bytes)) {
    // An object can only have meant the catalog form; its own fault is the
    // useful message.
    return err(FileError::json(std::move(file).error()));
  } else {
    auto list = read_ap_model_list(bytes);
    if (!list) return err(FileError::json(std::move(list).error()));
    models = std::move(list).value();
  }
  for (const ApModel& m : models) {
    auto valid = validate_model(m);
    if (!valid) return err(FileError::invalid_file(valid.error()));
  }
  return models;
}

FileResult<Unit> save_models_file(const std::filesystem::path& path, const std::vector<ApModel>& models) {
  std::error_code ec;
  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty()) {
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(parent, ec);
    if (ec) return err(FileError::io(ec.message()));
  }
  // The text is complete before any file is touched, so a model that cannot be written as JSON
  // leaves the old file as it was.
  auto text = write_catalog_file(CatalogFile{models});
  if (!text) return err(FileError::json(text.error()));
  const std::filesystem::path tmp = temporary_path(path);
  return replace_file(path, tmp, *text);
}

// The order matters: the unread file is copied aside, the new one saved, and only then is the flag
// cleared. A failure at either step returns with the flag still set, so the next save tries to
// keep the file again.
CustomModelsSave save_custom_models(CatalogWindowState& state, Lang lang) {
  CustomModelsSave out;
  if (!state.custom_path) {
    out.error = TextPair{"no hay carpeta de configuración para guardar modelos propios",
                         "no configuration folder available to save custom models"}
                    .in(lang);
    return out;
  }
  const std::filesystem::path& path = *state.custom_path;
  std::optional<std::filesystem::path> kept;
  if (state.custom_file_unread) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
      std::filesystem::path bad = path;
      // Appended, not swapped for the extension: "ap-models.json" gives "ap-models.json.bad", and
      // the copy is built in "ap-models.json.bad.tmp".
      bad += ".bad";
      std::filesystem::path bad_tmp = bad;
      bad_tmp += ".tmp";
      // Through a temporary file too: a copy that fails half-way must not
      // take the place of an older, whole copy.
      auto copied = replace_file_with(bad, bad_tmp, [&](ByteWriter& w) { return copy_into(path, w); });
      if (!copied) {
        const std::string what = bad.string() + ": " + copied.error().message;
        out.error = std::string(lang == Lang::En ? "could not keep the unreadable file as "
                                                 : "no se pudo conservar el archivo ilegible como ") +
                    what;
        return out;
      }
      kept = std::move(bad);
    }
  }
  auto saved = save_models_file(path, custom_models(state.catalog));
  if (!saved) {
    out.error = describe_file_error(saved.error());
    return out;
  }
  // From here the file holds what this program wrote, so later saves replace it without a copy.
  state.custom_file_unread = false;
  if (kept) {
    out.note = std::string(lang == Lang::En ? "The earlier file, which could not be read, was kept as "
                                            : "El archivo anterior, que no se pudo leer, se conservó como ") +
               kept->string() + ".";
  }
  return out;
}

// Has no failure result: when the custom file cannot be loaded, the built-in catalog stands alone
// and the reason goes to error_status.
CatalogStartup start_catalog(std::optional<std::filesystem::path> custom_path, Lang lang) {
  CatalogStartup out;
  out.state.catalog = load_builtin_catalog();
  if (custom_path) {
    auto loaded = load_custom_models(*custom_path);
    if (loaded) {
      merge_custom_models(out.state.catalog, std::move(loaded).value());
    } else {
      out.state.custom_file_unread = true;
      out.error_status = std::string(TextPair{"No se pudo leer ", "Could not read "}.in(lang)) +
                         custom_path->string() + ": " + describe_file_error(loaded.error());
    }
  }
  // Moved last, as the load and the message above still need it. It is kept after a failed load
  // too, so that saving stays possible; without a path save_custom_models reports an error.
  out.state.custom_path = std::move(custom_path);
  return out;
}

}  // namespace varnoke
