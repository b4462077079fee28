/*
 * Holds the table of error numbers, each with a name and the kind of failure its message must
 * show, and a helper that turns a line handed out in parts into one string. The fault tests take
 * their cases from the table, leaving out 0 and EINTR.
 */
#include "dialogue/stream_test_support.h"

#include <cerrno>

namespace xox::testing {

// The # takes the symbol as spelled, before it is expanded, so EPERM gives its number on this
// system and the name "EPERM".
#define ERROR_NUMBER(symbol, kind) \
  ErrorNumberCase { symbol, #symbol, kind }

const std::vector<ErrorNumberCase>& expectedErrorKinds() {
  // Built at the first call and kept, so the reference stays valid. The names end up in test
  // names, so they must be unique and hold only letters, digits and underscores: hence "minus_1"
  // for -1.
  static const std::vector<ErrorNumberCase> table = {
      ERROR_NUMBER(EPERM, "permission denied"),
      ERROR_NUMBER(EACCES, "permission denied"),
      ERROR_NUMBER(EFBIG, "permission denied"),
      ERROR_NUMBER(EROFS, "permission denied"),
      ERROR_NUMBER(ENOENT, "does not exist"),
      ERROR_NUMBER(ESRCH, "does not exist"),
      ERROR_NUMBER(ENXIO, "does not exist"),
      ERROR_NUMBER(ECHILD, "does not exist"),
      ERROR_NUMBER(EINTR, "interrupted"),
      ERROR_NUMBER(EIO, "hardware fault"),
      ERROR_NUMBER(E2BIG, "resource exhausted"),
      ERROR_NUMBER(EAGAIN, "resource exhausted"),
      ERROR_NUMBER(ENOMEM, "resource exhausted"),
      ERROR_NUMBER(ENFILE, "resource exhausted"),
      ERROR_NUMBER(EMFILE, "resource exhausted"),
      ERROR_NUMBER(ENOSPC, "resource exhausted"),
      ERROR_NUMBER(EMLINK, "resource exhausted"),
      ERROR_NUMBER(ENOLCK, "resource exhausted"),
      ERROR_NUMBER(ENOEXEC, "invalid argument"),
      ERROR_NUMBER(EBADF, "invalid argument"),
      ERROR_NUMBER(EINVAL, "invalid argument"),
      ERROR_NUMBER(EDOM, "invalid argument"),
      ERROR_NUMBER(ENAMETOOLONG, "invalid argument"),
      ERROR_NUMBER(EILSEQ, "invalid argument"),
      ERROR_NUMBER(EBUSY, "resource busy"),
      ERROR_NUMBER(EDEADLK, "resource busy"),
      ERROR_NUMBER(EEXIST, "already exists"),
      ERROR_NUMBER(EXDEV, "unsupported operation"),
      ERROR_NUMBER(ENODEV, "unsupported operation"),
      ERROR_NUMBER(ESPIPE, "unsupported operation"),
      ERROR_NUMBER(ERANGE, "unsupported operation"),
      ERROR_NUMBER(ENOSYS, "unsupported operation"),
      ERROR_NUMBER(ENOTDIR, "inappropriate type"),
      ERROR_NUMBER(EISDIR, "inappropriate type"),
      ERROR_NUMBER(ENOTTY, "illegal operation"),
      ERROR_NUMBER(EPIPE, "resource vanished"),
      ERROR_NUMBER(ENOTEMPTY, "unsatisified constraints"),
      ErrorNumberCase{0, "zero", "failed"},
      ERROR_NUMBER(EFAULT, "failed"),
      ErrorNumberCase{-1, "minus_1", "failed"},
      ErrorNumberCase{100000, "unknown", "failed"},
  };
  return table;
}

#undef ERROR_NUMBER

// Taken by value, so the caller's parts are not used up and can be walked again.
std::string joined(LineParts parts) {
  std::string line;
  // An empty part means the end, so an empty line gives an empty string.
  for (std::string_view part = parts.next(); !part.empty(); part = parts.next()) line += part;
  return line;
}

}  // namespace xox::testing
