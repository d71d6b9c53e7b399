/*
 * What the programs of this folder share. They are written as an application would write them: C99, the public header
 * alone, and the shared library, with the POSIX of _XOPEN_SOURCE 700. The first argument of each is the installation's
 * directory.
 */
#ifndef ZUM_TESTS_ROAD_H
#define ZUM_TESTS_ROAD_H

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wunused-function"
#endif

#include <dirent.h>
#include <errno.h>
#include <ftw.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zum/zum.h>

static int road_failures = 0;
static const char* road_installation = NULL;
static char road_dir[64];

#define CHECK(condition)                                                      \
  do {                                                                        \
    if (!(condition)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++road_failures;                                                        \
    }                                                                         \
  } while (0)

#define CHECK_EQ(expected, actual)                                                                             \
  do {                                                                                                         \
    const long road_expected = (long)(expected), road_actual = (long)(actual);                                 \
    if (road_expected != road_actual) {                                                                        \
      fprintf(stderr, "%s:%d: %s is %ld, not %ld\n", __FILE__, __LINE__, #actual, road_actual, road_expected); \
      ++road_failures;                                                                                         \
    }                                                                                                          \
  } while (0)

/* Ends the program at once when a step that the rest needs has failed. */
#define REQUIRE(condition)                                                      \
  do {                                                                          \
    if (!(condition)) {                                                         \
      fprintf(stderr, "%s:%d: required: %s\n", __FILE__, __LINE__, #condition); \
      exit(EXIT_FAILURE);                                                       \
    }                                                                           \
  } while (0)

/* Every warning and error fails the program, unless it expects one and counts it. */
typedef struct {
  int complaints;
  bool expecting;
} RoadMessages;

/* Called with every message, when set. */
static void (*road_on_message)(const ZumMessageArgs* message) = NULL;

static int16_t road_message(void* data, const ZumMessageArgs* message) {
  RoadMessages* messages = (RoadMessages*)data;
  if (road_on_message != NULL) road_on_message(message);
  if ((message->level & (ZUM_LEVEL_FATAL | ZUM_LEVEL_ERROR | ZUM_LEVEL_WARNING)) == 0) return 0;
  ++messages->complaints;
  if (getenv("ROAD_VERBOSE") != NULL) fprintf(stderr, "message: %s\n", message->text);
  if (!messages->expecting) {
    fprintf(stderr, "unexpected message: %s\n", message->text);
    ++road_failures;
  }
  return 0;
}

static RoadMessages road_messages;

static ZumSession road_start(bool threaded) {
  ZumSessionNewArgs args = ZUM_RECORD_INIT(ZumSessionNewArgs);
  args.installation = road_installation;
  args.threaded = threaded ? ZUM_YES : ZUM_NO;
  args.message_callback = road_message;
  args.message_data = &road_messages;
  args.output_levels = ZUM_LEVEL_FATAL | ZUM_LEVEL_ERROR | ZUM_LEVEL_WARNING;
  args.debug = ZUM_DEBUG_QUIET;
  ZumSession session = NULL;
  REQUIRE(ZumSessionNew(&session, &args) == ZUM_OK && session != NULL);
  return session;
}

static int road_remove(const char* path, const struct stat* status, int type, struct FTW* place) {
  (void)status, (void)type, (void)place;
  return remove(path);
}

static void road_end_dir(void) {
  if (road_dir[0] != '\0' && getenv("ROAD_KEEP") == NULL) nftw(road_dir, road_remove, 16, FTW_DEPTH | FTW_PHYS);
}

/* Reads the installation from the arguments and makes the program's own directory. */
static void road_begin(int argc, char** argv) {
  REQUIRE(argc >= 2);
  road_installation = argv[1];
  strcpy(road_dir, "/tmp/road.XXXXXX");
  REQUIRE(mkdtemp(road_dir) != NULL);
  atexit(road_end_dir);
}

static int road_end(const char* name) {
  if (road_failures != 0) fprintf(stderr, "%s: %d failures\n", name, road_failures);
  return road_failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

/* The path of `name` in the program's directory, in one of a few rotating buffers. */
static const char* road_path(const char* name) {
  static char paths[64][256];
  static int next = 0;
  char* path = paths[next++ % 64];
  snprintf(path, sizeof paths[0], "%s/%s", road_dir, name);
  return path;
}

static const char* road_write(const char* name, const char* text) {
  const char* path = road_path(name);
  FILE* file = fopen(path, "w");
  REQUIRE(file != NULL && fputs(text, file) >= 0 && fclose(file) == 0);
  return path;
}

static ZumCollection road_open(ZumSession session, const char* path, const char* mode, uint16_t service_mode) {
  ZumCollectionOpenArgs args = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  args.path = path;
  args.create = ZUM_YES;
  args.mode = mode;
  args.service_mode = service_mode;
  ZumCollection collection = NULL;
  const ZumStatus status = ZumCollectionOpen(session, &collection, &args);
  CHECK_EQ(ZUM_OK, status);
  REQUIRE(collection != NULL);
  return collection;
}

/* Indexing and deleting, without background work. */
enum { ROAD_SERVICE = ZUM_SERVICE_INDEX | ZUM_SERVICE_DELETE | ZUM_SERVICE_REPAIR };

static ZumStatus road_submit(ZumCollection collection, uint32_t kind, const char* const* items, uint32_t count,
                             ZumBoolean queue) {
  ZumCollectionSubmitArgs args = ZUM_RECORD_INIT(ZumCollectionSubmitArgs);
  args.kind = kind;
  args.count = count;
  args.items = items;
  args.queue = queue;
  return ZumCollectionSubmit(collection, &args);
}

/*
 * The number of results of a query over the session's default collections, or -1 after a failure. With a `field`, only
 * the documents that are not 0 in it are searched.
 */
static int road_count_within(ZumSession session, const char* query, ZumTField field) {
  ZumSearchNewArgs args = ZUM_RECORD_INIT(ZumSearchNewArgs);
  args.query = query;
  args.restriction_field = field;
  args.maximum = ZUM_NO_LIMIT;
  ZumSearch search = NULL;
  if (ZumSearchNew(session, &search, &args) != ZUM_OK || search == NULL) return -1;
  const ZumSearchGetInfoArgs info_args = ZUM_RECORD_INIT(ZumSearchGetInfoArgs);
  ZumSearchGetInfoResult* info = NULL;
  int count = -1;
  if (ZumSearchGetInfo(search, &info_args, &info) == ZUM_OK) {
    count = info->result_count;
    ZumSearchGetInfoFree(info);
  }
  ZumSearchFree(search);
  return count;
}

static int road_count(ZumSession session, const char* query) { return road_count_within(session, query, NULL); }

/* The key of a document, in `out` of 256 bytes; empty when it has none. */
static bool road_key(ZumSession session, ZumDocId document, char* out) {
  ZumDocMapArgs args = ZUM_RECORD_INIT(ZumDocMapArgs);
  args.document = document;
  ZumDocMapResult* result = NULL;
  out[0] = '\0';
  if (ZumDocMap(session, &args, &result) != ZUM_OK) return false;
  snprintf(out, 256, "%s", result->key);
  ZumDocMapFree(result);
  return true;
}

/* The partitions of a collection are the document tables in its parts directory. */
static int road_partitions(const char* collection) {
  char parts[300];
  snprintf(parts, sizeof parts, "%s/parts", collection);
  DIR* dir = opendir(parts);
  if (dir == NULL) return -1;
  int count = 0;
  for (struct dirent* entry; (entry = readdir(dir)) != NULL;) {
    const size_t length = strlen(entry->d_name);
    count += length > 4 && strcmp(entry->d_name + length - 4, ".ddd") == 0;
  }
  closedir(dir);
  return count;
}

#endif
