/* kveldor-peak-rss: runs a command and writes its peak resident memory.
 *
 *   kveldor-peak-rss KB-FILE COMMAND [ARG...]
 *
 * The child's ru_maxrss from wait4 (KiB) goes to KB-FILE; the exit status is
 * the command's (127 when it cannot be run, 128+N when signal N ended it).
 * A forked child starts with its parent's resident pages and keeps that peak
 * across exec, so this program is plain C linked statically: what it hands
 * down is a few pages, and the figure is the command's own. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: kveldor-peak-rss KB-FILE COMMAND [ARG...]\n", stderr);
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    return 127;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) {
    perror("wait4");
    return 127;
  }
  FILE* out = fopen(argv[1], "w");
  if (out) {
    fprintf(out, "%ld\n", usage.ru_maxrss);
    fclose(out);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
