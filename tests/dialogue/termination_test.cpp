#include "dialogue/termination.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dialogue/dialogue.h"
#include "dialogue/fake_descriptors.h"
#include "dialogue/fake_process.h"
#include "dialogue/transcript.h"
#include "param_name.h"

namespace xox {
namespace {

using testing::cycle;
using testing::FakeDescriptors;
using testing::FakeProcess;
using testing::ProcessEnded;
using testing::promptLine;

struct NameCase {
  const char* firstArgument;
  const char* programName;
};

class ProgramNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProgramNames, AreTheFirstArgumentAfterItsLastSeparator) {
  EXPECT_EQ(deriveProgramName(GetParam().firstArgument), GetParam().programName);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramNames,
    ::testing::Values(NameCase{"C:\\tools\\prog.exe", "prog.exe"}, NameCase{"prog", "prog"},
                      NameCase{"./prog.exe", "prog.exe"}, NameCase{"tools/bin\\prog", "prog"},
                      NameCase{"\\prog.exe", "\\prog.exe"}, NameCase{"/xox", "/xox"},
                      NameCase{"tools\\", ""}, NameCase{"", ""}, NameCase{"/", "/"},
                      NameCase{"a/", ""}));

// Every line feed leaves as the descriptors' line end, one inside the
// program's name or the message too, as text mode has it; the line leaves in
// one write up to diagnosticLineBytes, and whole in as many as it takes past
// that.
TEST(DiagnosticLine, LeavesInOneWriteAndWholeWhateverItsLength) {
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    // The bytes of the line besides the name.
    const std::size_t rest = std::string_view("x: 50% of %s done").size() + 3 * lineEnd.size();
    const std::size_t filling = diagnosticLineBytes - rest;
    for (const std::size_t nameLength :
         {std::size_t{3}, filling, filling + 1, 5 * diagnosticLineBytes}) {
      FakeDescriptors fake;
      fake.lineEndForm = lineEnd;
      const std::string name = std::string(nameLength, 'n') + "\nx";
      writeDiagnosticLine(fake, name, "50% of %s\n done");
      std::string expected(nameLength, 'n');
      for (const char* text : {"x: 50% of %s", " done", ""}) {
        expected += lineEnd;
        expected += text;
      }
      EXPECT_EQ(fake.written(2), expected);
      EXPECT_EQ(fake.writeSizes(2).size(),
                (expected.size() + diagnosticLineBytes - 1) / diagnosticLineBytes)
          << nameLength;
    }
  }
}

// A whole run over fakes: start-up, the dialogue or another entry action,
// and its end, caught as the ProcessEnded the fake process throws.
class Runs : public ::testing::Test {
 public:
  Runs() { current = this; }
  ~Runs() override { current = nullptr; }

  ProcessEnded runWith(void (*entryAction)()) {
    ProcessRun run("prog.exe", process, descriptors, streams);
    try {
      run.start(entryAction);
    } catch (const ProcessEnded& ended) {
      return ended;
    }
  }
  ProcessEnded runDialogue() {
    return runWith([] { run(Line(), current->streams); });
  }
  std::string standardOutput() const { return descriptors.written(1); }
  std::string standardError() const { return descriptors.written(2); }

  // Entry actions are plain functions, as the program's is: they find the
  // test's streams here.
  static Runs* current;

  FakeDescriptors descriptors;
  FakeProcess process;
  StandardStreams streams{descriptors};
};

Runs* Runs::current = nullptr;

constexpr const char* endOfInput = "prog.exe: <stdin>: hGetLine: end of file\n";
// A line that arrives in one read, whatever a read's size.
const std::string hello = std::string("Hello").substr(0, detail::readBytes - 1);

TEST_F(Runs, EndOfInputWritesHeldOutputThenTheDiagnosticLineAndEndsWith1) {
  descriptors.deliver(hello + "\n");
  const ProcessEnded ended = runDialogue();
  EXPECT_EQ(ended.status, 1);
  EXPECT_FALSE(ended.fromHandler);
  EXPECT_EQ(standardOutput(), cycle(hello) + promptLine);
  EXPECT_EQ(standardError(), endOfInput);
  EXPECT_EQ(descriptors.writeSizes(2).size(), 1u) << "the line in one write";
  EXPECT_EQ(descriptors.calls.back().descriptor, 2) << "after all of standard output";
  EXPECT_EQ(process.handlerCount(), 1u) << "the start-up handler is removed";
}

