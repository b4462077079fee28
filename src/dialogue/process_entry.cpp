// The process entry: everything happens in startProcess, which never returns.

#include "dialogue/termination.h"

int main(int argc, char** argv) { xox::startProcess(argc > 0 && argv[0] ? argv[0] : ""); }
