// Every error number the runtime can report, made to fail each stream
// operation of the standard streams in turn: the stream error must carry the
// kind for that number, the operation that was running and the stream's name.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "dialogue/fake_descriptors.h"
#include "dialogue/stream_error.h"
#include "dialogue/streams.h"

namespace xox {
namespace {

using testing::FakeDescriptors;

struct ErrorNumber {
  int number;
  const char* name;
  const char* kind;
};

#define ERROR_NUMBER(symbol, kind) ErrorNumber{symbol, #symbol, kind}

// By symbolic name, as the runtime numbers them differently on each system.
// Left out: 0, which is no failure, and EINTR, after which the streams call
// again instead of failing.
const std::vector<ErrorNumber> errorNumbers = {
    ERROR_NUMBER(EPERM, "permission denied"),
    ERROR_NUMBER(EACCES, "permission denied"),
    ERROR_NUMBER(EFBIG, "permission denied"),
    ERROR_NUMBER(EROFS, "permission denied"),
    ERROR_NUMBER(ENOENT, "does not exist"),
    ERROR_NUMBER(ESRCH, "does not exist"),
    ERROR_NUMBER(ENXIO, "does not exist"),
    ERROR_NUMBER(ECHILD, "does not exist"),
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
    ERROR_NUMBER(EFAULT, "failed"),
    ErrorNumber{-1, "minus_1", "failed"},
    ErrorNumber{100000, "unknown", "failed"},
};

#undef ERROR_NUMBER

void PrintTo(const ErrorNumber& error, std::ostream* out) { *out << error.name; }

// Where the failure strikes: the operation that runs into it.
enum class Site { read, textOutput, terminator, flush };

struct SiteCase {
  Site site;
  const char* streamName;
  const char* operation;
};

void PrintTo(const SiteCase& site, std::ostream* out) { *out << site.operation; }

const std::vector<SiteCase> sites = {
    {Site::read, "<stdin>", "hGetLine"},
    {Site::textOutput, "<stdout>", "commitAndReleaseBuffer"},
    {Site::terminator, "<stdout>", "hPutChar"},
    {Site::flush, "<stdout>", "hFlush"},
};

// Runs the operation of `site` on the standard streams over a fake whose
// descriptor call there fails with `number`; returns the error raised.
StreamError failAt(Site site, int number) {
  FakeDescriptors fake;
  fake.onWrite = [number](int, std::string_view) { return platform::IoResult{0, number}; };
  // Standard output on a console writes at each terminator; on a file it
  // holds everything until the flush.
  fake.characterDevice[platform::standardOutput] = site != Site::flush;
  fake.deliver("the start of a line");
  fake.failRead(number);
  StandardStreams streams(fake);
  try {
    switch (site) {
      case Site::read:
        streams.input().readLine();
        break;
      case Site::textOutput:  // fills the buffer before the terminator
        streams.output().writeLine({std::string(streamBufferSize, 't')});
        break;
      case Site::terminator:
        streams.output().writeLine({"Write your string: "});
        break;
      case Site::flush:
        streams.output().writeLine({"held"});
        streams.output().flush();
        break;
    }
  } catch (const StreamError& error) {
    return error;
  }
  ADD_FAILURE() << "no stream error raised";
  return StreamError("", "", "", "");
}

class StreamFaults : public ::testing::TestWithParam<std::tuple<ErrorNumber, SiteCase>> {};

TEST_P(StreamFaults, NameTheKindTheOperationAndTheStream) {
  const auto& [error, site] = GetParam();
  const StreamError raised = failAt(site.site, error.number);
  EXPECT_EQ(raised.kind(), error.kind);
  EXPECT_EQ(raised.operation(), site.operation);
  EXPECT_EQ(raised.streamName(), site.streamName);
  EXPECT_EQ(raised.description(), std::strerror(error.number));
}

std::string caseName(const ::testing::TestParamInfo<StreamFaults::ParamType>& info) {
  const auto& [error, site] = info.param;
  return std::string(error.name) + "_" + site.operation;
}

INSTANTIATE_TEST_SUITE_P(EveryErrorNumberAtEverySite, StreamFaults,
                         ::testing::Combine(::testing::ValuesIn(errorNumbers),
                                            ::testing::ValuesIn(sites)),
                         caseName);

}  // namespace
}  // namespace xox