// Standard output refuses the flush that ends the run for a moment, as a
// non-blocking pipe that is full does: the flush just before the diagnostic
// line still gets the held output out ahead of it.
TEST_F(Runs, HeldOutputRefusedOnceStillComesBeforeTheDiagnosticLine) {
  descriptors.deliver(hello + "\n");
  const std::string whole = cycle(hello) + promptLine;
  if (whole.size() % streamBufferSize == 0) {
    GTEST_SKIP() << "the output must leave something held for the flush";
  }
  // The write that takes standard output to its end is the flush, whatever
  // the buffer let go before it.
  std::size_t written = 0;
  bool refusedOnce = false;
  descriptors.onWrite = [&](int descriptor, std::string_view bytes) {
    if (descriptor == 1 && written + bytes.size() == whole.size() &&
        !std::exchange(refusedOnce, true)) {
      return platform::IoResult{0, EAGAIN};
    }
    if (descriptor == 1) written += bytes.size();
    return platform::IoResult{bytes.size(), 0};
  };
  EXPECT_EQ(runDialogue().status, 1);
  EXPECT_TRUE(refusedOnce);
  EXPECT_EQ(standardOutput(), whole);
  EXPECT_EQ(standardError(), endOfInput);
  EXPECT_EQ(descriptors.calls.back().descriptor, 2) << "after all of standard output";
}

// Console events that come while a read waits, which then delivers a line.
// Where reads wait for the handler (Windows), a Ctrl-C ends the run from the
// handler, exactly as the dialogue would, and the read never returns; the
// process then ends at once, as the dialogue's thread still waits in it.
struct EventsWhileReading {
  const char* name;
  bool readsWaitForTheHandler;
  std::vector<int> events;
  int status;
  bool endedFromHandler;
  std::string standardOutput;
  const char* standardError;
  std::size_t readsReturned;
};

class ConsoleEventsWhileReading : public Runs,
                                  public ::testing::WithParamInterface<EventsWhileReading> {};

TEST_P(ConsoleEventsWhileReading, EndTheRunAsTheirHandlersDecide) {
  const EventsWhileReading& c = GetParam();
  descriptors.readsWaitForTheHandler = c.readsWaitForTheHandler;
  descriptors.duringRead(
      [&] {
        for (const int event : c.events) EXPECT_TRUE(process.offer(event)) << "event " << event;
      },
      hello + "\n");
  const ProcessEnded ended = runDialogue();
  EXPECT_EQ(ended.status, c.status);
  EXPECT_EQ(ended.fromHandler, c.endedFromHandler);
  EXPECT_EQ(standardOutput(), c.standardOutput);
  EXPECT_EQ(standardError(), c.standardError);
  EXPECT_EQ(descriptors.readSizes().size(), c.readsReturned);
  EXPECT_EQ(process.handlerCount(), 1u) << "the start-up handler is removed";
}

INSTANTIATE_TEST_SUITE_P(
    Events, ConsoleEventsWhileReading,
    ::testing::Values(
        EventsWhileReading{"CtrlC", false, {0}, 252, false, promptLine, "", 1},
        EventsWhileReading{"CtrlBreak", false, {1}, 252, false, promptLine, "", 1},
        EventsWhileReading{"CtrlCTwice", false, {0, 0}, 252, false, promptLine, "", 1},
        EventsWhileReading{"LogoffShutdownAndCodesWithoutMeaning",
                           false,
                           {5, 6, 3, -7},
                           1,
                           false,
                           cycle(hello) + promptLine,
                           endOfInput,
                           2},
        EventsWhileReading{
            "CtrlCEndingTheRunFromTheHandler", true, {0}, 252, true, promptLine, "", 0},
        EventsWhileReading{
            "CtrlBreakEndingTheRunFromTheHandler", true, {1}, 252, true, promptLine, "", 0},
        EventsWhileReading{"LogoffShutdownAndCodesWithoutMeaningWhereReadsWaitForTheHandler",
                           true,
                           {5, 6, 3, -7},
                           1,
                           false,
                           cycle(hello) + promptLine,
                           endOfInput,
                           2}),
    testing::CaseName());

// Ctrl-C that comes after a read has brought in more than one line: the
// next line lies in the buffer and needs no read, yet it is not handed out,
// so no part of its label line reaches the output.
void readALineThenCtrlCThenTheNextFromTheBuffer() {
  StandardStreams& streams = Runs::current->streams;
  streams.output().putLine(prompt);
  streams.input().readLine();
  EXPECT_TRUE(Runs::current->process.offer(platform::consoleEvent::ctrlC));
  const LineParts line = streams.input().readLine();
  streams.output().putText(label);
  streams.output().putTranslation(line);
  throw std::logic_error("a line was handed out after Ctrl-C");
}

TEST_F(Runs, CtrlCWithTheNextLineAlreadyReadEndsTheRunBeforeItIsHandedOut) {
  // Both lines in one read.
  const std::size_t each = std::min<std::size_t>(5, (detail::readBytes - 2) / 2);
  if (each == 0) GTEST_SKIP() << "two lines must arrive in one read";
  descriptors.deliver(std::string("Hello").substr(0, each) + "\n" +
                      std::string("World").substr(0, each) + "\n");
  const ProcessEnded ended = runWith(readALineThenCtrlCThenTheNextFromTheBuffer);
  EXPECT_EQ(ended.status, 252);
  EXPECT_EQ(standardOutput(), promptLine);
  EXPECT_EQ(standardError(), "");
  EXPECT_EQ(descriptors.readSizes().size(), 1u);
}

