/*
 * Submissions of the largest sizes: 8000 keys at once fill two partitions, 2500 bulk records at 1000 documents a
 * batch fill three, and a document of a million words is found, as the installation's policy lets it be; under the
 * built-in policy a document of 20,000 words is not.
 */
#include "road.h"

/* The larger count is the library's own limit for one submission, so the test follows it if it
   changes, except that "words7999" below names the last of 8000 documents outright. */
enum { MANY_KEYS = ZUM_MAX_SUBMIT_ITEMS, BULK_RECORDS = 2500 };

/* The arrays are static because 8000 keys of 32 bytes, 256,000 bytes in all, and their pointers
   would weigh on the stack. */
static void eight_thousand_keys(void) {
  static char keys[MANY_KEYS][32];
  static const char* items[MANY_KEYS];
  /* The directory must exist before the loop, since road_write opens files but creates no
     directories. */
  REQUIRE(mkdir(road_path("many"), 0700) == 0);
  for (int i = 0; i < MANY_KEYS; ++i) {
    char name[32], text[64];
    snprintf(name, sizeof name, "many/%d", i);
    snprintf(text, sizeof text, "shared words%d\n", i);
    snprintf(keys[i], sizeof keys[i], "%s", name);
    /* Each path has to be copied, because road_path reuses its 64 buffers and the pointers must
       last for 8000 files. The longest, "/tmp/road.XXXXXX/many/7999", takes 26 characters and its
       terminator, within the 32 of a slot. */
    items[i] = strcpy(keys[i], road_write(name, text)) == NULL ? NULL : keys[i];
  }
  ZumSession session = road_start(false);
  const char* path = road_path("eight");
  ZumCollection collection = road_open(session, path, NULL, ROAD_SERVICE);
  CHECK_EQ(ZUM_OK, road_submit(collection, ZUM_SUBMIT_ADD, items, MANY_KEYS, ZUM_RUN_AT_ONCE));
  CHECK_EQ(2, road_partitions(path));
  CHECK_EQ(MANY_KEYS, road_count(session, "shared"));
  CHECK_EQ(1, road_count(session, "words7999"));
  CHECK_EQ(1, road_count(session, "words0"));
  CHECK_EQ(ZUM_OK, ZumSessionFree(session));
}

static void bulk_records(void) {
  const char* text = road_write("bulk-text", "Every record names this text.\n");
  const char* bulk_path = road_path("records.blk");
  FILE* bulk = fopen(bulk_path, "w");
  REQUIRE(bulk != NULL);
  /* All records point at one text file and differ in their keys alone, so a search for "record", a
     word of that text, must give 2500 results. */
  for (int i = 0; i < BULK_RECORDS; ++i)
    fprintf(bulk, "ZumPtlKey: record%d\nDOC_FN: %s\n<<EOD>>\n", i, text);
  /* Closing flushes the buffered tail, without which the library could read a file that lacks its
     last records. */
  REQUIRE(fclose(bulk) == 0);

  /* A built-in mode that takes 1000 new documents into a batch. */
  ZumSession session = road_start(false);
  const char* path = road_path("bulk");
  ZumCollection collection = road_open(session, path, "NEWSFEEDIDX", ROAD_SERVICE);
  /* The count is 1 because the item is the bulk file, not the documents in it. */
  CHECK_EQ(ZUM_OK, road_submit(collection, ZUM_SUBMIT_BULK_ADD, &bulk_path, 1, ZUM_RUN_AT_ONCE));
  /* 2500 records make batches of 1000, 1000 and 500. */
  CHECK_EQ(3, road_partitions(path));
  CHECK_EQ(BULK_RECORDS, road_count(session, "record"));
  ZumDocMapArgs map = ZUM_RECORD_INIT(ZumDocMapArgs);
  map.key = "record2499";
  ZumDocMapResult* mapped = NULL;
  CHECK_EQ(ZUM_OK, ZumDocMap(session, &map, &mapped));
  ZumDocMapFree(mapped);
  CHECK_EQ(ZUM_OK, ZumSessionFree(session));
}

