/*
 * The library's main road, as an application takes it: a collection is created, given documents, searched, read,
 * highlighted, updated, emptied and opened again; a second instance reads what the first writes within one second;
 * and a gateway of the application's own serves a collection. The second argument is "threads" or "single".
 */
#include "road.h"

#include <ctype.h>
#include <time.h>

/* Searching */

typedef struct {
  /* Belongs to whoever called search, who frees it with ZumSearchFree. */
  ZumSearch search;
  /* Stays -1 when the information could not be read, which keeps a failure apart from a search
     that found nothing. */
  int count;
} Found;

/* Runs a query without a limit on results and reads how many there are. A search that cannot be
   made ends the test, since callers use the handle without looking. */
static Found search(ZumSession session, const char* query) {
  ZumSearchNewArgs args = ZUM_RECORD_INIT(ZumSearchNewArgs);
  args.query = query;
  args.maximum = ZUM_NO_LIMIT;
  Found found = {NULL, -1};
  CHECK_EQ(ZUM_OK, ZumSearchNew(session, &found.search, &args));
  REQUIRE(found.search != NULL);
  const ZumSearchGetInfoArgs info_args = ZUM_RECORD_INIT(ZumSearchGetInfoArgs);
  ZumSearchGetInfoResult* info = NULL;
  CHECK_EQ(ZUM_OK, ZumSearchGetInfo(found.search, &info_args, &info));
  if (info != NULL) {
    found.count = info->result_count;
    CHECK_EQ(1000, info->progress);
    ZumSearchGetInfoFree(info);
  }
  return found;
}

static int compare_texts(const void* a, const void* b) {
  /* qsort passes pointers to the elements, and the elements are themselves pointers, hence the
     double step. strcmp orders by bytes, so "CAT" comes before "cat". */
  return strcmp(*(const char* const*)a, *(const char* const*)b);
}

/* The keys of the results in the order of their names, each after the program's directory, joined by blanks. The
 * scores must not rise from one result to the next. */
static const char* found_keys(ZumSession session, const char* query) {
  /* Returned to the caller and overwritten by the next call, so two results cannot be held at
     once. */
  static char keys[1024];
  static char names[8][256];
  const char* sorted[8];
  Found found = search(session, query);
  keys[0] = '\0';
  /* The first result is compared with this, so no score may exceed 100 either. */
  uint8_t previous = 100;
  for (int position = 0; position < found.count; ++position) {
    ZumDocId document = 0;
    uint8_t score = 0;
    CHECK_EQ(ZUM_OK, ZumSearchNthToDocId(found.search, position, &document, &score));
    CHECK(score > 0 && score <= previous);
    previous = score;
    /* Must come before the key is written, as there is room for eight names only. */
    REQUIRE(position < 8);
    CHECK(road_key(session, document, names[position]));
    /* The extra 1 skips the separator after the directory. Keys that do not start with the
       directory, such as "memo/1", are kept whole. */
    const size_t prefix = strncmp(names[position], road_dir, strlen(road_dir)) == 0 ? strlen(road_dir) + 1 : 0;
    sorted[position] = names[position] + prefix;
  }
  /* The test also keeps a count of -1 from becoming an enormous size_t. */
  if (found.count > 0) qsort(sorted, (size_t)found.count, sizeof *sorted, compare_texts);
  for (int position = 0; position < found.count; ++position) {
    if (keys[0] != '\0') strcat(keys, " ");
    /* The bound leaves room for the terminator that strncat adds after the characters it copies. */
    strncat(keys, sorted[position], sizeof keys - strlen(keys) - 2);
  }
  /* Positions run from 0 to count - 1, so the count itself is the first one that must be refused. */
  CHECK_EQ(ZUM_ERROR, ZumSearchNthToDocId(found.search, found.count, NULL, NULL));
  ZumSearchFree(found.search);
  return keys;
}

/* Works like a comparison of strings, but prints the query with both lists and counts the failure,
   so that later checks still run. */
