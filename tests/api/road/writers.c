/*
 * Two processes change one collection at the same time while a third searches it, with no pause anywhere. Each
 * writer adds keys of its own and updates keys that both update. The reader never sees a key twice, and in the end
 * every key is there exactly once; nobody ever finds the collection in need of repair.
 */
#include <fcntl.h>
#include <sys/wait.h>

#include "road.h"

enum { OWN_KEYS = 60, SHARED_KEYS = 30, PER_SUBMIT = 10, ALL_KEYS = 2 * OWN_KEYS + SHARED_KEYS };

static char keys[ALL_KEYS][256];
static const char* key_list[ALL_KEYS];
static const char* collection_path;

static ZumStatus watch_state(void* data, ZumCollectionStatusArgs* notice) {
  (void)data;
  if (notice->kind == ZUM_NOTICE_STATE && notice->state != ZUM_STATE_UP) {
    fprintf(stderr, "process %d was told of state %u\n", (int)getpid(), (unsigned)notice->state);
    ++road_failures;
  }
  return ZUM_OK;
}

static ZumCollection open_watched(ZumSession session, uint16_t service_mode) {
  ZumCollectionOpenArgs args = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  args.path = collection_path;
  args.service_mode = service_mode;
  args.notify = watch_state;
  args.notice_mask = ZUM_NOTICE_STATE | ZUM_NOTICE_ERROR;
  ZumCollection collection = NULL;
  CHECK_EQ(ZUM_OK, ZumCollectionOpen(session, &collection, &args));
  REQUIRE(collection != NULL);
  return collection;
}

static void check_up(ZumCollection collection) {
  const ZumCollectionGetInfoArgs args = ZUM_RECORD_INIT(ZumCollectionGetInfoArgs);
  ZumCollectionGetInfoResult* info = NULL;
  CHECK_EQ(ZUM_OK, ZumCollectionGetInfo(collection, &args, &info));
  if (info != NULL) CHECK_EQ(ZUM_STATE_UP, info->state);
  ZumCollectionGetInfoFree(info);
}

/* Writer 0 or 1: its own keys in turns with the shared ones, which it takes in its own order. The second has threads.
 */
