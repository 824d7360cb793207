/* The least work that writes the outputs of korvelin /P and /I: for each output one exclusive
 * create, the members' bytes through one 1 MB buffer (a pread and a pwrite per block), the two
 * bytes of the end marker and a close. No free-space query, no checks of names, no text.
 *
 *   floor_copy ARCHIVE OUTDIR            one output per member, in archive order (as /I)
 *   floor_copy ARCHIVE OUTDIR PLAN       the outputs of PLAN, the text of korvelin /P /T: each
 *                                        "Writing output file: X:\DIR\NAME" starts an output
 *                                        named NAME in OUTDIR, and each row after it
 *                                        ("NAME  1,234  5678") adds the member at that address
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 1 << 20, kHeader = 29 };
static char buffer[kBlock];

static void fail(const char* what) {
  perror(what);
  exit(1);
}

static void copy(int in, int out, off_t* written, off_t from, off_t length) {
  while (length > 0) {
    const size_t block = length < kBlock ? (size_t)length : kBlock;
    const ssize_t got = pread(in, buffer, block, from);
    if (got <= 0) fail("pread");
    if (pwrite(out, buffer, (size_t)got, *written) != got) fail("pwrite");
    *written += got;
    from += got;
    length -= got;
  }
}

static int create_output(int dir, const char* name) {
  const int out = openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) fail(name);
  return out;
}

static void finish_output(int out, off_t written) {
  if (pwrite(out, "\x1a\0", 2, written) != 2) fail("pwrite");
  if (close(out) != 0) fail("close");
}

/* A number as korvelin writes it, with or without thousands commas. */
static long long number_of(const char* text) {
  long long value = 0;
  for (; *text != '\0'; ++text) {
    if (*text >= '0' && *text <= '9') value = value * 10 + (*text - '0');
  }
  return value;
}

static void one_per_member(int in, int dir) {
  unsigned char header[kHeader];
  char name[32];
  for (off_t at = 0, count = 1;; ++count) {
    if (pread(in, header, kHeader, at) < 2 || header[1] == 0) return;
    uint32_t stored;
    memcpy(&stored, header + 15, 4);
    const off_t length = kHeader + (off_t)stored;
    snprintf(name, sizeof name, "O%04lld.ARC", (long long)count);
    const int out = create_output(dir, name);
    off_t written = 0;
    copy(in, out, &written, at, length);
    finish_output(out, written);
    at += length;
  }
}

static void planned(int in, int dir, FILE* plan) {
  static const char lead[] = "Writing output file: ";
  char line[512];
  int out = -1;
  off_t written = 0;
  while (fgets(line, sizeof line, plan) != NULL) {
    line[strcspn(line, "\r\n")] = '\0';
    if (strncmp(line, lead, sizeof lead - 1) == 0) {
      if (out >= 0) finish_output(out, written);
      const char* name = strrchr(line, '\\');
      out = create_output(dir, name != NULL ? name + 1 : line + sizeof lead - 1);
      written = 0;
      continue;
    }
    /* A member row: the name in 13 columns, the size in 12, two spaces, the address in 10. */
    if (out < 0 || strlen(line) != 37 || line[13] == '-' || line[24] < '0' || line[24] > '9') {
      continue;
    }
    char size[13];
    memcpy(size, line + 13, 12);
    size[12] = '\0';
    copy(in, out, &written, (off_t)number_of(line + 27), (off_t)number_of(size));
  }
  if (out >= 0) finish_output(out, written);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: floor_copy ARCHIVE OUTDIR [PLAN]\n");
    return 2;
  }
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) fail(argv[1]);
  const int dir = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) fail(argv[2]);
  if (argc == 3) {
    one_per_member(in, dir);
  } else {
    FILE* plan = fopen(argv[3], "r");
    if (plan == NULL) fail(argv[3]);
    planned(in, dir, plan);
    fclose(plan);
  }
  return 0;
}
