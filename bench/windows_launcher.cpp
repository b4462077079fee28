// Starts a program as a Windows program starts one (the command prompt, say),
// waits for it and ends with its exit code. Its standard output and error are
// the launcher's; its standard input is a pipe made here with CreatePipe and
// fed with the launcher's own standard input, or with --pass-input the
// launcher's standard input itself (a file, or a pipe made outside Wine).
// With --time, writes the seconds from the program's start to its end on
// standard error once it has ended: under Wine, a time without Wine's own
// start.
//
// Usage: xox_launcher [--time] [--pass-input] PROGRAM

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "xox_launcher: %s failed (error %lu)\n", what, GetLastError());
  std::exit(125);
}

// One of this process's standard handles as the child may inherit it.
HANDLE inheritable(DWORD which) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &copy, 0,
                       TRUE, DUPLICATE_SAME_ACCESS)) {
    fail("DuplicateHandle");
  }
  return copy;
}

// Copies standard input into the pipe until either ends; on its own thread,
// so that the launcher ends when the program does, whatever its input does.
DWORD WINAPI feed(void* pipe) {
  static char buffer[65536];
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD got = 0;
  while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    for (DWORD sent = 0; sent < got;) {
      DWORD written = 0;
      if (!WriteFile(pipe, buffer + sent, got - sent, &written, nullptr)) return 0;
      sent += written;
    }
  }
  CloseHandle(pipe);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool timed = false;
  bool passInput = false;
  int argument = 1;
  for (; argument < argc - 1; ++argument) {
    if (std::strcmp(argv[argument], "--time") == 0) {
      timed = true;
    } else if (std::strcmp(argv[argument], "--pass-input") == 0) {
      passInput = true;
    } else {
      break;
    }
  }
  if (argument != argc - 1) {
    std::fprintf(stderr, "usage: xox_launcher [--time] [--pass-input] PROGRAM\n");
    return 2;
  }

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
  startup.hStdError = inheritable(STD_ERROR_HANDLE);
  HANDLE pipeInput = nullptr;
  if (passInput) {
    startup.hStdInput = inheritable(STD_INPUT_HANDLE);
  } else {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    if (!CreatePipe(&startup.hStdInput, &pipeInput, &inherited, 0)) fail("CreatePipe");
    if (!SetHandleInformation(pipeInput, HANDLE_FLAG_INHERIT, 0)) fail("SetHandleInformation");
  }

  std::string commandLine = std::string("\"") + argv[argument] + "\"";
  LARGE_INTEGER frequency;
  LARGE_INTEGER started;
  LARGE_INTEGER ended;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &child)) {
    fail("CreateProcess");
  }
  // The program's end of the pipe is the program's alone: it sees the end of
  // its input when the launcher closes its own end.
  CloseHandle(startup.hStdInput);
  if (pipeInput != nullptr && CreateThread(nullptr, 0, feed, pipeInput, 0, nullptr) == nullptr) {
    fail("CreateThread");
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  QueryPerformanceCounter(&ended);
  DWORD status = 0;
  if (!GetExitCodeProcess(child.hProcess, &status)) fail("GetExitCodeProcess");
  if (timed) {
    const double seconds = static_cast<double>(ended.QuadPart - started.QuadPart) /
                           static_cast<double>(frequency.QuadPart);
    std::fprintf(stderr, "%.4f\n", seconds);
  }
  return static_cast<int>(status);
}
