/*
 * Loaded before the C library with LD_PRELOAD, this makes every read give at most ZUM_SHORT_READ_BYTES bytes a call
 * (1000 unless the variable says otherwise), as network and user-space file systems may. A program that takes a short
 * read for the end of a file then loses what follows it.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static size_t Limit(void) {
  static size_t limit = 0;
  if (limit == 0) {
    const char* text = getenv("ZUM_SHORT_READ_BYTES");
    const long value = text != NULL ? atol(text) : 0;
    limit = value > 0 ? (size_t)value : 1000;
  }
  return limit;
}

static size_t Shortened(size_t length) { return length < Limit() ? length : Limit(); }

typedef ssize_t (*PreadFunction)(int, void*, size_t, off_t);
typedef ssize_t (*ReadFunction)(int, void*, size_t);

/* The C library's own routine of that name. ISO C has no cast from an object pointer to a function pointer. */
static void Find(const char* name, void* function) {
  void* found = dlsym(RTLD_NEXT, name);
  memcpy(function, &found, sizeof found);
}

ssize_t pread(int file, void* buffer, size_t length, off_t offset) {
  static PreadFunction next = NULL;
  if (next == NULL) Find("pread", &next);
  return next(file, buffer, Shortened(length), offset);
}

ssize_t pread64(int file, void* buffer, size_t length, off64_t offset) { return pread(file, buffer, length, offset); }

ssize_t read(int file, void* buffer, size_t length) {
  static ReadFunction next = NULL;
  if (next == NULL) Find("read", &next);
  return next(file, buffer, Shortened(length));
}
