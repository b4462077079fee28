#include "dialogue/stream_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace xox {
namespace {

TEST(StreamErrorMessage, JoinsTheFieldsAndAddsADescriptionOnlyWhenThereIsOne) {
  EXPECT_EQ(StreamError::endOfFile().message(), "<stdin>: hGetLine: end of file");
  EXPECT_EQ(StreamError("failed", "hFlush", "", "<stderr>").message(), "<stderr>: hFlush: failed");
  EXPECT_EQ(StreamError::fromErrorNumber(EPIPE, "hPutChar", "<stdout>").message(),
            std::string("<stdout>: hPutChar: resource vanished (") + std::strerror(EPIPE) + ")");
}

struct KindCase {
  int errorNumber;
  const char* kind;
};

class ErrorKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ErrorKinds, FollowTheRuntimesErrorNumberBySymbolicName) {
  EXPECT_EQ(kindOfErrorNumber(GetParam().errorNumber), GetParam().kind)
      << "error number " << GetParam().errorNumber;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorKinds,
    ::testing::Values(
        KindCase{EPERM, "permission denied"}, KindCase{EACCES, "permission denied"},
        KindCase{EFBIG, "permission denied"}, KindCase{EROFS, "permission denied"},
        KindCase{ENOENT, "does not exist"}, KindCase{ESRCH, "does not exist"},
        KindCase{ENXIO, "does not exist"}, KindCase{ECHILD, "does not exist"},
        KindCase{EINTR, "interrupted"}, KindCase{EIO, "hardware fault"},
        KindCase{E2BIG, "resource exhausted"}, KindCase{EAGAIN, "resource exhausted"},
        KindCase{ENOMEM, "resource exhausted"}, KindCase{ENFILE, "resource exhausted"},
        KindCase{EMFILE, "resource exhausted"}, KindCase{ENOSPC, "resource exhausted"},
        KindCase{EMLINK, "resource exhausted"}, KindCase{ENOLCK, "resource exhausted"},
        KindCase{ENOEXEC, "invalid argument"}, KindCase{EBADF, "invalid argument"},
        KindCase{EINVAL, "invalid argument"}, KindCase{EDOM, "invalid argument"},
        KindCase{ENAMETOOLONG, "invalid argument"}, KindCase{EILSEQ, "invalid argument"},
        KindCase{EBUSY, "resource busy"}, KindCase{EDEADLK, "resource busy"},
        KindCase{EEXIST, "already exists"}, KindCase{EXDEV, "unsupported operation"},
        KindCase{ENODEV, "unsupported operation"}, KindCase{ESPIPE, "unsupported operation"},
        KindCase{ERANGE, "unsupported operation"}, KindCase{ENOSYS, "unsupported operation"},
        KindCase{ENOTDIR, "inappropriate type"}, KindCase{EISDIR, "inappropriate type"},
        KindCase{ENOTTY, "illegal operation"}, KindCase{EPIPE, "resource vanished"},
        KindCase{ENOTEMPTY, "unsatisified constraints"}, KindCase{0, "failed"},
        KindCase{EFAULT, "failed"}, KindCase{-1, "failed"}, KindCase{100000, "failed"}));

}  // namespace
}  // namespace xox
