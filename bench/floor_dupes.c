/* The least work that writes the same bytes as korvelin's /DD and /DA of one archive against one
 * folder, and leaves the same files: read the member headers (through a 4,096-byte window, one
 * read per window), look each member's name up with one stat (a folder whose names differ in
 * case is read once), compare size, date and time, read each file that agrees in all three
 * (one open, one read per 64 KB, one close) and compare its CRC-16 with the member's, and for a
 * stored member (method 2) its bytes with the member's data in the archive (one pread per 64 KB),
 * and write the report through one buffer. A file that is the archive itself (same device and inode as
 * the archive's one fstat) is never erased nor its member dropped.
 * /DD erases the identical files; /DA copies the members that stay into ~!~.ARC beside the
 * archive (one in-kernel copy per run of kept members), flushes it and renames it over the
 * archive, or erases the archive when every member goes.
 *
 *   floor_dupes [-a] [-t] ARCHIVE DOS-ARCHIVE FOLDER DOS-FOLDER
 *
 *   -a   /DA (without it, /DD)      -t   /T: report only
 *   DOS-ARCHIVE and DOS-FOLDER are the names korvelin prints (C:\A\DUPES.ARC, C:\D1\).
 * The dates are those of the local time zone (TZ). Built by bench/dupes.sh with cc -O2. */
#define _GNU_SOURCE
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { HEADER = 29, WINDOW = 4096, MEMBERS = 1024 };

static char out[1 << 20];
static size_t out_used;

static void say(const char *text) {
  size_t n = strlen(text);
  if (out_used + n > sizeof out) {
    if (write(1, out, out_used) != (ssize_t)out_used) exit(1);
    out_used = 0;
  }
  memcpy(out + out_used, text, n);
  out_used += n;
}

static void flush_out(void) {
  if (write(1, out, out_used) != (ssize_t)out_used) exit(1);
  out_used = 0;
}