#define CHECK_KEYS(expected, session, query)                                                                       \
  do {                                                                                                             \
    const char* road_keys = found_keys(session, query);                                                            \
    if (strcmp(expected, road_keys) != 0) {                                                                        \
      fprintf(stderr, "%s:%d: \"%s\" finds \"%s\", not \"%s\"\n", __FILE__, __LINE__, query, road_keys, expected); \
      ++road_failures;                                                                                             \
    }                                                                                                              \
  } while (0)

/* Reading */

static bool starts_with_word(const char* text, const char* word) {
  /* Only the text is lowered, so the word must be given in small letters. A text that is too short
     fails at its terminator, which differs from the letter still wanted. */
  for (; *word != '\0'; ++text, ++word)
    if (tolower((unsigned char)*text) != *word) return false;
  return true;
}

/* Gives the number that the session has for a key. A key that is not there ends the test, so this
   is only for documents known to be indexed. */
static ZumDocId document_of(ZumSession session, const char* key) {
  ZumDocMapArgs map = ZUM_RECORD_INIT(ZumDocMapArgs);
  map.key = key;
  ZumDocMapResult* mapped = NULL;
  CHECK_EQ(ZUM_OK, ZumDocMap(session, &map, &mapped));
  REQUIRE(mapped != NULL);
  /* Taken out before the result that holds it is freed. */
  const ZumDocId document = mapped->document;
  CHECK(strcmp(mapped->key, key) == 0);
  CHECK_EQ(ZUM_OK, ZumDocMapFree(mapped));
  return document;
}

/* Needs the cat and dog files as first written, both with "kitten", so main_road calls it before
   it changes the dog. One search serves the batch, the highlights and the stream. */
