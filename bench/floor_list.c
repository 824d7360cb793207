/* The least work that writes the same bytes as korvelin's listings of a folder (or, with -S, of a
 * tree) of small archives: find the archives, open each, read its first 4,096 bytes (and any
 * header beyond them with one more read), and write the lines through one buffer, then the
 * closing notice.
 *
 *   floor_list [-c] [-S] [-j THREADS] [-l LABEL] DIR
 *
 *   -c   comma-delimited lines (korvelin /,); without it, space-formatted lines (/L)
 *   -S   every folder of the tree below DIR, in korvelin's order (sorted by full path)
 *   -j   read the archives with THREADS threads at once (each formats its own archive's
 *        lines); the lines are still written in order, after all reads
 *   -l   the volume label (default: $KORVELIN_LABEL_C; empty gives no_label)
 *
 * Names are taken as the host gives them, upper-cased: the bench corpus holds 8.3 names only.
 * Built by the bench scripts with cc -O2 -pthread. */
#define _GNU_SOURCE
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { BLOCK = 4096, HEADER = 29, OUT_BUFFER = 1 << 20 };

static const char *label = "no_label";
static int comma;

/* ---- output through one buffer ---- */

static char out[OUT_BUFFER];
static size_t out_used;

static void flush_out(void) {
  size_t done = 0;
  while (done < out_used) {
    ssize_t n = write(1, out + done, out_used - done);
    if (n <= 0) {
      perror("write");
      exit(1);
    }
    done += (size_t)n;
  }
  out_used = 0;
}

static void put(const char *text, size_t length) {
  if (out_used + length > sizeof out) flush_out();
  memcpy(out + out_used, text, length);
  out_used += length;
}

/* ---- one archive's lines, written into a caller's text ---- */

static char *put_digits(char *p, uint32_t value, int commas) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  for (int i = n - 1; i >= 0; i--) {
    *p++ = digits[i];
    if (commas && i > 0 && (i == 3 || i == 6)) *p++ = ',';
  }
  return p;
}

static char *put_right(char *p, uint32_t value, int width) {
  char text[16];
  char *end = put_digits(text, value, 1);
  int length = (int)(end - text);
  for (int i = length; i < width; i++) *p++ = ' ';
  memcpy(p, text, (size_t)length);
  return p + length;
}

static char *put_two(char *p, unsigned value) {
  if (value >= 100) return put_digits(p, value, 0);
  *p++ = (char)('0' + value / 10);
  *p++ = (char)('0' + value % 10);
  return p;
}

static char *put_padded(char *p, const char *text, int width) {
  int length = (int)strlen(text);
  memcpy(p, text, (size_t)length);
  p += length;
  do *p++ = ' ';
  while (++length < width);
  return p;
}

