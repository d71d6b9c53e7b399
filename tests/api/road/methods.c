/*
 * What an application puts in the library's place: a lock method of its own that hands the work on to the library's,
 * one that turns locking off, and fields of values that it writes for ranges of documents and searches with.
 */
#include "road.h"

/* Exercises lock methods and fields of values against real collections, all on one session that
   main makes and both checks share. check_locks first opens a collection through a counting lock
   method, indexes and searches with it, and runs the library's method by hand. It then repeats the
   work on a collection without locking. check_fields indexes five documents, writes ranges over
   their numbers, and compares both the runs read back and the results of searches within the
   field. Failures are mostly counted rather than fatal, and road_end reports when the session has
   been freed. */
static ZumSession session;

/* Locks */

typedef struct {
  /* Indexed by the operation's own number. Only 1 to 6 are counted, so the first and last slots
     stay zero. */
  int calls[8];
  /* Refused TEST and EXISTS calls are left out, since for those an error is an ordinary answer. */
  int failures;
  /* NULL while the collection is being opened, because the handle is not known before the open
     returns. Until it is set, the method cannot compare handles. */
  ZumCollection collection;
  /* Once set it stays set, so one bad record among many calls still fails the check at the end. */
  bool wrong_record;
} Locking;

/* Passes each operation on to the library's method, and counts it. */
static ZumStatus counting(void* data, ZumLockArgs* args) {
  /* The pointer is the lock_data given at the open. The library's method gets NULL in its place,
     so this record stays private to the counting. */
  Locking* locking = (Locking*)data;
  if (args->operation >= 1 && args->operation <= 6) ++locking->calls[args->operation];
  if (args->size != sizeof *args || args->session != session || args->path == NULL || args->native_path == NULL ||
      (locking->collection != NULL && args->collection != locking->collection))
    locking->wrong_record = true;
  /* The status goes back unchanged, so the collection behaves as it would with the library's
     method alone. */
  const ZumStatus status = ZumLockDefault(NULL, args);
  if (status != ZUM_OK && args->operation != ZUM_LOCK_TEST && args->operation != ZUM_LOCK_EXISTS) ++locking->failures;
  return status;
}

static bool exists(const char* path) {
  struct stat status;
  return stat(path, &status) == 0;
}

/* The library's method on a file of the application's, for a collection that it has. */
static void check_default_method(ZumCollection collection) {
  const char* path = road_path("app.lock");
  /* One record serves all the steps. Only its operation changes between them. */
  ZumLockArgs args = ZUM_RECORD_INIT(ZumLockArgs);
  args.collection = collection;
  args.session = session;
  args.path = path;
  args.native_path = path;
  /* The rows form one sequence, each starting from the file that the row before left. Removing a
     missing file succeeds, but removing a held one fails and leaves it. TEST answers ZUM_OK only
     between TAKE and RELEASE, and the unknown operation 99 is refused. A row moved or inserted
     changes what the later rows must expect. */
  const struct {
    int32_t operation;
    ZumStatus status;
    bool file_after;
  } steps[] = {
      {ZUM_LOCK_EXISTS, ZUM_ERROR, false}, {ZUM_LOCK_TEST, ZUM_ERROR, false},   {ZUM_LOCK_REMOVE, ZUM_OK, false},
      {ZUM_LOCK_CREATE, ZUM_OK, true},     {ZUM_LOCK_CREATE, ZUM_OK, true},     {ZUM_LOCK_EXISTS, ZUM_OK, true},
      {ZUM_LOCK_TEST, ZUM_ERROR, true},    {ZUM_LOCK_TAKE, ZUM_OK, true},       {ZUM_LOCK_TEST, ZUM_OK, true},
      {ZUM_LOCK_REMOVE, ZUM_ERROR, true},  {ZUM_LOCK_RELEASE, ZUM_OK, true},    {ZUM_LOCK_TEST, ZUM_ERROR, true},
      {ZUM_LOCK_REMOVE, ZUM_OK, false},    {ZUM_LOCK_EXISTS, ZUM_ERROR, false}, {99, ZUM_ERROR, false},
  };
  for (size_t i = 0; i < sizeof steps / sizeof *steps; ++i) {
    args.operation = steps[i].operation;
    const ZumStatus status = ZumLockDefault(NULL, &args);
    /* The status and the file are checked together, as a call could report success and still leave
       the wrong file behind. */
    if (status != steps[i].status || exists(path) != steps[i].file_after) {
      fprintf(stderr, "lock step %zu (operation %d): status %d, file %s\n", i, (int)args.operation, (int)status,
              exists(path) ? "there" : "gone");
      ++road_failures;
    }
    /* Index 3 is the first of the two CREATE rows, the one that finds no file. */
    if (steps[i].operation == ZUM_LOCK_CREATE && i == 3) {
      /* A new lock file holds two line ends; creating it again leaves what it holds. */
      char text[8] = "";
      /* "r+" keeps the contents; a mode that truncates would destroy the line ends to be read. */
      FILE* file = fopen(path, "r+");
      REQUIRE(file != NULL);
      CHECK_EQ(2, fread(text, 1, sizeof text, file));
      CHECK(strcmp(text, "\n\n") == 0);
      /* The seek returns to the start and also allows the change from reading to writing on one
         stream. */
      REQUIRE(fseek(file, 0, SEEK_SET) == 0 && fputs("kept", file) >= 0 && fclose(file) == 0);
    }
  }
  args.collection = NULL;
  CHECK_EQ(ZUM_ERROR, ZumLockDefault(NULL, &args));
  CHECK_EQ(ZUM_ERROR, ZumLockDefault(NULL, NULL));
  CHECK_EQ(ZUM_OK, ZumLockNoop(NULL, NULL));
}