static void check_reading(ZumSession session, const char* cat_path, const char* dog_path) {
  Found found = search(session, "kitten");
  REQUIRE(found.count == 2);
  const ZumDocId cat = document_of(session, cat_path);
  const ZumDocId dog = document_of(session, dog_path);
  CHECK(cat != dog);

  /* A key as one field, and the keys of the results as a batch. */
  ZumDocReadArgs read = ZUM_RECORD_INIT(ZumDocReadArgs);
  read.document = cat;
  read.field = ZUM_DOC_KEY;
  read.mode = ZUM_FIELD_TEXT;
  ZumDocReadResult* value = NULL;
  CHECK_EQ(ZUM_OK, ZumDocRead(session, &read, &value));
  REQUIRE(value != NULL);
  CHECK(strcmp((const char*)value->data, cat_path) == 0);
  /* The length counts the terminating zero as well. */
  CHECK_EQ(strlen(cat_path) + 1, value->length);
  CHECK_EQ(ZUM_OK, ZumDocReadFree(value));

  const char* fields[] = {ZUM_DOC_KEY, ZUM_DOC_ID};
  ZumDocReadBatchArgs batch = ZUM_RECORD_INIT(ZumDocReadBatchArgs);
  batch.search = found.search;
  /* More than the two results there are. The batch must report only the rows that it filled. */
  batch.position_count = 10;
  batch.field_count = 2;
  batch.fields = fields;
  ZumDocReadBatchResult* values = NULL;
  CHECK_EQ(ZUM_OK, ZumDocReadBatch(session, &batch, &values));
  REQUIRE(values != NULL);
  CHECK_EQ(2, values->document_count);
  for (int i = 0; i < 2 && values->document_count == 2; ++i) {
    /* Values lie row by row with two fields each: document 1 has its key at index 2 and its
       number, as decimal text, at index 3. */
    const char* key = values->values[2 * i];
    const ZumDocId id = (ZumDocId)strtoul(values->values[2 * i + 1], NULL, 10);
    /* Either order is accepted, because the results come by score and not by name. */
    CHECK((strcmp(key, cat_path) == 0 && id == cat) || (strcmp(key, dog_path) == 0 && id == dog));
  }
  CHECK_EQ(ZUM_OK, ZumDocReadBatchFree(values));

  /* The hits, as the library lists them and as it finds them in the application's copy of the text. */
  ZumHighlightReadArgs highlight = ZUM_RECORD_INIT(ZumHighlightReadArgs);
  highlight.mode = ZUM_HIGHLIGHT_WORDS;
  highlight.search = found.search;
  highlight.document = cat;
  ZumHighlightReadResult* hits = NULL;
  CHECK_EQ(ZUM_OK, ZumHighlightRead(session, &highlight, &hits));
  REQUIRE(hits != NULL);
  CHECK_EQ(cat, hits->document);
  CHECK_EQ(3, hits->hit_count);
  for (const ZumHighlightHit* hit = hits->hits; hit != NULL; hit = hit->next)
    CHECK(hit->text != NULL && starts_with_word(hit->text, "kitten"));
  /* The same characters that main_road wrote to the cat file, so the places found here must agree
     with the three hits listed above. */
  const char text[] = "Kitten, kitten: a kitten.\n";
  CHECK_EQ(ZUM_OK, ZumHighlightKV(hits, text, (int32_t)strlen(text)));
  CHECK_EQ(3, hits->place_count);
  /* Offset and length of each hit. "Kitten, " takes 8 characters, so the second starts at 8, and
     "kitten: a " takes 10 more, so the third starts at 18. */
  const unsigned expected[][2] = {{0, 6}, {8, 6}, {18, 6}};
  /* Bounded by 3 as well, so that a surplus of places fails the count above without reading past
     the table. */
  for (int i = 0; i < hits->place_count && i < 3; ++i) {
    CHECK_EQ(expected[i][0], ZUM_PLACE_OFFSET(hits->places[i]));
    CHECK_EQ(expected[i][1], ZUM_PLACE_LENGTH(hits->places[i]));
  }
  CHECK_EQ(ZUM_OK, ZumHighlightReadFree(hits));

  /* The text with its hits marked. */
  ZumDocStreamNewArgs open = ZUM_RECORD_INIT(ZumDocStreamNewArgs);
  open.kind = ZUM_STREAM_HITS;
  open.search = found.search;
  open.document = cat;
  ZumDocStream stream = NULL;
  CHECK_EQ(ZUM_OK, ZumDocStreamNew(session, &stream, &open));
  REQUIRE(stream != NULL);
  char marked[256] = "";
  const ZumDocStreamReadArgs next = ZUM_RECORD_INIT(ZumDocStreamReadArgs);
  /* One read may bring several items, and the text may come in several pieces. Only an item of
     type END finishes the loop. */
  for (bool ended = false; !ended;) {
    ZumDocStreamReadResult* piece = NULL;
    CHECK_EQ(ZUM_OK, ZumDocStreamRead(stream, &next, &piece));
    REQUIRE(piece != NULL);
    for (int i = 0; i < piece->item_count; ++i) {
      const PtlStreamItem* item = &piece->items[i];
      if (item->type == ZUM_ITEM_END) ended = true;
      if (item->type == ZUM_ITEM_HIT) strcat(marked, "[");
      if (item->type == ZUM_ITEM_HIT || item->type == ZUM_ITEM_BLOCK) {
        /* Hits and blocks carry their own lengths, and the copy goes by these instead of looking
           for a terminator. */
        const size_t length = item->type == ZUM_ITEM_HIT ? item->value.hit.length : item->value.block.length;
        strncat(marked, item->type == ZUM_ITEM_HIT ? item->value.hit.text : item->value.block.text, length);
      }
      if (item->type == ZUM_ITEM_HIT) strcat(marked, "]");
    }
    /* The piece can go now, as its texts have been copied into marked. */
    CHECK_EQ(ZUM_OK, ZumDocStreamReadFree(piece));
  }
  CHECK(strcmp(marked, "[Kitten], [kitten]: a [kitten].\n") == 0);
  CHECK_EQ(ZUM_OK, ZumDocStreamFree(stream));
  /* Freed last, after the highlights and the stream that were made from it. */
  ZumSearchFree(found.search);
}

