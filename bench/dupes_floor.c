/* The floor of the /DD contents check: what any program must do to compare the members of an
 * archive with the files of a directory. It stats every name and reads each duplicate (the
 * files that agree in size, date and time) once, through one 16 KB buffer, and prints nothing.
 *
 *   dupes_floor DIRECTORY NAMES
 *
 * NAMES holds one file name a line; a name to be read as well begins with "+".
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char buffer[16384];

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  FILE *names = fopen(argv[2], "r");
  const int dir = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (names == NULL || dir < 0) return 2;
  unsigned long seen = 0; /* keeps the calls' results in use */
  char line[4096];
  while (fgets(line, sizeof line, names) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    const int to_read = line[0] == '+';
    const char *name = line + to_read;
    struct stat st;
    if (fstatat(dir, name, &st, 0) != 0) continue;
    seen += (unsigned long)st.st_size;
    if (!to_read) continue;
    const int fd = openat(dir, name, O_RDONLY);
    if (fd < 0) continue;
    for (off_t done = 0; done < st.st_size;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      seen += (unsigned char)buffer[0];
      done += n;
    }
    close(fd);
  }
  fclose(names);
  return seen == 1; /* 0 for any corpus here; the compiler cannot tell */
}