static void index_one(ZumCollection collection, const char* name, const char* text) {
  const char* path = road_write(name, text);
  CHECK_EQ(ZUM_OK, road_submit(collection, ZUM_SUBMIT_ADD, &path, 1, ZUM_RUN_AT_ONCE));
}

static ZumCollection open_locked(const char* name, ZumLockMethod method, void* data) {
  ZumCollectionOpenArgs args = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  args.path = road_path(name);
  args.create = ZUM_YES;
  args.service_mode = ROAD_SERVICE;
  /* The method and its data stay in use while the collection is open, so the data must outlive the
     handle that is returned. */
  args.lock_method = method;
  args.lock_data = data;
  ZumCollection collection = NULL;
  CHECK_EQ(ZUM_OK, ZumCollectionOpen(session, &collection, &args));
  REQUIRE(collection != NULL);
  return collection;
}

static void check_locks(void) {
  Locking locking;
  memset(&locking, 0, sizeof locking);
  ZumCollection counted = open_locked("counted", counting, &locking);
  /* From here on the method also compares the collection in each record with this handle. */
  locking.collection = counted;
  index_one(counted, "lark", "A lark sings.\n");
  CHECK_EQ(1, road_count(session, "lark"));
  CHECK(locking.calls[ZUM_LOCK_TAKE] > 0);
  /* Equal counts show that no lock is still held once the work is done. */
  CHECK_EQ(locking.calls[ZUM_LOCK_TAKE], locking.calls[ZUM_LOCK_RELEASE]);
  CHECK_EQ(0, locking.failures);
  CHECK(!locking.wrong_record);
  check_default_method(counted);

  /* Without locking, the collection works as well, and nothing is asked of a method. */
  ZumCollection unlocked = open_locked("unlocked", ZumLockNoop, &locking);
  /* Clears only the counts. The other collection is still open and counts into the same array. */
  memset(locking.calls, 0, sizeof locking.calls);
  index_one(unlocked, "wren", "A wren sings.\n");
  CHECK_EQ(1, road_count(session, "wren"));
  CHECK_EQ(ZUM_OK, ZumCollectionClose(unlocked));
  /* Opening with create set on an existing path keeps its contents: the wren indexed before is
     found again. */
  unlocked = open_locked("unlocked", ZumLockNoop, NULL);
  CHECK_EQ(1, road_count(session, "wren"));
  CHECK_EQ(ZUM_OK, ZumCollectionClose(unlocked));
  /* This comes before the counted collection is closed, as locks taken by that close would be
     counted here too. */
  CHECK_EQ(0, locking.calls[ZUM_LOCK_TAKE]);
  CHECK_EQ(ZUM_OK, ZumCollectionClose(counted));
}

/* Fields of values */

static const char* runs(ZumTField field) {
  /* Static, so that it can be returned. The next call overwrites it. */
  static char text[256];
  text[0] = '\0';
  ZumTFieldIterateArgs run = ZUM_RECORD_INIT(ZumTFieldIterateArgs);
  /* The run record carries the position from one call to the next. A piece has at most 31
     characters, so stopping at 224 leaves room: 223 + 31 + 1 = 255 of 256 bytes. */
  while (ZumTFieldIterate(session, field, &run) == ZUM_OK && strlen(text) < sizeof text - 32) {
    char one[32];
    snprintf(one, sizeof one, "%u+%u=%u ", (unsigned)run.first, (unsigned)run.count, (unsigned)run.value);
    strcat(text, one);
  }
  return text;
}

/* A macro, so that __LINE__ names the check that failed. A difference is counted and the test goes
   on. */
#define CHECK_RUNS(expected, field)                                                                 \
  do {                                                                                              \
    const char* road_runs = runs(field);                                                            \
    if (strcmp(expected, road_runs) != 0) {                                                         \
      fprintf(stderr, "%s:%d: runs \"%s\", not \"%s\"\n", __FILE__, __LINE__, road_runs, expected); \
      ++road_failures;                                                                              \
    }                                                                                               \
  } while (0)