/* Works queued work off, as an application's idle loop would, until the key is in the collection. */
static bool serve_until_found(ZumSession session, const char* key) {
  /* The limit turns work that never finishes into a failed check instead of an endless loop. */
  for (int turn = 0; turn < 100000; ++turn) {
    ZumDocMapArgs map = ZUM_RECORD_INIT(ZumDocMapArgs);
    map.key = key;
    ZumDocMapResult* mapped = NULL;
    /* A failure here only means that the key is not there yet, so it is not checked. */
    if (ZumDocMap(session, &map, &mapped) == ZUM_OK) {
      ZumDocMapFree(mapped);
      return true;
    }
    const ZumStatus status = ZumService(session);
    /* An idle turn is no error; the loop just looks for the key again. */
    CHECK(status == ZUM_OK || status == ZUM_IDLE);
  }
  return false;
}

/* Takes one collection through its life. Each step relies on the contents left by the one before,
   so the expected keys have to be followed from the top. */
static void main_road(bool threaded) {
  const char* collection_path = road_path("animals");
  const char* cat = road_write("cat", "Kitten, kitten: a kitten.\n");
  const char* dog = road_write("dog", "A dog met a kitten.\n");
  const char* bird = road_write("bird", "A bird sang.\n");

  ZumSession session = road_start(threaded);
  ZumCollection collection = road_open(session, collection_path, NULL, ROAD_SERVICE);
  const char* first[] = {cat, dog};
  CHECK_EQ(ZUM_OK, road_submit(collection, ZUM_SUBMIT_ADD, first, 2, ZUM_RUN_AT_ONCE));
  CHECK_KEYS("cat dog", session, "kitten");
  CHECK_KEYS("dog", session, "met");

  /* Queued work is done in the application's turns of service. */
  CHECK_EQ(ZUM_OK, road_submit(collection, ZUM_SUBMIT_ADD, &bird, 1, ZUM_DEFAULT));
  CHECK(serve_until_found(session, bird));
  CHECK_KEYS("bird", session, "sang");
  check_reading(session, cat, dog);

  /* An update replaces the document, and a deletion removes it. */
  road_write("dog", "A dog met a bird.\n");
  CHECK_EQ(ZUM_OK, road_submit(collection, ZUM_SUBMIT_UPDATE, &dog, 1, ZUM_RUN_AT_ONCE));
  CHECK_KEYS("cat", session, "kitten");
  CHECK_KEYS("bird dog", session, "bird");
  /* No document has both words now: the dog's new text has lost "kitten", and the cat's never had
     "dog". */
  CHECK_KEYS("", session, "dog and kitten");
  CHECK_EQ(ZUM_OK, road_submit(collection, ZUM_SUBMIT_DELETE, &bird, 1, ZUM_RUN_AT_ONCE));
  CHECK_KEYS("dog", session, "bird");
  /* The cat matches by "kitten" and the dog by "met", so either half alone would give 1. */
  CHECK_EQ(2, road_count(session, "kitten or met"));
  CHECK_EQ(ZUM_OK, ZumCollectionClose(collection));
  CHECK_EQ(ZUM_OK, ZumSessionFree(session));

  /* What was done is there for the next instance. */
  session = road_start(threaded);
  collection = road_open(session, collection_path, NULL, ROAD_SERVICE);
  CHECK_KEYS("cat", session, "kitten");
  CHECK_KEYS("dog", session, "bird");
  /* Only the deleted bird had this word, so the deletion has lasted as well as the additions. */
  CHECK_KEYS("", session, "sang");

  /* Keys and paths that differ in case name other documents and collections. */
  const char* upper_cat = road_write("CAT", "A kitten in capitals.\n");
  CHECK_EQ(ZUM_OK, road_submit(collection, ZUM_SUBMIT_ADD, &upper_cat, 1, ZUM_RUN_AT_ONCE));
  CHECK_KEYS("CAT cat", session, "kitten");
  CHECK(document_of(session, upper_cat) != document_of(session, cat));
  char other_case[256];
  snprintf(other_case, sizeof other_case, "%s", collection_path);
  /* Starts after the program's directory, so only the collection's own part of the path changes
     case. */
  for (char* c = other_case + strlen(road_dir); *c != '\0'; ++c)
    *c = (char)toupper((unsigned char)*c);
  ZumCollection found = NULL;
  CHECK_EQ(ZUM_OK, ZumCollectionFromPath(session, collection_path, &found));
  CHECK(found == collection);
  found = NULL;
  CHECK_EQ(ZUM_OK, ZumCollectionFromPath(session, other_case, &found));
  CHECK(found == collection);
  CHECK_EQ(ZUM_ERROR, ZumCollectionFromPath(session, road_path("none"), &found));
  CHECK_EQ(ZUM_OK, ZumSessionFree(session));
}

