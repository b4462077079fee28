#pragma once

// The failures that end the dialogue. Both pass unhandled through the
// dialogue to the top-level handler, the one place that reports them.

#include <stdexcept>
#include <string>
#include <string_view>

namespace xox {

// A failed read or write of a standard stream, end of input included, as
// "<stream>: operation: kind", then " (description)" when there is one.
class StreamError : public std::runtime_error {
 public:
  StreamError(std::string_view kind, std::string_view operation, std::string_view description,
              std::string_view streamName);

  // End of input on standard input.
  static StreamError endOfFile();
  // A read or write that failed with the runtime's error number.
  static StreamError fromErrorNumber(int errorNumber, std::string_view operation,
                                     std::string_view streamName);

  std::string message() const { return what(); }
};

// Ctrl-C or Ctrl-Break stopped the dialogue.
class Interrupted : public std::exception {
 public:
  const char* what() const noexcept override { return "interrupted"; }
};

// The kind text shown for the runtime's error number.
std::string_view kindOfErrorNumber(int errorNumber);

namespace streamName {
inline constexpr std::string_view input = "<stdin>";
inline constexpr std::string_view output = "<stdout>";
inline constexpr std::string_view error = "<stderr>";
}  // namespace streamName

namespace operationName {
inline constexpr std::string_view lineInput = "hGetLine";
inline constexpr std::string_view textOutput = "commitAndReleaseBuffer";
inline constexpr std::string_view characterOutput = "hPutChar";
}  // namespace operationName

}  // namespace xox