static uint32_t le32(const unsigned char *b) {
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

static unsigned le16(const unsigned char *b) { return (unsigned)b[0] | (unsigned)b[1] << 8; }

/* Appends the line of one member header to p; returns the new end. */
static char *put_line(char *p, const unsigned char *h, const char *archive) {
  char name[13];
  memcpy(name, h + 2, 12);
  name[12] = 0;
  uint32_t stored = le32(h + 15) + HEADER;
  unsigned date = le16(h + 19), time = le16(h + 21), crc = le16(h + 23);
  uint32_t original = le32(h + 25);
  /* 100 x stored / original, an exact half rounded up; an empty member shows 0 */
  unsigned percent =
      original ? (unsigned)((200ull * stored + original) / (2ull * original)) : 0;
  if (comma) {
    size_t n = strlen(name);
    memcpy(p, name, n), p += n, *p++ = ',';
    n = strlen(archive);
    memcpy(p, archive, n), p += n, *p++ = ',';
    n = strlen(label);
    memcpy(p, label, n), p += n, *p++ = ',';
    p = put_digits(p, h[1], 0), *p++ = ',';
    p = put_digits(p, original, 0), *p++ = ',';
    p = put_digits(p, stored, 0), *p++ = ',';
  } else {
    p = put_padded(p, name, 13);
    p = put_padded(p, archive, 13);
    p = put_padded(p, label, 12);
    p = put_digits(p, h[1], 0), *p++ = ' ';
    p = put_right(p, original, 10), *p++ = ' ';
    p = put_right(p, stored, 10), *p++ = ' ';
  }
  if (percent < 10) *p++ = ' ';
  p = put_digits(p, percent, 0);
  *p++ = '%';
  char gap = comma ? ',' : ' ';
  *p++ = gap;
  p = put_two(p, date >> 5 & 15), *p++ = '-';
  p = put_two(p, date & 31), *p++ = '-';
  p = put_two(p, (1980 + (date >> 9)) % 100), *p++ = gap;
  p = put_two(p, time >> 11), *p++ = ':';
  p = put_two(p, time >> 5 & 63), *p++ = gap;
  if (crc) {
    static const char hex[] = "0123456789ABCDEF";
    if (crc > 0xFF) *p++ = hex[crc >> 12], *p++ = hex[crc >> 8 & 15];
    *p++ = hex[crc >> 4 & 15], *p++ = hex[crc & 15];
  }
  *p++ = '\r';
  *p++ = '\n';
  return p;
}

/* The archive file name of the listing: name cut to 8, extension (dot included) to 4. */
static void archive_text(char *text, const char *host_name) {
  const char *dot = strchr(host_name, '.');
  size_t name = dot ? (size_t)(dot - host_name) : strlen(host_name);
  size_t n = 0;
  for (size_t i = 0; i < name && i < 8; i++) text[n++] = (char)toupper((unsigned char)host_name[i]);
  for (size_t i = 0; dot && dot[i] && i < 4; i++) text[n++] = (char)toupper((unsigned char)dot[i]);
  text[n] = 0;
}

/* Lists one archive into a growing text; returns its length. Stops quietly where korvelin's
 * scan stops quietly, and exits on a header that does not begin with the marker. */
typedef struct {
  char *text;
  size_t length, capacity;
} Text;

static void list_archive(int directory, const char *path, const char *host_name, Text *t) {
  unsigned char block[BLOCK];
  char archive[16];
  archive_text(archive, host_name);
  int fd = openat(directory, path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    perror(path);
    exit(1);
  }
  ssize_t got = read(fd, block, sizeof block);
  if (got < 0) got = 0;
  uint64_t position = 0;
  for (int count = 0; count < 1024; count++) {
    unsigned char spare[HEADER];
    const unsigned char *h;
    if (position + HEADER <= (uint64_t)got) {
      h = block + position;
    } else if (got < BLOCK) {
      break; /* the file ended inside the first block */
    } else {
      if (pread(fd, spare, HEADER, (off_t)position) != HEADER) break;
      h = spare;
    }
    if (h[0] != 0x1A) {
      fprintf(stderr, "%s: not an ARC file\n", host_name);
      exit(1);
    }
    if (h[1] == 0) break;
    if (t->capacity - t->length < 256) {
      t->capacity = t->capacity ? t->capacity * 2 : 4096;
      t->text = realloc(t->text, t->capacity);
      if (!t->text) exit(1);
    }
    t->length = (size_t)(put_line(t->text + t->length, h, archive) - t->text);
    position += HEADER + le32(h + 15);
  }
  close(fd);
}

/* ---- finding the archives ---- */

/* One archive: its DOS key (the upper-cased name) with the host name kept behind its NUL, the
 * path to open relative to the root folder, and, with threads, the text its reader made. */
typedef struct {
  char *key;
  char *path;
  Text text;
} Job;

/* Jobs live in chunks that never move, so that readers can work on them while more are found. */
enum { CHUNK = 4096, CHUNKS = 4096 };
static Job *chunks[CHUNKS];
static size_t job_count;

static Job *job(size_t i) { return &chunks[i / CHUNK][i % CHUNK]; }

typedef struct {
  char *key; /* relative DOS path of the folder, "" for the root */
  size_t *jobs, count, capacity;
} Folder;

static Folder *folders;
static size_t folder_count, folder_capacity;

static int root, threads;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t more = PTHREAD_COND_INITIALIZER;
static size_t published, next_job;
static int walk_done;

static void publish(void) {
  if (threads == 0) return;
  pthread_mutex_lock(&lock);
  published = job_count;
  pthread_cond_broadcast(&more);
  pthread_mutex_unlock(&lock);
}

static int is_archive_name(const char *name) {
  size_t n = strlen(name);
  return name[0] != '.' && n > 4 && strcasecmp(name + n - 4, ".ARC") == 0;
}

/* The DOS key of a host name or path (upper case, backslashes), the host text behind it. */
static char *dos_key(const char *host) {
  size_t n = strlen(host);
  char *key = malloc(2 * n + 2);
  if (!key) exit(1);
  for (size_t i = 0; i <= n; i++)
    key[i] = host[i] == '/' ? '\\' : (char)toupper((unsigned char)host[i]);
  memcpy(key + n + 1, host, n + 1);
  return key;
}

static const char *host_of(const char *key) { return key + strlen(key) + 1; }

static char *joined(const char *folder, const char *name) {
  char *path = malloc(strlen(folder) + strlen(name) + 2);
  if (!path) exit(1);
  sprintf(path, "%s%s%s", folder, *folder ? "/" : "", name);
  return path;
}

/* One read of each folder: its archives become jobs (handed to the readers at once), its
 * subfolders are walked after it with -S. */
static void walk(const char *relative, int recursive) {
  if (folder_count == folder_capacity) {
    folder_capacity = folder_capacity ? 2 * folder_capacity : 64;
    folders = realloc(folders, folder_capacity * sizeof *folders);
    if (!folders) exit(1);
  }
  size_t me = folder_count++;
  folders[me] = (Folder){dos_key(relative), NULL, 0, 0};
  int fd = openat(root, *relative ? relative : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *d = fd < 0 ? NULL : fdopendir(fd);
  if (!d) return;
  char **subfolders = NULL;
  size_t sub_count = 0;
  struct dirent *e;
  while ((e = readdir(d))) {
    if (e->d_name[0] == '.') continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW)) continue;
      type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
    }
    if (type == DT_DIR && recursive) {
      subfolders = realloc(subfolders, (sub_count + 1) * sizeof *subfolders);
      if (!subfolders) exit(1);
      subfolders[sub_count++] = joined(relative, e->d_name);
    } else if (type == DT_REG && is_archive_name(e->d_name)) {
      if (job_count == (size_t)CHUNK * CHUNKS) exit(1);
      if (job_count % CHUNK == 0 && !(chunks[job_count / CHUNK] = calloc(CHUNK, sizeof(Job))))
        exit(1);
      Folder *f = &folders[me];
      if (f->count == f->capacity) {
        f->capacity = f->capacity ? 2 * f->capacity : 64;
        f->jobs = realloc(f->jobs, f->capacity * sizeof *f->jobs);
        if (!f->jobs) exit(1);
      }
      f->jobs[f->count++] = job_count;
      Job *j = job(job_count++);
      j->key = dos_key(e->d_name);
      j->path = joined(relative, e->d_name);
      if (job_count % 32 == 0) publish();
    }
  }
  closedir(d);
  publish();
  for (size_t i = 0; i < sub_count; i++) {
    walk(subfolders[i], 1);
    free(subfolders[i]);
  }
  free(subfolders);
}