/* Asks for the lists of partitions to be read again, and counts what the query finds. */
static int refreshed_count(ZumSession session, const char* query) {
  /* The request alone does not bring the new list to an instance without threads, so the turns of
     service below must come before the count. */
  ZumSessionSetInfoArgs args = ZUM_RECORD_INIT(ZumSessionSetInfoArgs);
  args.service_request = ZUM_REFRESH_COLLECTIONS;
  CHECK_EQ(ZUM_OK, ZumSessionSetInfo(session, &args));
  /* Without threads the reader's own turns of service read the list, at once as the reader has work to look for. */
  while (ZumService(session) == ZUM_OK) {
  }
  return road_count(session, query);
}

/* Another instance sees every commit, even two within one second of the file times. */
static void two_commits_in_one_second(bool threaded) {
  /* Two sessions share one path: the writer commits, and the reader has to notice. File times in
     whole seconds cannot tell two commits in one second apart, which is the case to be hit here. */
  const char* path = road_path("seconds");
  ZumSession writer = road_start(threaded);
  ZumCollection written = road_open(writer, path, NULL, ROAD_SERVICE);
  ZumSession reader = road_start(threaded);
  /* The handle is not needed, as the searches go through the session. */
  road_open(reader, path, NULL, ROAD_SERVICE);
  /* Makes the reader look at the empty collection first, so whatever it finds later must come from
     a refresh. */
  CHECK_EQ(0, refreshed_count(reader, "apple or pear or plum"));

  const char* files[] = {road_write("apple", "An apple.\n"), road_write("pear", "A pear.\n"),
                         road_write("plum", "A plum.\n")};
  bool same_second = false;
  /* A pair of commits can fall across the turn of a second, starting in one and ending in the
     next. Such a round proves nothing about equal times, so it is repeated, up to five times. */
  for (int attempt = 0; attempt < 5 && !same_second; ++attempt) {
    /* Takes out the files of the failed round, so that the counts of 1 and 2 hold again. */
    if (attempt > 0) CHECK_EQ(ZUM_OK, road_submit(written, ZUM_SUBMIT_DELETE, files, 2, ZUM_RUN_AT_ONCE));
    const time_t start = time(NULL);
    CHECK_EQ(ZUM_OK, road_submit(written, ZUM_SUBMIT_ADD, &files[0], 1, ZUM_RUN_AT_ONCE));
    /* The reader must have read the list after the first commit. Otherwise the second refresh
       would find both files at once and test nothing. */
    CHECK_EQ(1, refreshed_count(reader, "apple or pear"));
    CHECK_EQ(ZUM_OK, road_submit(written, ZUM_SUBMIT_ADD, &files[1], 1, ZUM_RUN_AT_ONCE));
    CHECK_EQ(2, refreshed_count(reader, "apple or pear"));
    /* The clock is read after both refreshes, so equality puts all four steps into the same
       second. */
    same_second = time(NULL) == start;
  }
  /* Fails if none of the rounds fitted into one second, as the case would then not have been
     tested. */
  CHECK(same_second);
  /* A third commit keeps the partitions of the first two. */
  CHECK_EQ(ZUM_OK, road_submit(written, ZUM_SUBMIT_ADD, &files[2], 1, ZUM_RUN_AT_ONCE));
  CHECK_EQ(3, refreshed_count(reader, "apple or pear or plum"));
  CHECK_EQ(3, road_count(writer, "apple or pear or plum"));
  CHECK_EQ(ZUM_OK, ZumSessionFree(reader));
  CHECK_EQ(ZUM_OK, ZumSessionFree(writer));
}

