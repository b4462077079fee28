// The Windows descriptors: every read is made on the dialogue's own thread,
// in the runtime's text mode, and a console handler that finds the dialogue
// waiting in one takes the run over, while a dialogue at work takes the
// interruption itself.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/win32/descriptors.h"

namespace xox::platform {
namespace {

using namespace std::chrono_literals;

// Long enough for any read that has input; a read still waiting after it is
// taken to wait for good.
constexpr auto patience = 10s;

struct ReadOutcome {
  IoResult result;
  std::string bytes;
};

void writeTo(HANDLE pipe, const std::string& bytes) {
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
}

// The dialogue's thread: it makes the descriptors, and so holds their lock,
// then makes one read of standard input when told to. The thread, and the
// descriptors with it, are never released: a read taken over never returns.
class DialogueThread {
 public:
  DialogueThread() {
    std::thread([state = state_] {
      auto* descriptors = new Win32Descriptors(windowsCalls);
      state->made.set_value(descriptors);
      state->go.get_future().wait();
      std::string buffer(512, '\0');
      const IoResult result = descriptors->read(standardInput, buffer.data(), buffer.size());
      buffer.resize(result.count);
      state->read.set_value({result, buffer});
    }).detach();
    descriptors_ = state_->made.get_future().get();
    read_ = state_->read.get_future();
  }

  Win32Descriptors& descriptors() { return *descriptors_; }
  void read() { state_->go.set_value(); }
  // Whether the read has returned within `limit`.
  bool returned(std::chrono::milliseconds limit) {
    return read_.wait_for(limit) == std::future_status::ready;
  }
  ReadOutcome outcome() { return read_.get(); }

 private:
  struct State {
    std::promise<Win32Descriptors*> made;
    std::promise<void> go;
    std::promise<ReadOutcome> read;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  Win32Descriptors* descriptors_ = nullptr;
  std::future<ReadOutcome> read_;
};

// Standard input replaced by a pipe made with CreatePipe for one test.
class PipeOnStandardInput : public testing::Test {
 protected:
  void SetUp() override {
    HANDLE readingEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readingEnd, &writingEnd_, nullptr, 0));
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(readingEnd), _O_RDONLY | _O_TEXT);
    ASSERT_GE(descriptor, 0);
    savedInput_ = _dup(standardInput);
    ASSERT_EQ(_dup2(descriptor, standardInput), 0);
    _close(descriptor);
  }

  void TearDown() override {
    // A read left waiting gets its input and ends, so that standard input can
    // be put back.
    writeTo(writingEnd_, "\n");
    CloseHandle(writingEnd_);
    _dup2(savedInput_, standardInput);
    _close(savedInput_);
  }

  DWORD bytesWaiting() const {
    DWORD available = 0;
    const auto standardInputHandle = reinterpret_cast<HANDLE>(_get_osfhandle(standardInput));
    EXPECT_TRUE(PeekNamedPipe(standardInputHandle, nullptr, 0, nullptr, &available, nullptr));
    return available;
  }

  HANDLE writingEnd_ = nullptr;
  int savedInput_ = -1;
};

TEST_F(PipeOnStandardInput, AReadOfWhatThePipeHoldsComesBackWithItInTextMode) {
  DialogueThread dialogue;
  writeTo(writingEnd_, "one\r\ntwo");
  dialogue.read();
  ASSERT_TRUE(dialogue.returned(patience));
  const ReadOutcome got = dialogue.outcome();
  EXPECT_EQ(got.result.error, 0);
  EXPECT_EQ(got.bytes, "one\ntwo");
  // Nobody waits in a read now.
  dialogue.descriptors().requestInterruption();
  EXPECT_FALSE(dialogue.descriptors().takeOverWaitingRead());
}

TEST_F(PipeOnStandardInput, ADialogueAtWorkTakesTheInterruptionItselfAndReadsNoFurther) {
  DialogueThread dialogue;
  writeTo(writingEnd_, "unread\n");
  dialogue.descriptors().requestInterruption();
  EXPECT_FALSE(dialogue.descriptors().takeOverWaitingRead());
  dialogue.read();
  ASSERT_TRUE(dialogue.returned(patience));
  const ReadOutcome got = dialogue.outcome();
  EXPECT_EQ(got.result.count, 0U);
  EXPECT_EQ(got.result.error, 0);
  EXPECT_TRUE(dialogue.descriptors().interruptionRequested());
  EXPECT_EQ(bytesWaiting(), 7U) << "the input is left in the pipe";
}

// A read that waits: on an empty pipe, or in the runtime's text mode for the
// byte after a final 13.
class PipeOnStandardInputWaits : public PipeOnStandardInput,
                                 public testing::WithParamInterface<std::string> {};

TEST_P(PipeOnStandardInputWaits, AndTheHandlerTakesTheReadOverForGood) {
  DialogueThread dialogue;
  writeTo(writingEnd_, GetParam());
  dialogue.read();
  ASSERT_FALSE(dialogue.returned(300ms)) << "the read should wait";
  dialogue.descriptors().requestInterruption();
  EXPECT_TRUE(dialogue.descriptors().takeOverWaitingRead());
  EXPECT_FALSE(dialogue.descriptors().takeOverWaitingRead()) << "taken over once only";
  // Input that arrives now ends the read, but the dialogue never goes on.
  writeTo(writingEnd_, "late\n");
  EXPECT_FALSE(dialogue.returned(500ms));
}

INSTANTIATE_TEST_SUITE_P(EmptyOrEndingIn13, PipeOnStandardInputWaits,
                         testing::Values(std::string(), std::string("ab\r")));

// A handler on another thread than the one that took the run over.
TEST_F(PipeOnStandardInput, ASecondHandlerFindsTheRunTakenOver) {
  DialogueThread dialogue;
  dialogue.read();
  ASSERT_FALSE(dialogue.returned(300ms)) << "the read should wait";
  dialogue.descriptors().requestInterruption();
  EXPECT_TRUE(dialogue.descriptors().takeOverWaitingRead());
  auto second = std::async(std::launch::async,
                           [&dialogue] { return dialogue.descriptors().takeOverWaitingRead(); });
  ASSERT_EQ(second.wait_for(patience), std::future_status::ready) << "a handler never waits";
  EXPECT_FALSE(second.get());
}

}  // namespace
}  // namespace xox::platform
