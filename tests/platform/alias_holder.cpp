// SPDX-License-Identifier: GPL-3.0-or-later
// Another program of the same user with aliases in use: holds the alias folder
// named in argv[1], says "held" on its standard output, and keeps the hold
// until its standard input ends.

#include <unistd.h>

#include "platform/alias_prune.h"

int main(int argc, char** argv) {
  if (argc != 2 || !kx::holdAliasFolder(argv[1])) return 1;
  if (write(STDOUT_FILENO, "held\n", 5) != 5) return 1;
  char c;
  while (read(STDIN_FILENO, &c, 1) > 0) {
  }
  return 0;
}