/* The application's gateway: memos that live in its memory, with a title. */

typedef struct {
  /* Stands where a file path stands elsewhere: it is what is submitted and what a search gives
     back. */
  const char* key;
  const char* text;
  const char* title;
} Memo;

/* "milk" is in both texts and "plumber" in one, which gives the searches below two results and
   one. */
static Memo memos[] = {{"memo/1", "Buy milk and bread.", "Shopping"},
                       {"memo/2", "Call the plumber about milk.", "Home"}};

typedef struct {
  int sessions, tables, streams; /* Made and not yet freed. */
  /* Goes up once for each successful call of memo_read, however many keys that call asks for. */
  int documents_read;
} Memos;

typedef struct {
  /* Points into the static table and is not owned, so freeing the stream leaves the memo alone. */
  const Memo* memo;
  /* The item and its list live in the stream itself, so the pointers that a read hands out stay
     good after it returns. */
  PtlStreamItem item;
  PtlStreamItems items;
  /* False until the one item has been handed out. The next read then gives an empty list, which
     ends the text. */
  bool read;
} MemoStream;

static const Memo* find_memo(const char* key) {
  /* Keys are compared exactly. An unknown key gives NULL, which the callers turn into a failure of
     their own. */
  for (size_t i = 0; i < sizeof memos / sizeof *memos; ++i)
    if (strcmp(memos[i].key, key) == 0) return &memos[i];
  return NULL;
}

static int16_t memo_session_new(void* data, void** session, const PtlSessionNewArgs* args) {
  (void)args;
  /* A session needs no state here, so the counters themselves serve as its handle.
     memo_session_free checks that this same pointer comes back. */
  ++((Memos*)data)->sessions;
  *session = data;
  return 0;
}

static int16_t memo_session_free(void* data, void* session) {
  CHECK(session == data);
  --((Memos*)data)->sessions;
  return 0;
}

static int16_t memo_table_new(void* data, void* session, void** table, const PtlTableNewArgs* args) {
  (void)session, (void)args;
  /* As with sessions, the table's handle is the shared record and only the count tells that one is
     open. */
  ++((Memos*)data)->tables;
  *table = data;
  return 0;
}

static int16_t memo_table_free(void* data, void* table) {
  (void)table;
  --((Memos*)data)->tables;
  return 0;
}

static int16_t memo_info(void* data, void* table, const PtlTableInfoArgs* args, PtlTableInfo** out) {
  (void)data, (void)table, (void)args;
  /* These descriptions are static because the library gets pointers to them that must outlast the
     call. */
  static const PtlFieldDesc text = {.name = "DOC", .type = ZUM_GATEWAY_STREAM};
  static const PtlFieldDesc title = {.name = "Title", .width = 40, .type = ZUM_GATEWAY_TEXT};
  static const PtlFieldDesc* const fields[] = {&text, &title};
  static PtlTableInfo info = {.size = sizeof info, .field_count = 2, .fields = fields};
  *out = &info;
  return 0;
}