/* A document of `words` words, of which the last is "farewell". */
static const char* long_document(const char* name, long words) {
  static const char* const vocabulary[] = {"river", "stone", "maple", "cloud", "amber", "quiet", "lantern", "harbor"};
  const char* path = road_path(name);
  FILE* file = fopen(path, "w");
  REQUIRE(file != NULL);
  /* Starting at 1 leaves room for the last word: for 20,000 words the loop writes 19,999. A line
     ends after every twelfth word, so word 12 is "amber" (12 % 8 is 4) and a newline. */
  for (long i = 1; i < words; ++i)
    fprintf(file, "%s%c", vocabulary[i % 8], i % 12 == 0 ? '\n' : ' ');
  fputs("farewell\n", file);
  REQUIRE(fclose(file) == 0);
  return path;
}

/* The installation's style, with the policy of `policy` in place of its own. */
static const char* style_with_policy(const char* policy) {
  /* The policy file is absent from this list because it is written separately below. */
  static const char* const extensions[] = {"ddd", "did", "pdd", "sid", "wld"};
  const char* directory = road_path("style");
  /* mkdir fails on an existing directory, so a second call in one run would end the program. */
  REQUIRE(mkdir(directory, 0700) == 0);
  for (size_t i = 0; i < sizeof extensions / sizeof *extensions; ++i) {
    char from[512], to[512];
    snprintf(from, sizeof from, "%s/style/style.%s", road_installation, extensions[i]);
    snprintf(to, sizeof to, "%s/style.%s", directory, extensions[i]);
    FILE* in = fopen(from, "rb");
    FILE* out = fopen(to, "wb");
    REQUIRE(in != NULL && out != NULL);
    char buffer[4096];
    for (size_t length; (length = fread(buffer, 1, sizeof buffer, in)) > 0;)
      REQUIRE(fwrite(buffer, 1, length, out) == length);
    REQUIRE(fclose(in) == 0 && fclose(out) == 0);
  }
  road_write("style/style.plc", policy);
  return directory;
}

static void long_documents(void) {
  const char* million = long_document("million", 1000000);
  ZumSession session = road_start(false);
  const char* path = road_path("long");
  ZumCollection collection = road_open(session, path, NULL, ROAD_SERVICE);
  CHECK_EQ(ZUM_OK, road_submit(collection, ZUM_SUBMIT_ADD, &million, 1, ZUM_RUN_AT_ONCE));
  CHECK_EQ(1, road_count(session, "farewell"));
  /* The first "lantern" is word 6 and "farewell" is word 1,000,000, so one document must match at
     both ends. */
  CHECK_EQ(1, road_count(session, "lantern and farewell"));
  CHECK_EQ(ZUM_OK, ZumSessionFree(session));

  /* The built-in bounds hold a pass to 16,384 word occurrences, and a longer document alone is left out. */
  const char* longer = long_document("longer", 20000);
  const char* shorter = long_document("shorter", 10000);
  ZumCollectionOpenArgs args = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  args.path = road_path("built-in");
  args.create = ZUM_YES;
  args.service_mode = ROAD_SERVICE;
  args.style_directory = style_with_policy("$control: 1\npolicy:\n{\n  mode: DEFAULT\n  {\n  }\n}\n");
  /* A new session keeps the million-word document, which also holds "farewell", out of the counts
     below. */
  session = road_start(false);
  CHECK_EQ(ZUM_OK, ZumCollectionOpen(session, &collection, &args));
  /* Without this flag road_message would count the expected complaint as a failure. It is cleared
     right after the submission, so that the shorter document must go in without a warning. */
  road_messages.expecting = true;
  road_messages.complaints = 0;
  /* Leaving the document out does not fail the submission: the status is still ZUM_OK, and only
     the message and the empty search show it. */
  CHECK_EQ(ZUM_OK, road_submit(collection, ZUM_SUBMIT_ADD, &longer, 1, ZUM_RUN_AT_ONCE));
  road_messages.expecting = false;
  CHECK(road_messages.complaints > 0);
  CHECK_EQ(0, road_count(session, "farewell"));
  CHECK_EQ(ZUM_OK, road_submit(collection, ZUM_SUBMIT_ADD, &shorter, 1, ZUM_RUN_AT_ONCE));
  /* 10,000 words are under the bound of 16,384, and as the count was 0 before, this result can
     only be the shorter document. */
  CHECK_EQ(1, road_count(session, "farewell"));
  CHECK_EQ(ZUM_OK, ZumSessionFree(session));
}

int main(int argc, char** argv) {
  /* This comes first because the tests need the directory and the installation path that it sets. */
  road_begin(argc, argv);
  eight_thousand_keys();
  bulk_records();
  long_documents();
  return road_end(argv[0]);
}
