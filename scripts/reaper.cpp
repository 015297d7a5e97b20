// Runs a command as the reaper of every process it starts, however deep: a process whose
// parent ends comes to the command instead of to init. scripts/test.sh runs itself under it,
// so that what it left running is below it, and nothing else is.
//
//   reaper COMMAND [ARGUMENT]...

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: reaper COMMAND [ARGUMENT]...\n");
    return 2;
  }
  // Kept across exec: the command itself is the reaper.
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    std::perror("reaper: prctl");
    return 127;
  }
  execvp(argv[1], argv + 1);
  std::perror("reaper: exec");
  return 127;
}