static int writer(int me) {
  ZumSession session = road_start(me == 1);
  ZumCollection collection = open_watched(session, ROAD_SERVICE);
  const char** own = key_list + me * OWN_KEYS;
  const char* shared[SHARED_KEYS];
  for (int i = 0; i < SHARED_KEYS; ++i)
    shared[i] = key_list[2 * OWN_KEYS + (me == 0 ? i : SHARED_KEYS - 1 - i)];
  for (int done = 0; done < OWN_KEYS; done += PER_SUBMIT) {
    CHECK_EQ(ZUM_OK, road_submit(collection, ZUM_SUBMIT_ADD, own + done, PER_SUBMIT, ZUM_RUN_AT_ONCE));
    if (done < SHARED_KEYS)
      CHECK_EQ(ZUM_OK, road_submit(collection, ZUM_SUBMIT_UPDATE, shared + done, PER_SUBMIT, ZUM_RUN_AT_ONCE));
    check_up(collection);
  }
  CHECK_EQ(ZUM_OK, ZumSessionFree(session));
  return road_failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

static int compare_texts(const void* a, const void* b) {
  return strcmp(*(const char* const*)a, *(const char* const*)b);
}

/* The keys of all documents in order, each a known one and none twice; with `complete`, all of them. */
static void check_keys(ZumSession session, bool complete) {
  ZumSearchNewArgs args = ZUM_RECORD_INIT(ZumSearchNewArgs);
  args.maximum = ZUM_NO_LIMIT;
  ZumSearch search = NULL;
  CHECK_EQ(ZUM_OK, ZumSearchNew(session, &search, &args));
  if (search == NULL) return;
  const char* field = ZUM_DOC_KEY;
  ZumDocReadBatchArgs batch = ZUM_RECORD_INIT(ZumDocReadBatchArgs);
  batch.search = search;
  batch.position_count = 2 * ALL_KEYS;
  batch.field_count = 1;
  batch.fields = &field;
  ZumDocReadBatchResult* values = NULL;
  CHECK_EQ(ZUM_OK, ZumDocReadBatch(session, &batch, &values));
  if (values != NULL) {
    const char* found[2 * ALL_KEYS];
    const uint32_t count = values->document_count;
    CHECK(count <= ALL_KEYS);
    for (uint32_t i = 0; i < count && i < 2 * ALL_KEYS; ++i)
      found[i] = values->values[i];
    qsort(found, count, sizeof *found, compare_texts);
    for (uint32_t i = 0; i < count; ++i) {
      if (i > 0 && strcmp(found[i - 1], found[i]) == 0) {
        fprintf(stderr, "%s is there twice\n", found[i]);
        ++road_failures;
      }
      if (bsearch(&found[i], key_list, ALL_KEYS, sizeof *key_list, compare_texts) == NULL) {
        fprintf(stderr, "%s is no key that was given\n", found[i]);
        ++road_failures;
      }
    }
    if (complete) CHECK_EQ(ALL_KEYS, count);
    ZumDocReadBatchFree(values);
  }
  ZumSearchFree(search);
}

/* Searches until the writers have closed their ends of `done`. */
static int reader(int done) {
  ZumSession session = road_start(true);
  ZumCollection collection = open_watched(session, 0);
  int rounds = 0;
  REQUIRE(fcntl(done, F_SETFL, O_NONBLOCK) == 0);
  for (char byte; read(done, &byte, 1) != 0; ++rounds) {
    check_keys(session, false);
    check_up(collection);
  }
  check_keys(session, true);
  CHECK_EQ(ZUM_OK, ZumSessionFree(session));
  fprintf(stderr, "The reader searched %d times while the writers worked\n", rounds);
  return road_failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

static pid_t start(int (*body)(int), int argument, int closed) {
  fflush(NULL);
  const pid_t child = fork();
  REQUIRE(child >= 0);
  if (child == 0) {
    if (closed >= 0) close(closed);
    _exit(body(argument));
  }
  return child;
}

int main(int argc, char** argv) {
  road_begin(argc, argv);
  for (int i = 0; i < ALL_KEYS; ++i) {
    char name[32], text[64];
    snprintf(name, sizeof name, "k%03d", i);
    snprintf(text, sizeof text, "Document number%d, one of many.\n", i);
    strcpy(keys[i], road_write(name, text));
    key_list[i] = keys[i];
  }
  collection_path = road_path("shared");
  ZumSession session = road_start(false);
  road_open(session, collection_path, NULL, ROAD_SERVICE);
  CHECK_EQ(ZUM_OK, ZumSessionFree(session));

  /* The reader's pipe ends when both writers, who hold its writing end, have ended. */
  int done[2];
  REQUIRE(pipe(done) == 0);
  const pid_t searcher = start(reader, done[0], done[1]);
  const pid_t writers[] = {start(writer, 0, done[0]), start(writer, 1, done[0])};
  close(done[0]);
  close(done[1]);
  const pid_t children[] = {writers[0], writers[1], searcher};
  for (int i = 0; i < 3; ++i) {
    int status = 0;
    REQUIRE(waitpid(children[i], &status, 0) == children[i]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "child %d failed\n", i);
      ++road_failures;
    }
  }

  session = road_start(false);
  ZumCollection collection = open_watched(session, 0);
  check_up(collection);
  check_keys(session, true);
  /* A batch may take in the other writer's waiting work as well. */
  const int partitions = road_partitions(collection_path);
  CHECK(partitions > 1 && partitions <= 2 * OWN_KEYS / PER_SUBMIT + 2 * SHARED_KEYS / PER_SUBMIT);
  CHECK_EQ(ZUM_OK, ZumSessionFree(session));
  return road_end(argv[0]);
}