/* Covers the documents from first to first + count - 1. The status is returned unchecked, as some
   callers expect a refusal. */
static ZumStatus write_range(ZumTField field, ZumDocId first, uint32_t count, uint8_t value) {
  ZumTFieldRange range = ZUM_RECORD_INIT(ZumTFieldRange);
  range.first = first;
  range.count = count;
  range.value = value;
  return ZumTFieldWriteRange(session, field, &range);
}

static void check_fields(void) {
  ZumCollection birds = road_open(session, road_path("birds"), NULL, ROAD_SERVICE);
  const char* names[] = {"b1", "b2", "b3", "b4", "b5"};
  const char* paths[5];
  static char kept[5][256];
  for (int i = 0; i < 5; ++i) {
    /* Each path is copied into storage of its own, so all five stay valid for the one submission
       whatever road_write does with its result. */
    snprintf(kept[i], sizeof kept[i], "%s", road_write(names[i], "A finch.\n"));
    paths[i] = kept[i];
  }
  CHECK_EQ(ZUM_OK, road_submit(birds, ZUM_SUBMIT_ADD, paths, 5, ZUM_RUN_AT_ONCE));
  CHECK_EQ(5, road_count(session, "finch"));

  char name[] = "$chosen";
  ZumTFieldNewArgs args = ZUM_RECORD_INIT(ZumTFieldNewArgs);
  args.name = name;
  args.values = ZUM_TFIELD_SCORES;
  ZumTField chosen = NULL;
  CHECK_EQ(ZUM_OK, ZumTFieldNew(session, &chosen, &args));
  REQUIRE(chosen != NULL);
  /* The iteration ends with a run of zeros, so an empty field still gives one entry. */
  CHECK_RUNS("0+0=0 ", chosen);

  /* Ranges overwrite each other; 0 takes values away. */
  CHECK_EQ(ZUM_OK, write_range(chosen, 1, 4, 30));
  /* Documents 1 to 4 hold 30, then 2 loses its value, then 4 and 5 get 90. That leaves 1 and 3 at
     30 and 4 to 5 at 90, four documents in all. */
  CHECK_EQ(ZUM_OK, write_range(chosen, 2, 1, 0));
  CHECK_EQ(ZUM_OK, write_range(chosen, 4, 2, 90));
  CHECK_RUNS("1+1=30 3+1=30 4+2=90 0+0=0 ", chosen);
  CHECK_EQ(4, road_count_within(session, "finch", chosen));
  CHECK_EQ(ZUM_OK, write_range(chosen, 1, 5, 0));
  CHECK_RUNS("0+0=0 ", chosen);
  CHECK_EQ(0, road_count_within(session, "finch", chosen));

  /* Bits: any value marks a document. */
  args.name = NULL;
  args.values = ZUM_TFIELD_BITS;
  ZumTField marked = NULL;
  CHECK_EQ(ZUM_OK, ZumTFieldNew(session, &marked, &args));
  REQUIRE(marked != NULL);
  /* The 7 is read back as 1. */
  CHECK_EQ(ZUM_OK, write_range(marked, 2, 2, 7));
  CHECK_RUNS("2+2=1 0+0=0 ", marked);
  CHECK_EQ(2, road_count_within(session, "finch", marked));

  /* What cannot be written is refused. */
  CHECK_EQ(ZUM_ERROR_BAD_ARGUMENT, write_range(marked, 2, UINT32_MAX, 1));
  CHECK_EQ(ZUM_ERROR_BAD_RECORD, ZumTFieldWriteRange(session, marked, NULL));
  /* Both arguments are NULL and the handle's error comes back, so the field is judged before the
     record. */
  CHECK_EQ(ZUM_ERROR_BAD_HANDLE, ZumTFieldWriteRange(session, NULL, NULL));
  road_messages.expecting = true;
  road_messages.complaints = 0;
  /* A field can be given by its name as well as by its handle. An unknown name must also raise
     exactly one message. */
  CHECK(write_range("$nosuch", 1, 1, 1) < ZUM_OK);
  road_messages.expecting = false;
  CHECK_EQ(1, road_messages.complaints);
  /* The refused writes have left the earlier marks as they were. */
  CHECK_RUNS("2+2=1 0+0=0 ", marked);

  CHECK_EQ(ZUM_OK, ZumTFieldFree(session, marked));
  CHECK_EQ(ZUM_OK, ZumTFieldFree(session, chosen));
  CHECK_EQ(ZUM_OK, ZumCollectionClose(birds));
}

int main(int argc, char** argv) {
  road_begin(argc, argv);
  /* Without a third argument the session runs single, so the test can also be started by hand. */
  session = road_start(argc >= 3 && strcmp(argv[2], "threads") == 0);
  check_locks();
  check_fields();
  CHECK_EQ(ZUM_OK, ZumSessionFree(session));
  return road_end("methods");
}