TEST_F(Runs, TheNewHandlerFromBeforeTheRunIsInPlaceAgainAfterIt) {
  const std::new_handler before = [] { throw std::bad_alloc(); };
  const std::new_handler previous = std::set_new_handler(before);
  descriptors.deliver(hello + "\n");
  runDialogue();
  EXPECT_EQ(std::get_new_handler(), before);
  std::set_new_handler(previous);
}

TEST_F(Runs, ConsoleCloseIsLeftToTheSystem) {
  descriptors.readsWaitForTheHandler = true;
  descriptors.duringRead([&] { EXPECT_FALSE(process.offer(2)); });
  EXPECT_EQ(runDialogue().status, 1);
  EXPECT_FALSE(descriptors.interruptionRequested());
}

struct Refusal {
  const char* name;
  int refusedRegistration;
  bool refuseRemoval;
  const char* standardError;
};

class RefusedRegistrations : public Runs, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedRegistrations, AreWarnedAboutAndTheRunGoesOn) {
  process.refusedRegistration = GetParam().refusedRegistration;
  process.refuseRemoval = GetParam().refuseRemoval;
  EXPECT_EQ(runDialogue().status, 1);
  EXPECT_EQ(standardOutput(), promptLine);
  EXPECT_EQ(standardError(), GetParam().standardError);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, RefusedRegistrations,
    ::testing::Values(Refusal{"StartupHandler", 1, false,
                              "prog.exe: warning: failed to install default console handler\n"
                              "prog.exe: <stdin>: hGetLine: end of file\n"
                              "prog.exe: warning: failed to uninstall default console handler\n"},
                      Refusal{"DialogueHandler", 2, false,
                              "prog.exe: warning: unable to install console event handler\n"
                              "prog.exe: <stdin>: hGetLine: end of file\n"},
                      Refusal{"Removal", 0, true,
                              "prog.exe: <stdin>: hGetLine: end of file\n"
                              "prog.exe: warning: failed to uninstall default console handler\n"}),
    testing::CaseName());

TEST_F(Runs, CtrlCDuringStartupStopsTheProgramBeforeTheDialogue) {
  process.beforeRegistration = [&](std::size_t registered) {
    if (registered == 1) {
      EXPECT_TRUE(process.offer(0));
    }
  };
  const ProcessEnded ended = runDialogue();
  EXPECT_EQ(ended.status, 252);
  EXPECT_FALSE(ended.fromHandler);
  EXPECT_EQ(standardError(), "prog.exe: interrupted\n");
  EXPECT_EQ(standardOutput(), "");
  EXPECT_TRUE(descriptors.readSizes().empty());
}

TEST_F(Runs, ASecondCtrlCDuringStartupEndsTheProcessAtOnce) {
  process.beforeRegistration = [&](std::size_t registered) {
    if (registered == 1) {
      process.offer(0);
      process.offer(1);
    }
  };
  const ProcessEnded ended = runDialogue();
  EXPECT_EQ(ended.status, 252);
  EXPECT_TRUE(ended.fromHandler);
  EXPECT_EQ(standardError(), "");
}

// The start-up handler takes nothing but the interrupt keys.
TEST_F(Runs, WithoutTheDialoguesHandlerTheStartupHandlerStillInterruptsIt) {
  process.refusedRegistration = 2;
  descriptors.duringRead([&] {
    for (const int event : {2, 5, 6, 3, -7}) EXPECT_FALSE(process.offer(event)) << event;
    EXPECT_FALSE(descriptors.interruptionRequested());
    EXPECT_TRUE(process.offer(0));
  });
  const ProcessEnded ended = runDialogue();
  EXPECT_EQ(ended.status, 252);
  EXPECT_FALSE(ended.fromHandler);
  EXPECT_EQ(standardOutput(), promptLine);
  EXPECT_EQ(standardError(), "prog.exe: warning: unable to install console event handler\n");
}

// Entry actions that leave a line held, then fail as the dialogue cannot.
// Memory runs out as it does for any allocation: the allocator calls the
// new-handler, and tries again should the handler return.
void holdALineThenRunOutOfMemory() {
  Runs::current->streams.output().putLine("held");
  if (const std::new_handler onExhaustedMemory = std::get_new_handler()) onExhaustedMemory();
  throw std::logic_error("the run went on after memory ran out");
}
void holdALineThenFailUnexpectedly() {
  Runs::current->streams.output().putLine("held");
  throw std::runtime_error("something unforeseen");
}

struct Failure {
  const char* name;
  void (*entryAction)();
  const char* standardError;
};

class FailuresOutsideTheStreams : public Runs, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailuresOutsideTheStreams, WriteHeldOutputAndEndWith1) {
  const ProcessEnded ended = runWith(GetParam().entryAction);
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(standardOutput(), "held\n");
  EXPECT_EQ(standardError(), GetParam().standardError);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailuresOutsideTheStreams,
                         ::testing::Values(Failure{"MemoryExhausted", holdALineThenRunOutOfMemory,
                                                   "prog.exe: out of memory\n"},
                                           Failure{"Unexpected", holdALineThenFailUnexpectedly,
                                                   "prog.exe: something unforeseen\n"}),
                         testing::CaseName());

}  // namespace
}  // namespace xox