static uint32_t le32(const unsigned char *b) {
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

typedef struct {
  char name[13];
  uint32_t offset, stored, size, date_time;
  uint16_t crc;
  unsigned char method;
  int marked;
} Member;

/* CRC-16 (polynomial 0xA001, reflected), eight bytes a step. */
static uint16_t crc_tables[8][256];

static void make_crc_tables(void) {
  for (unsigned b = 0; b < 256; b++) {
    unsigned crc = b;
    for (int bit = 0; bit < 8; bit++) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    crc_tables[0][b] = (uint16_t)crc;
  }
  for (int k = 1; k < 8; k++)
    for (unsigned b = 0; b < 256; b++) {
      uint16_t p = crc_tables[k - 1][b];
      crc_tables[k][b] = (uint16_t)((p >> 8) ^ crc_tables[0][p & 0xFF]);
    }
}

static uint16_t crc16(uint16_t crc, const unsigned char *p, size_t n) {
  for (; n >= 8; p += 8, n -= 8) {
    uint16_t low = (uint16_t)(crc ^ (p[0] | p[1] << 8));
    crc = (uint16_t)(crc_tables[7][low & 0xFF] ^ crc_tables[6][low >> 8] ^ crc_tables[5][p[2]] ^
                     crc_tables[4][p[3]] ^ crc_tables[3][p[4]] ^ crc_tables[2][p[5]] ^
                     crc_tables[1][p[6]] ^ crc_tables[0][p[7]]);
  }
  for (; n > 0; p++, n--) crc = (uint16_t)((crc >> 8) ^ crc_tables[0][(crc ^ *p) & 0xFF]);
  return crc;
}

static unsigned char file_buffer[1 << 16];
static unsigned char archive_buffer[1 << 16];

/* 1 when the file holds exactly the member's `size` bytes whose CRC-16 is its `crc`: for a
 * stored member, the bytes of its data in the archive `archive`. */
static int same_contents(int folder, const char *name, const Member *m, int archive) {
  int fd = openat(folder, name, O_RDONLY);
  if (fd < 0) return 0;
  uint16_t sum = 0;
  uint64_t done = 0;
  int same = 1;
  while (done < m->size && same) {
    size_t want = m->size - done < sizeof file_buffer ? m->size - done : sizeof file_buffer;
    ssize_t n = read(fd, file_buffer, want);
    if (n <= 0) break;
    if (m->method == 2) {
      ssize_t got = pread(archive, archive_buffer, (size_t)n, (off_t)(m->offset + HEADER + done));
      same = got == n && memcmp(file_buffer, archive_buffer, (size_t)n) == 0;
    }
    sum = crc16(sum, file_buffer, (size_t)n);
    done += (uint64_t)n;
  }
  close(fd);
  return same && done == m->size && sum == m->crc;
}

static Member members[MEMBERS];

/* The member headers, read through a window of the file. */
static int read_members(int fd) {
  unsigned char window[WINDOW];
  uint64_t start = 0, position = 0;
  ssize_t got = pread(fd, window, sizeof window, 0);
  int count = 0;
  while (count < MEMBERS && got > 0) {
    if (position < start || position + HEADER > start + (uint64_t)got) {
      start = position;
      got = pread(fd, window, sizeof window, (off_t)start);
      if (got < HEADER) break;
    }
    const unsigned char *h = window + (position - start);
    if (h[0] != 0x1A) exit(1);
    if (h[1] == 0) break;
    Member *m = &members[count++];
    memcpy(m->name, h + 2, 12);
    m->name[12] = 0;
    m->offset = (uint32_t)position;
    m->stored = le32(h + 15) + HEADER;
    m->date_time = (uint32_t)(h[19] | h[20] << 8) << 16 | (uint32_t)(h[21] | h[22] << 8);
    m->crc = (uint16_t)(h[23] | h[24] << 8);
    m->method = h[1];
    m->size = le32(h + 25);
    position += m->stored;
  }
  return count;
}

/* Folder names upper-cased, for names that have no exact host match; read once when needed. */
typedef struct {
  char *upper, *host;
} Name;
static Name *names;
static size_t name_count;
static int names_read;

static int by_upper(const void *a, const void *b) {
  return strcmp(((const Name *)a)->upper, ((const Name *)b)->upper);
}

static const char *host_name(int folder, const char *dos) {
  if (!names_read) {
    names_read = 1;
    DIR *d = fdopendir(openat(folder, ".", O_RDONLY | O_DIRECTORY));
    size_t capacity = 0;
    struct dirent *e;
    while (d && (e = readdir(d))) {
      if (name_count == capacity) {
        capacity = capacity ? 2 * capacity : 1024;
        names = realloc(names, capacity * sizeof *names);
        if (!names) exit(1);
      }
      char *upper = strdup(e->d_name);
      for (char *p = upper; *p; p++) *p = (char)toupper((unsigned char)*p);
      names[name_count++] = (Name){upper, strdup(e->d_name)};
    }
    if (d) closedir(d);
    qsort(names, name_count, sizeof *names, by_upper);
  }
  Name key = {(char *)dos, NULL};
  Name *found = bsearch(&key, names, name_count, sizeof *names, by_upper);
  return found ? found->host : NULL;
}

static uint32_t packed(time_t t) {
  struct tm tm;
  localtime_r(&t, &tm);
  if (tm.tm_year < 80) return 0x00210000;
  if (tm.tm_year > 207) return 0xFF9FBF7D;
  uint32_t date = (uint32_t)(tm.tm_year - 80) << 9 | (uint32_t)(tm.tm_mon + 1) << 5 |
                  (uint32_t)tm.tm_mday;
  uint32_t time = (uint32_t)tm.tm_hour << 11 | (uint32_t)tm.tm_min << 5 | (uint32_t)tm.tm_sec / 2;
  return date << 16 | time;
}

int main(int argc, char **argv) {
  int archive_job = 0, test = 0, option;
  while ((option = getopt(argc, argv, "at")) != -1) {
    if (option == 'a') archive_job = 1;
    else if (option == 't') test = 1;
    else return 2;
  }
  if (optind + 4 != argc) {
    fprintf(stderr, "usage: floor_dupes [-a] [-t] ARCHIVE DOS-ARCHIVE FOLDER DOS-FOLDER\n");
    return 2;
  }
  const char *archive = argv[optind], *dos_archive = argv[optind + 1];
  const char *dos_folder = argv[optind + 3];
  int fd = open(archive, O_RDONLY);
  int folder = open(argv[optind + 2], O_RDONLY | O_DIRECTORY);
  if (fd < 0 || folder < 0) {
    perror("open");
    return 1;
  }
  struct stat archive_st;
  if (fstat(fd, &archive_st) != 0) return 1;
  make_crc_tables();
  int count = read_members(fd), marked = 0;
  say("Comparing ARC file "), say(dos_archive), say("\r\n to files in "), say(dos_folder);
  say("\r\n\r\n");
  for (int i = 0; i < count; i++) {
    Member *m = &members[i];
    char padded[16];
    snprintf(padded, sizeof padded, "%-12.12s", m->name);
    say(padded);
    struct stat st;
    const char *host = m->name;
    if (fstatat(folder, host, &st, 0) != 0 &&
        (!(host = host_name(folder, m->name)) || fstatat(folder, host, &st, 0) != 0)) {
      say(" -- Matching file not found\r\n");
      continue;
    }
    uint32_t size = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : (uint32_t)st.st_size;
    uint32_t stamp = packed(st.st_mtime);
    int identical = 0;
    if (size != m->size) say(" -- File size differs");
    else if (stamp >> 16 != m->date_time >> 16) say(" -- File date differs");
    else if ((stamp & 0xFFFF) != (m->date_time & 0xFFFF)) say(" -- File time differs");
    else if (!same_contents(folder, host, m, fd)) say(" -- File contents differ");
    else identical = 1;
    if (st.st_dev == archive_st.st_dev && st.st_ino == archive_st.st_ino) identical = 0;
    if (test) {
      say(archive_job ? " -- File found, but NOT deleted from ARC file\r\n"
                      : " -- File found, but NOT deleted from directory\r\n");
    } else if (!identical) {
      say(" -- file NOT deleted\r\n");
    } else if (archive_job) {
      m->marked = 1, marked++;
      say(" -- File marked for deletion\r\n");
    } else {
      if (unlinkat(folder, host, 0) != 0) return 1;
      say(" -- File deleted \xF0\r\n");
    }
  }
  if (!archive_job) {
    say(test ? "\r\n\xDB\xDB\xDB Test specified -- directory files not deleted \xDB\xDB\xDB\r\n\r\n"
             : "\r\n");
  } else if (test) {
    say("\r\n\xDB\xDB\xDB Test specified -- ARC file not changed \xDB\xDB\xDB\r\n\r\n");
  } else if (marked == 0) {
    say("\r\nNo matching files in ARC to delete\r\n\r\n");
  } else if (marked == count) {
    if (unlink(archive) != 0) return 1;
    say("\r\nAll files in ARC file match -- ARC file is deleted\r\n\r\n");
  } else {
    say("\r\nWriting new ARC file...\r\n");
    char temporary[4096];
    snprintf(temporary, sizeof temporary, "%s", archive);
    char *slash = strrchr(temporary, '/');
    snprintf(slash ? slash + 1 : temporary, sizeof temporary - (slash ? (size_t)(slash + 1 - temporary) : 0),
             "~!~.ARC");
    int new_fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (new_fd < 0) return 1;
    uint64_t total = 0;
    for (int i = 0; i < count;) {
      if (members[i].marked) {
        i++;
        continue;
      }
      /* one copy for each run of members that stay */
      loff_t from = members[i].offset;
      size_t length = 0;
      while (i < count && !members[i].marked) length += members[i++].stored;
      while (length > 0) {
        ssize_t n = copy_file_range(fd, &from, new_fd, NULL, length, 0);
        if (n <= 0) return 1;
        length -= (size_t)n;
        total += (uint64_t)n;
      }
    }
    if (write(new_fd, "\x1A\0", 2) != 2 || fdatasync(new_fd) != 0 || close(new_fd) != 0) return 1;
    total += 2;
    if (rename(temporary, archive) != 0) return 1;
    char line[256];
    snprintf(line, sizeof line, "%s\r\nNew size of %s is %llu bytes.\r\n\r\n",
             "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
             "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4",
             dos_archive, (unsigned long long)total);
    say(line);
  }
  say("\r\nKORVELIN processing done.\r\n\r\n");
  flush_out();
  return 0;
}