static int folder_order(const void *a, const void *b) {
  return strcmp(((const Folder *)a)->key, ((const Folder *)b)->key);
}

static int job_order(const void *a, const void *b) {
  return strcmp(job(*(const size_t *)a)->key, job(*(const size_t *)b)->key);
}

/* ---- parallel reads ---- */

static void *reader(void *unused) {
  (void)unused;
  for (;;) {
    pthread_mutex_lock(&lock);
    while (next_job >= published && !walk_done) pthread_cond_wait(&more, &lock);
    if (next_job >= published) {
      pthread_mutex_unlock(&lock);
      return NULL;
    }
    size_t i = next_job++;
    pthread_mutex_unlock(&lock);
    Job *j = job(i);
    list_archive(root, j->path, host_of(j->key), &j->text);
  }
}

int main(int argc, char **argv) {
  int recursive = 0, option;
  const char *from_environment = getenv("KORVELIN_LABEL_C");
  if (from_environment && *from_environment) label = from_environment;
  while ((option = getopt(argc, argv, "cSj:l:")) != -1) {
    switch (option) {
      case 'c': comma = 1; break;
      case 'S': recursive = 1; break;
      case 'j': threads = atoi(optarg); break;
      case 'l': label = *optarg ? optarg : "no_label"; break;
      default: return 2;
    }
  }
  if (optind + 1 != argc) {
    fprintf(stderr, "usage: floor_list [-c] [-S] [-j THREADS] [-l LABEL] DIR\n");
    return 2;
  }
  root = open(argv[optind], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    perror(argv[optind]);
    return 1;
  }
  pthread_t pool[256];
  if (threads > 256) threads = 256;
  for (int i = 0; i < threads; i++) pthread_create(&pool[i], NULL, reader, NULL);
  walk("", recursive);
  pthread_mutex_lock(&lock);
  walk_done = 1;
  pthread_cond_broadcast(&more);
  pthread_mutex_unlock(&lock);

  /* korvelin's order: folders by full path, archives by name within each */
  qsort(folders, folder_count, sizeof *folders, folder_order);
  for (size_t f = 0; f < folder_count; f++)
    qsort(folders[f].jobs, folders[f].count, sizeof(size_t), job_order);
  for (int i = 0; i < threads; i++) pthread_join(pool[i], NULL);

  Text text = {0};
  for (size_t f = 0; f < folder_count; f++) {
    /* one at a time, each archive is opened relative to its open folder */
    const char *host = host_of(folders[f].key);
    int folder = threads > 0 || folders[f].count == 0
                     ? -1
                     : openat(root, *host ? host : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t a = 0; a < folders[f].count; a++) {
      Job *j = job(folders[f].jobs[a]);
      if (threads > 0) {
        put(j->text.text, j->text.length);
      } else {
        text.length = 0;
        list_archive(folder, host_of(j->key), host_of(j->key), &text);
        put(text.text, text.length);
      }
    }
    if (folder >= 0) close(folder);
  }
  static const char notice[] = "\r\nKORVELIN processing done.\r\n\r\n";
  put(notice, sizeof notice - 1);
  flush_out();
  return 0;
}
