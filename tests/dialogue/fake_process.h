#pragma once

// A stand-in for the process around the dialogue: it records console
// handlers, refuses registrations on demand, offers events along the handler
// chain as the system does, and ends a run by throwing instead of exiting.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/platform.h"

namespace xox::testing {

// How a run ended, thrown by the fake in place of ending the test.
struct ProcessEnded {
  int status;
  bool fromHandler;  // ended at once from a console handler
};

class FakeProcess : public platform::Process {
 public:
  // Which registration the system refuses, counting from 1; 0 for none.
  int refusedRegistration = 0;
  bool refuseRemoval = false;
  // Runs before each registration, with the number of handlers so far.
  std::function<void(std::size_t registered)> beforeRegistration;

  bool addConsoleHandler(platform::ConsoleHandler handler) override {
    if (beforeRegistration) beforeRegistration(handlers_.size());
    if (++registrations_ == refusedRegistration) return false;
    handlers_.push_back(handler);
    return true;
  }
  bool removeConsoleHandler(platform::ConsoleHandler handler) override {
    const auto found = std::find(handlers_.begin(), handlers_.end(), handler);
    if (refuseRemoval || found == handlers_.end()) return false;
    handlers_.erase(found);
    return true;
  }
  [[noreturn]] void exit(int status) override { throw ProcessEnded{status, false}; }
  [[noreturn]] void exitFromHandler(int status) override { throw ProcessEnded{status, true}; }

  // Offers an event as the system does: the handler registered last first.
  // False when none handled it, and the system's default action would end
  // the process.
  bool offer(int event) {
    for (std::size_t i = handlers_.size(); i-- > 0;) {
      if (handlers_[i](event)) return true;
    }
    return false;
  }
  std::size_t handlerCount() const { return handlers_.size(); }

 private:
  std::vector<platform::ConsoleHandler> handlers_;
  int registrations_ = 0;
};

}  // namespace xox::testing