static int16_t memo_read(void* data, void* table, const PtlTableReadArgs* args, PtlTableReadResult** out) {
  (void)table;
  /* Static for the same reason. Each call writes over the values of the one before. */
  static const char* values[16];
  static PtlTableReadResult result;
  /* Checks the room by division, so that no product can overflow. With 2 fields, up to 8 keys fit
     into the 16 values. */
  if (args->key_count > 16 / args->field_count) return -1;
  for (uint32_t key = 0; key < args->key_count; ++key) {
    const Memo* memo = find_memo(args->keys[key]);
    /* One unknown key fails the whole read, and then nothing is handed out or counted. */
    if (memo == NULL) return -1;
    /* Rows follow each other, one per key: with 2 fields, the second field of key 1 goes to index
       3. A field other than "Title" gets an empty text, since the document's body comes through
       the stream. */
    for (uint16_t field = 0; field < args->field_count; ++field)
      values[key * args->field_count + field] = strcmp(args->fields[field], "Title") == 0 ? memo->title : "";
  }
  ++((Memos*)data)->documents_read;
  result = (PtlTableReadResult){.size = sizeof result,
                                .row_count = (uint16_t)args->key_count,
                                .field_count = args->field_count,
                                .values = values};
  *out = &result;
  return 0;
}

static int16_t memo_stream_new(void* data, void* table, void** stream, const PtlStreamNewArgs* args) {
  (void)table;
  /* The gateway may ask the library about the document that it serves. */
  char key[64];
  CHECK_EQ(ZUM_OK, ZumPtlDocRead(args->context, ZUM_KEY_FIELD, key, sizeof key));
  CHECK(strcmp(key, args->key) == 0);
  /* The memo is looked up before anything is allocated, so this failure has nothing to undo. */
  const Memo* memo = find_memo(args->key);
  if (memo == NULL) return -1;
  /* The zeroed memory also sets read to false, so the first read delivers the text. */
  MemoStream* opened = calloc(1, sizeof *opened);
  if (opened == NULL) return -1;
  opened->memo = memo;
  /* Counted only when a stream is really handed out, which keeps the count in step with
     memo_stream_free. */
  ++((Memos*)data)->streams;
  *stream = opened;
  return 0;
}

static int16_t memo_stream_read(void* data, void* stream, PtlStreamItems** out) {
  (void)data;
  MemoStream* memo = stream;
  memo->item.type = ZUM_ITEM_LINE;
  memo->item.value.text = memo->memo->text;
  /* Must come before read is set: the first call gives 1 item, and later calls give 0. */
  memo->items = (PtlStreamItems){.size = sizeof memo->items, .item_count = memo->read ? 0 : 1, .items = &memo->item};
  memo->read = true;
  *out = &memo->items;
  return 0;
}

static int16_t memo_stream_free(void* data, void* stream) {
  --((Memos*)data)->streams;
  /* Releases what memo_stream_new allocated, with the item and list inside it. */
  free(stream);
  return 0;
}

