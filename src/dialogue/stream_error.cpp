#include "dialogue/stream_error.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace xox {

namespace {
std::string composeMessage(const std::string& kind, const std::string& operation,
                           const std::string& description, const std::string& streamName) {
  std::string message = streamName + ": " + operation + ": " + kind;
  if (!description.empty()) message += " (" + description + ")";
  return message;
}
}  // namespace

StreamError::StreamError(std::string kind, std::string operation, std::string description,
                         std::string streamName)
    : std::runtime_error(composeMessage(kind, operation, description, streamName)),
      kind_(std::move(kind)),
      operation_(std::move(operation)),
      description_(std::move(description)),
      streamName_(std::move(streamName)) {}

StreamError StreamError::endOfFile() {
  return StreamError("end of file", std::string(operationName::lineInput), "",
                     std::string(streamName::input));
}

StreamError StreamError::fromErrorNumber(int errorNumber, std::string operation,
                                         std::string streamName) {
  return StreamError(std::string(kindOfErrorNumber(errorNumber)), std::move(operation),
                     std::strerror(errorNumber), std::move(streamName));
}

std::string StreamError::message() const { return what(); }

namespace {
// Each kind text with the error numbers it stands for, by symbolic name, so
// that the table holds on any runtime whatever its numbering. Anything not
// named here, 0 included, is simply "failed".
struct Kind {
  std::string_view text;
  std::array<int, 8> errorNumbers;  // unused places 0
};
constexpr std::array<Kind, 13> kinds = {{
    {"permission denied", {EPERM, EACCES, EFBIG, EROFS}},
    {"does not exist", {ENOENT, ESRCH, ENXIO, ECHILD}},
    {"interrupted", {EINTR}},
    {"hardware fault", {EIO}},
    {"resource exhausted", {E2BIG, EAGAIN, ENOMEM, ENFILE, EMFILE, ENOSPC, EMLINK, ENOLCK}},
    {"invalid argument", {ENOEXEC, EBADF, EINVAL, EDOM, ENAMETOOLONG, EILSEQ}},
    {"resource busy", {EBUSY, EDEADLK}},
    {"already exists", {EEXIST}},
    {"unsupported operation", {EXDEV, ENODEV, ESPIPE, ERANGE, ENOSYS}},
    {"inappropriate type", {ENOTDIR, EISDIR}},
    {"illegal operation", {ENOTTY}},
    {"resource vanished", {EPIPE}},
    {"unsatisified constraints", {ENOTEMPTY}},
}};
}  // namespace

std::string_view kindOfErrorNumber(int errorNumber) {
  for (const Kind& kind : kinds) {
    for (const int named : kind.errorNumbers) {
      if (named != 0 && named == errorNumber) return kind.text;
    }
  }
  return "failed";
}

}  // namespace xox
