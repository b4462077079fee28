/*
 * Turns a runtime error number into the text a StreamError carries. The number's kind comes from a
 * constant table and its description from strerror, and both are joined with the stream and
 * operation names before the exception is built. End of input has no error number, so it names its
 * kind directly.
 */
#include "dialogue/stream_error.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace xox {

namespace {

std::string composeMessage(std::string_view kind, std::string_view operation,
                           std::string_view description, std::string_view streamName) {
  std::string message = std::string(streamName) + ": " + std::string(operation) + ": ";
  message += kind;
  if (!description.empty()) message += " (" + std::string(description) + ")";
  return message;
}

// Each kind text with the error numbers it stands for, by symbolic name, so
// that the table holds on any runtime whatever its numbering. Anything not
// named here, 0 included, is simply "failed".
struct Kind {
  std::string_view text;
  // The "resource exhausted" row fills all eight places; a ninth number needs a larger array.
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

StreamError::StreamError(std::string_view kind, std::string_view operation,
                         std::string_view description, std::string_view streamName)
    : std::runtime_error(composeMessage(kind, operation, description, streamName)) {}

StreamError StreamError::endOfFile() {
  return StreamError("end of file", operationName::lineInput, "", streamName::input);
}

StreamError StreamError::fromErrorNumber(int errorNumber, std::string_view operation,
                                         std::string_view streamName) {
  // strerror's text may be overwritten by a later call, so it is copied into the message here.
  return StreamError(kindOfErrorNumber(errorNumber), operation, std::strerror(errorNumber),
                     streamName);
}

std::string_view kindOfErrorNumber(int errorNumber) {
  for (const Kind& kind : kinds) {
    for (const int named : kind.errorNumbers) {
      // Without the test for 0, error number 0 would match the first row's unused places and read
      // "permission denied". Rows are tried in order, so where a runtime gives two names one
      // value, the earlier row wins.
      if (named != 0 && named == errorNumber) return kind.text;
    }
  }
  return "failed";
}

}  // namespace xox