static void own_gateway(bool threaded) {
  /* The gateway keeps the address of this local record, so the session has to be freed before the
     function returns. */
  Memos made = {0, 0, 0, 0};
  ZumSession session = road_start(threaded);
  ZumSessionDefineGatewayArgs gateway = ZUM_RECORD_INIT(ZumSessionDefineGatewayArgs);
  gateway.AppData = &made;
  gateway.name = "Memos";
  gateway.SessionNew = memo_session_new;
  gateway.SessionFree = memo_session_free;
  gateway.TableNew = memo_table_new;
  gateway.TableFree = memo_table_free;
  gateway.TableGetInfo = memo_info;
  gateway.TableRead = memo_read;
  gateway.StreamNew = memo_stream_new;
  gateway.StreamRead = memo_stream_read;
  gateway.StreamFree = memo_stream_free;
  /* Makes the collection opened below use this gateway without being told its name. */
  gateway.make_default = ZUM_YES;
  CHECK_EQ(ZUM_OK, ZumSessionDefineGateway(session, &gateway));
  road_messages.expecting = true;
  /* The same name a second time is refused. That raises a message, which is announced as expected
     so that it does not count against the test. */
  CHECK_EQ(ZUM_ERROR, ZumSessionDefineGateway(session, &gateway));
  road_messages.expecting = false;

  ZumCollection collection = road_open(session, road_path("memos"), NULL, ROAD_SERVICE);
  const char* keys[] = {memos[0].key, memos[1].key};
  CHECK_EQ(ZUM_OK, road_submit(collection, ZUM_SUBMIT_ADD, keys, 2, ZUM_RUN_AT_ONCE));
  /* The submission was run at once, so each stream opened for indexing must have been freed by
     now. */
  CHECK_EQ(0, made.streams);
  CHECK_KEYS("memo/1 memo/2", session, "milk");
  CHECK_KEYS("memo/2", session, "plumber");

  /* A field that only the gateway knows. */
  Found found = search(session, "plumber");
  ZumDocId document = 0;
  /* "plumber" is in one memo only, so position 0 is that memo. The score is not wanted, and NULL
     leaves it out. */
  CHECK_EQ(ZUM_OK, ZumSearchNthToDocId(found.search, 0, &document, NULL));
  ZumDocReadArgs read = ZUM_RECORD_INIT(ZumDocReadArgs);
  read.document = document;
  read.field = "Title";
  read.mode = ZUM_FIELD_TEXT;
  ZumDocReadResult* value = NULL;
  CHECK_EQ(ZUM_OK, ZumDocRead(session, &read, &value));
  CHECK(value != NULL && strcmp((const char*)value->data, "Home") == 0);
  ZumDocReadFree(value);
  /* Shows that the title was fetched through memo_read. */
  CHECK(made.documents_read > 0);

  /* The document's text comes from the gateway again, with its hits. */
  ZumDocStreamNewArgs open = ZUM_RECORD_INIT(ZumDocStreamNewArgs);
  open.kind = ZUM_STREAM_HITS;
  /* No document is named here, unlike in check_reading. The search has a single result, and its
     text is the one expected. */
  open.search = found.search;
  ZumDocStream stream = NULL;
  CHECK_EQ(ZUM_OK, ZumDocStreamNew(session, &stream, &open));
  const ZumDocStreamReadArgs next = ZUM_RECORD_INIT(ZumDocStreamReadArgs);
  ZumDocStreamReadResult* piece = NULL;
  CHECK_EQ(ZUM_OK, ZumDocStreamRead(stream, &next, &piece));
  int hits = 0;
  /* One piece is enough for the single line of the memo. A missing piece leaves the count at 0 and
     so fails the check below. */
  for (int i = 0; piece != NULL && i < piece->item_count; ++i)
    hits += piece->items[i].type == ZUM_ITEM_HIT &&
            strncmp(piece->items[i].value.hit.text, "plumber", piece->items[i].value.hit.length) == 0;
  CHECK_EQ(1, hits);
  ZumDocStreamReadFree(piece);
  CHECK_EQ(ZUM_OK, ZumDocStreamFree(stream));
  ZumSearchFree(found.search);
  /* The library has to give back the gateway's stream when its own is freed. */
  CHECK_EQ(0, made.streams);

  CHECK_EQ(ZUM_OK, ZumCollectionClose(collection));
  /* Closing the collection must already free the gateway's table and session, so both counts are
     checked while the library's session is still there. */
  CHECK_EQ(0, made.tables);
  CHECK_EQ(0, made.sessions);
  CHECK_EQ(ZUM_OK, ZumSessionFree(session));
}

int main(int argc, char** argv) {
  road_begin(argc, argv);
  /* Checked before argv[2] is read. Unlike the other programs, this one insists on being told the
     mode. */
  REQUIRE(argc == 3);
  const bool threaded = strcmp(argv[2], "threads") == 0;
  /* The three parts share no session and no collection: each starts its own and uses a path of its
     own. */
  main_road(threaded);
  two_commits_in_one_second(threaded);
  own_gateway(threaded);
  return road_end(argv[0]);
}
