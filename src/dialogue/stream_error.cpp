/*
 * Turns a failure into the four texts that a StreamError carries and the one message made of them.
 * Both factories go through the constructor; the one for error numbers takes its kind from the
 * table below and its description from the C library.
 */
#include "dialogue/stream_error.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace xox {

namespace {
// End of input, which has no description, gives "<stdin>: hGetLine: end of file" and no brackets.
std::string composeMessage(const std::string& kind, const std::string& operation,
                           const std::string& description, const std::string& streamName) {
  std::string message = streamName + ": " + operation + ": " + kind;
  if (!description.empty()) message += " (" + description + ")";
  return message;
}
}  // namespace

// The base is initialised first, so the message is composed while the four strings are still
// whole; only then are they moved into the members.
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
  // The strerror text is copied into a string here, since a later call may overwrite it.
  return StreamError(std::string(kindOfErrorNumber(errorNumber)), std::move(operation),
                     std::strerror(errorNumber), std::move(streamName));
}

std::string StreamError::message() const { return what(); }

// By symbolic name, so that the table holds on any runtime whatever its
// numbering. Anything not named here is simply "failed".
std::string_view kindOfErrorNumber(int errorNumber) {
  // Two names with one number, as EAGAIN and EWOULDBLOCK have on Linux, cannot both be cases: the
  // switch would not compile.
  switch (errorNumber) {
    case EPERM:
    case EACCES:
    case EFBIG:
    case EROFS:
      return "permission denied";
    case ENOENT:
    case ESRCH:
    case ENXIO:
    case ECHILD:
      return "does not exist";
    case EINTR:
      return "interrupted";
    case EIO:
      return "hardware fault";
    case E2BIG:
    case EAGAIN:
    case ENOMEM:
    case ENFILE:
    case EMFILE:
    // Also what writeAll returns when a write takes no bytes.
    case ENOSPC:
    case EMLINK:
    case ENOLCK:
      return "resource exhausted";
    case ENOEXEC:
    case EBADF:
    case EINVAL:
    case EDOM:
    case ENAMETOOLONG:
    case EILSEQ:
      return "invalid argument";
    case EBUSY:
    case EDEADLK:
      return "resource busy";
    case EEXIST:
      return "already exists";
    case EXDEV:
    case ENODEV:
    case ESPIPE:
    case ERANGE:
    case ENOSYS:
      return "unsupported operation";
    case ENOTDIR:
    case EISDIR:
      return "inappropriate type";
    case ENOTTY:
      return "illegal operation";
    case EPIPE:
      return "resource vanished";
    case ENOTEMPTY:
      return "unsatisified constraints";
    default:
      return "failed";
  }
}

}  // namespace xox
