#pragma once

#include <cstdint>
#include <string>

#include <varnoke/core/result.hpp>
#include <varnoke/core/text.hpp>

// The one error value of every file operation.
namespace varnoke {

struct FileError {
  enum class Kind : uint8_t { Io, Json, Archive, Image, InvalidFile, VersionTooNew, Unsupported };
  Kind kind = Kind::Io;
  // The cause's own text (I/O, JSON, zip or decoder message, or the program's
  // own text); unused for VersionTooNew.
  std::string message;
  uint32_t found_version = 0;      // VersionTooNew
  uint32_t supported_version = 0;  // VersionTooNew
  // The whole text in Spanish, for the causes the program words itself in
  // both languages (a PDF reader's end); empty for the others.
  std::string message_es;

  static FileError io(std::string m) { return {Kind::Io, std::move(m), 0, 0, {}}; }
  static FileError json(std::string m) { return {Kind::Json, std::move(m), 0, 0, {}}; }
  static FileError archive(std::string m) { return {Kind::Archive, std::move(m), 0, 0, {}}; }
  static FileError image(std::string m) { return {Kind::Image, std::move(m), 0, 0, {}}; }
  static FileError invalid_file(std::string m) { return {Kind::InvalidFile, std::move(m), 0, 0, {}}; }
  static FileError unsupported(std::string m) { return {Kind::Unsupported, std::move(m), 0, 0, {}}; }
  static FileError version_too_new(uint32_t found, uint32_t supported) {
    return {Kind::VersionTooNew, {}, found, supported, {}};
  }
  // An OS error number (errno) as an Io error with the system's message.
  static FileError from_errno(int err);

  bool operator==(const FileError&) const = default;
};

// The text the user sees: a fixed English prefix and the cause.
std::string describe_file_error(const FileError& error);
// The same in `lang`: the Spanish text where the error has one.
std::string describe_file_error(const FileError& error, Lang lang);

template <typename T>
using FileResult = Result<T, FileError>;

}  // namespace varnoke
