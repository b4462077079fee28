// The least a run of xox.exe can cost: its calls to the runtime and nothing
// between them. Reads standard input to its end in `_read` calls of 512
// bytes in the runtime's text mode, and after each read makes two `_write`
// calls of what it read: xox.exe writes about twice what it reads, in
// writes of 512 bytes. Ends with status 1, as xox.exe ends at end of input.
//
// Usage: xox_call_floor

#include <io.h>

int main() {
  char input[512];
  int got = 0;
  while ((got = _read(0, input, sizeof input)) > 0) {
    for (int copy = 0; copy < 2; ++copy) {
      if (_write(1, input, static_cast<unsigned>(got)) != got) return 2;
    }
  }
  return got == 0 ? 1 : 2;
}
