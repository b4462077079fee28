// Every error number the runtime can report, made to fail each stream
// operation of the standard streams in turn: the stream error must carry the
// kind for that number, the operation that was running and the stream's name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/dialogue.h"
#include "dialogue/fake_descriptors.h"
#include "dialogue/reference_model.h"
#include "dialogue/stream_error.h"
#include "dialogue/stream_test_support.h"
#include "dialogue/streams.h"

namespace xox {
namespace {

using testing::ErrorNumberCase;
using testing::FakeDescriptors;

// Every error number but those that are no failure of a stream: 0, and
// EINTR, after which the streams call again.
std::vector<ErrorNumberCase> failingErrorNumbers() {
  std::vector<ErrorNumberCase> failing;
  for (const ErrorNumberCase& error : testing::expectedErrorKinds()) {
    if (error.number != 0 && error.number != EINTR) failing.push_back(error);
  }
  return failing;
}

// Where the failure strikes: the operation that runs into it.
enum class Site {
  read,
  textOutput,
  lineFeedInsideAText,
  pieceAcrossTheBufferEnd,
  terminator,
  terminatorFillingTheBuffer
};

struct SiteCase {
  Site site;
  const char* name;  // for test names
  const char* streamName;
  const char* operation;
};

void PrintTo(const SiteCase& site, std::ostream* out) { *out << site.name; }

const std::vector<SiteCase> sites = {
    {Site::read, "Read", "<stdin>", "hGetLine"},
    {Site::textOutput, "FullBufferDuringText", "<stdout>", "commitAndReleaseBuffer"},
    {Site::lineFeedInsideAText, "LineFeedInsideATextOnAConsole", "<stdout>",
     "commitAndReleaseBuffer"},
    {Site::pieceAcrossTheBufferEnd, "FullBufferInsideATranslatedPiece", "<stdout>",
     "commitAndReleaseBuffer"},
    {Site::terminator, "TerminatorOnAConsole", "<stdout>", "hPutChar"},
    {Site::terminatorFillingTheBuffer, "FullBufferAtTerminator", "<stdout>", "hPutChar"},
};

// Runs the operation of `site` on the standard streams over a fake whose
// descriptor call there fails with `number`; returns the error raised.
StreamError failAt(Site site, int number) {
  FakeDescriptors fake;
  fake.onWrite = [number](int, std::string_view) { return platform::IoResult{0, number}; };
  // Standard output on a console writes at each line end; on a file it
  // holds everything until the buffer is full.
  fake.characterDevice[platform::standardOutput] =
      site != Site::terminatorFillingTheBuffer && site != Site::pieceAcrossTheBufferEnd;
  // Shorter than a read, whatever the buffer's size.
  fake.deliver(std::string("the start of a line").substr(0, detail::readBytes - 1));
  fake.failRead(number);
  const auto streams = std::make_unique<StandardStreams>(fake);
  return testing::raisedBy([&] {
    switch (site) {
      case Site::read:
        streams->input().readLine();
        break;
      case Site::textOutput:  // fills the buffer before the terminator
        streams->output().putLine(std::string(streamBufferSize, 't'));
        break;
      case Site::lineFeedInsideAText:  // fits a buffer before its line feed
        streams->output().putText(std::string((streamBufferSize - 1) / 2, 't') + "\nu");
        break;
      case Site::pieceAcrossTheBufferEnd: {  // bob, its o the first byte after the buffer
        const std::string_view head = label.substr(0, std::min(label.size(), streamBufferSize / 2));
        const std::string line =
            std::string(streamBufferSize - head.size() - 1, testing::plainByte()) +
            listOfVocals.front();
        streams->output().putText(head);
        streams->output().putTranslation(LineParts(line));
        break;
      }
      case Site::terminator:  // a line that leaves room for its terminator
        streams->output().putLine(std::string(streamBufferSize / 2, 'p'));
        break;
      case Site::terminatorFillingTheBuffer:
        streams->output().putLine(std::string(streamBufferSize - 1, 'u'));
        break;
    }
  });
}

class StreamFaults : public ::testing::TestWithParam<std::tuple<ErrorNumberCase, SiteCase>> {};

TEST_P(StreamFaults, NameTheKindTheOperationAndTheStream) {
  const auto& [error, site] = GetParam();
  const StreamError raised = failAt(site.site, error.number);
  EXPECT_EQ(raised.message(), std::string(site.streamName) + ": " + site.operation + ": " +
                                  std::string(error.kind) + " (" + std::strerror(error.number) +
                                  ")");
}

std::string caseName(const ::testing::TestParamInfo<StreamFaults::ParamType>& info) {
  const auto& [error, site] = info.param;
  return std::string(error.name) + "_" + site.name;
}

INSTANTIATE_TEST_SUITE_P(EveryErrorNumberAtEverySite, StreamFaults,
                         ::testing::Combine(::testing::ValuesIn(failingErrorNumbers()),
                                            ::testing::ValuesIn(sites)),
                         caseName);

}  // namespace
}  // namespace xox
