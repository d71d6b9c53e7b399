/*
 * Every exported call against what an application can get wrong: a null output pointer, a record one byte short or
 * long, and a handle that is null, of another type or freed. Then callbacks that call the library again, and, with
 * threads, four application threads that share one instance. The second argument is "threads" or "single".
 */
#include <pthread.h>

#include "road.h"

/* The order matters: case_names and the rows of expected results are indexed by it. CASES counts
   the others, so a new case goes before it and needs a name and a column in every row. */
typedef enum { NULL_OUT, SHORT, LONG, NO_HANDLE, WRONG_HANDLE, FREED_HANDLE, BOTH_BAD, CASES } Case;
static const char* const case_names[CASES] = {"null output",  "short record", "long record",          "null handle",
                                              "wrong handle", "freed handle", "bad handle and record"};

/* The handles that the calls are given. */
typedef struct {
  /* Each type comes as a pair: a handle that stays open through all the checks, and one that was
     made and freed at once, so that its value was once good. */
  ZumSession session, freed_session;
  ZumCollection collection, freed_collection;
  ZumSearch search, freed_search;
  ZumDocStream stream, freed_stream;
  ZumQParser parser, freed_parser;
} World;

/* Shared by all the checks and set up once by make_world. Its address also serves as a mark for
   outputs, since it is neither null nor a handle or result of the library. */
static World w;

/* With a null output pointer, the handle and the record are bad as well: the pointer is looked at first. */
static void* pick(void* good, void* wrong, void* freed, Case c) {
  switch (c) {
    case NO_HANDLE:
      return NULL;
    case WRONG_HANDLE:
    case BOTH_BAD:
    case NULL_OUT:
      return wrong;
    case FREED_HANDLE:
      return freed;
    /* The cases about the record's size alone get a good handle, so that the size is the only
       thing wrong. */
    default:
      return good;
  }
}

/* Each macro picks the handle for a case. The wrong one is a live handle of another type: the
   collection where a session is wanted, and the session everywhere else. A call must therefore
   check the type, and not just that the handle is known. */
#define SESSION(c) ((ZumSession)pick(w.session, w.collection, w.freed_session, c))
#define COLLECTION(c) ((ZumCollection)pick(w.collection, w.session, w.freed_collection, c))
#define SEARCH(c) ((ZumSearch)pick(w.search, w.session, w.freed_search, c))
#define STREAM(c) ((ZumDocStream)pick(w.stream, w.session, w.freed_stream, c))
#define PARSER(c) ((ZumQParser)pick(w.parser, (ZumQParser)w.session, w.freed_parser, c))

/* Gives the size to claim for a record. With a least size of 40 and a full size of 64, the short
   cases claim 39, the long one 65, and the others 64. Only the claim changes: the record behind it
   is always whole, so a long claim does not come with more memory. */
static uint16_t sized(size_t least, size_t size, Case c) {
  if (c == SHORT || c == BOTH_BAD || c == NULL_OUT) return (uint16_t)(least - 1);
  return (uint16_t)(c == LONG ? size + 1 : size);
}

/* A request of a fixed size, or of any size from the offset of a member to the whole. */
#define REQUEST(Type, name, c)       \
  Type name = ZUM_RECORD_INIT(Type); \
  name.size = sized(sizeof(Type), sizeof(Type), c)
/* For records that are accepted without their last members. The short case then lies one byte
   below the offset of the member named, not one byte below the full size. */
#define REQUEST_FROM(Type, member, name, c) \
  Type name = ZUM_RECORD_INIT(Type);        \
  name.size = sized(offsetof(Type, member), sizeof(Type), c)

/* An output that must be null after the call, as after every failure. */
static void* out_slot;
/* Marks the slot with the address of w and then passes the slot itself, or null in the case of the
   null output. The mark lets check_calls tell a slot that the call has set to null from one it has
   not written. Every use marks the slot again, so nothing is carried over from the call before. */
#define OUT(Type, c) (out_slot = &w, (c) == NULL_OUT ? NULL : (Type*)&out_slot)

/* Needs no handle, which is why its row has results for the first three cases only. */
static ZumStatus session_new(Case c) {
  REQUEST(ZumSessionNewArgs, args, c);
  args.installation = road_installation;
  return ZumSessionNew(OUT(ZumSession, c), &args);
}
static ZumStatus session_spawn(Case c) {
  REQUEST(ZumSessionSpawnArgs, args, c);
  return ZumSessionSpawn(SESSION(c), OUT(ZumSession, c), &args);
}
static ZumStatus session_get_info(Case c) {
  REQUEST(ZumSessionGetInfoArgs, args, c);
  return ZumSessionGetInfo(SESSION(c), &args, OUT(ZumSessionGetInfoResult*, c));
}
static ZumStatus session_set_info(Case c) {
  /* The record is accepted from the offset of collections on; check_results passes exactly that
     size and expects success. */
  REQUEST_FROM(ZumSessionSetInfoArgs, collections, args, c);
  return ZumSessionSetInfo(SESSION(c), &args);
}
/* Frees whatever it is given. The cases with a good handle must never reach it, and the zeros in
   its row see to that. */
static ZumStatus session_free(Case c) { return ZumSessionFree(SESSION(c)); }
static ZumStatus service(Case c) { return ZumService(SESSION(c)); }
static ZumStatus define_gateway(Case c) {
  REQUEST(ZumSessionDefineGatewayArgs, args, c);
  args.name = "Unused";
  return ZumSessionDefineGateway(SESSION(c), &args);
}
static ZumStatus collection_open(Case c) {
  REQUEST(ZumCollectionOpenArgs, args, c);
  args.path = road_path("c");
  return ZumCollectionOpen(SESSION(c), OUT(ZumCollection, c), &args);
}
static ZumStatus collection_close(Case c) { return ZumCollectionClose(COLLECTION(c)); }
/* The request is complete apart from what the case spoils, so the status can only be about the
   handle or the size. */
static ZumStatus collection_submit(Case c) {
  REQUEST(ZumCollectionSubmitArgs, args, c);
  const char* item = road_path("none");
  args.kind = ZUM_SUBMIT_ADD;
  args.count = 1;
  args.items = &item;
  return ZumCollectionSubmit(COLLECTION(c), &args);
}
static ZumStatus collection_set_info(Case c) {
  REQUEST(ZumCollectionSetInfoArgs, args, c);
  return ZumCollectionSetInfo(COLLECTION(c), &args);
}
static ZumStatus collection_get_info(Case c) {
  REQUEST(ZumCollectionGetInfoArgs, args, c);
  return ZumCollectionGetInfo(COLLECTION(c), &args, OUT(ZumCollectionGetInfoResult*, c));
}
static ZumStatus collection_from_path(Case c) {
  return ZumCollectionFromPath(SESSION(c), road_path("c"), OUT(ZumCollection, c));
}
static ZumStatus doc_write(Case c) {
  REQUEST(ZumDocWriteArgs, args, c);
  args.document = 1;
  args.field = "TITLE";
  args.mode = ZUM_FIELD_TEXT;
  args.data = "";
  return ZumDocWrite(SESSION(c), &args);
}
static ZumStatus doc_read(Case c) {
  REQUEST(ZumDocReadArgs, args, c);
  args.document = 1;
  args.field = ZUM_DOC_KEY;
  args.mode = ZUM_FIELD_TEXT;
  return ZumDocRead(SESSION(c), &args, OUT(ZumDocReadResult*, c));
}
/* The search in the request is the live one: an expected bad handle must come from the session. */
static ZumStatus doc_read_batch(Case c) {
  REQUEST_FROM(ZumDocReadBatchArgs, fields, args, c);
  const char* field = ZUM_DOC_KEY;
  args.search = w.search;
  args.position_count = 1;
  args.field_count = 1;
  args.fields = &field;
  return ZumDocReadBatch(SESSION(c), &args, OUT(ZumDocReadBatchResult*, c));
}
static ZumStatus doc_stream_new(Case c) {
  REQUEST(ZumDocStreamNewArgs, args, c);
  args.search = w.search;
  return ZumDocStreamNew(SESSION(c), OUT(ZumDocStream, c), &args);
}
/* Asks for no characters, so even a call that passed the checks would not move the shared stream
   on. */
static ZumStatus doc_stream_read(Case c) {
  REQUEST(ZumDocStreamReadArgs, args, c);
  args.max_characters = ZUM_READ_NOTHING;
  return ZumDocStreamRead(STREAM(c), &args, OUT(ZumDocStreamReadResult*, c));
}
static ZumStatus doc_stream_free(Case c) { return ZumDocStreamFree(STREAM(c)); }
static ZumStatus doc_delete(Case c) {
  REQUEST(ZumDocDeleteArgs, args, c);
  return ZumDocDelete(SESSION(c), &args);
}
static ZumStatus doc_map(Case c) {
  REQUEST(ZumDocMapArgs, args, c);
  args.document = 1;
  return ZumDocMap(SESSION(c), &args, OUT(ZumDocMapResult*, c));
}
static ZumStatus search_new(Case c) {
  REQUEST(ZumSearchNewArgs, args, c);
  args.query = "kitten";
  return ZumSearchNew(SESSION(c), OUT(ZumSearch, c), &args);
}
static ZumStatus search_free(Case c) { return ZumSearchFree(SEARCH(c)); }
static ZumStatus search_get_info(Case c) {
  REQUEST(ZumSearchGetInfoArgs, args, c);
  return ZumSearchGetInfo(SEARCH(c), &args, OUT(ZumSearchGetInfoResult*, c));
}
static ZumStatus search_set_info(Case c) {
  REQUEST(ZumSearchSetInfoArgs, args, c);
  return ZumSearchSetInfo(SEARCH(c), &args);
}
static ZumStatus search_merge(Case c) { return ZumSearchMerge(SEARCH(c)); }
/* Both outputs may be null here, as the handle is looked at first in the cases that the table asks
   for. */
static ZumStatus search_nth(Case c) { return ZumSearchNthToDocId(SEARCH(c), 0, NULL, NULL); }
static ZumStatus search_doc_id(Case c) {
  int32_t position = 0;
  return ZumSearchDocIdToNth(SEARCH(c), 1, &position);
}
static ZumStatus parser_new(Case c) {
  REQUEST(ZumQParserNewArgs, args, c);
  return ZumQParserNew(SESSION(c), OUT(ZumQParser, c), &args);
}
static ZumStatus parser_free(Case c) { return ZumQParserFree(PARSER(c)); }
static ZumStatus query_map(Case c) {
  REQUEST(ZumQueryMapArgs, args, c);
  const ZumQueryMapEntry entry = {"kitten", NULL, ZUM_WEIGHT_FULL, 0};
  const ZumQueryMapEntry* entries[] = {&entry};
  args.mode = ZUM_QUERY_MAP_PARSE;
  args.entry_count = 1;
  args.entries = entries;
  return ZumQueryMap(SESSION(c), &args, OUT(ZumQueryMapResult*, c));
}
/* Has an output and a request, yet its row leaves out the null output and the double fault, so no
   result is laid down for those two. */
static ZumStatus highlight_read(Case c) {
  REQUEST(ZumHighlightReadArgs, args, c);
  args.search = w.search;
  return ZumHighlightRead(SESSION(c), &args, OUT(ZumHighlightReadResult*, c));
}
static ZumStatus filters_directory(Case c) {
  char buffer[256];
  return ZumFiltersDirectory(SESSION(c), buffer, sizeof buffer);
}
static ZumStatus tfield_new(Case c) {
  REQUEST(ZumTFieldNewArgs, args, c);
  return ZumTFieldNew(SESSION(c), OUT(ZumTField, c), &args);
}
static ZumStatus tfield_bound_new(Case c) {
  REQUEST(ZumTFieldBoundNewArgs, args, c);
  args.query = "kitten";
  return ZumTFieldBoundNew(SESSION(c), OUT(ZumTField, c), &args);
}
static ZumStatus tfield_iterate(Case c) {
  REQUEST(ZumTFieldIterateArgs, args, c);
  /* No field of this name is made here. The table expects a bad handle all the same, so the
     session must be checked before the name. */
  return ZumTFieldIterate(SESSION(c), "$none", &args);
}
static ZumStatus tfield_free(Case c) { return ZumTFieldFree(SESSION(c), "$none"); }
static ZumStatus admin_assist(Case c) {
  REQUEST(ZumAdminAssistArgs, args, c);
  args.collection = w.collection;
  args.build = ZUM_NO;
  return ZumAdminAssist(SESSION(c), &args);
}
static ZumStatus admin_backup(Case c) {
  REQUEST(ZumAdminBackupArgs, args, c);
  args.collection = w.collection;
  return ZumAdminBackup(SESSION(c), &args);
}
static ZumStatus admin_optimize(Case c) {
  REQUEST(ZumAdminOptimizeArgs, args, c);
  args.collection = w.collection;
  return ZumAdminOptimize(SESSION(c), &args);
}
/* The collection in the request is the freed one, so a call that got past the checks would not be
   given the shared collection to purge. */
static ZumStatus admin_purge(Case c) {
  REQUEST(ZumAdminPurgeArgs, args, c);
  args.collection = w.freed_collection;
  return ZumAdminPurge(SESSION(c), &args);
}

/* Short names that keep the table readable. A null output counts as a bad argument. */
enum { BAD_RECORD = ZUM_ERROR_BAD_RECORD, BAD_HANDLE = ZUM_ERROR_BAD_HANDLE, NULL_POINTER = ZUM_ERROR_BAD_ARGUMENT };

/* 0 where a case does not apply. */
static const struct {
  const char* name;
  ZumStatus (*call)(Case c);
  /* One status for each case, in the order of the enum. The last column shows which check comes
     first when both handle and record are bad: the record for ZumSessionSpawn, ZumSessionGetInfo
     and ZumDocStreamRead, the handle for the others that have a value there. */
  ZumStatus expected[CASES];
} calls[] = {
    /*                                    null out      short       long        null h.     wrong h.    freed h.    both
     */
    {"ZumSessionNew", session_new, {NULL_POINTER, BAD_RECORD, BAD_RECORD, 0, 0, 0, 0}},
    {"ZumSessionSpawn",
     session_spawn,
     {NULL_POINTER, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_RECORD}},
    {"ZumSessionGetInfo", session_get_info, {0, BAD_RECORD, BAD_RECORD, 0, BAD_HANDLE, BAD_HANDLE, BAD_RECORD}},
    {"ZumSessionSetInfo",
     session_set_info,
     {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumSessionFree", session_free, {0, 0, 0, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumService", service, {0, 0, 0, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumSessionDefineGateway",
     define_gateway,
     {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumCollectionOpen", collection_open, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumCollectionClose", collection_close, {0, 0, 0, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumCollectionSubmit",
     collection_submit,
     {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumCollectionSetInfo",
     collection_set_info,
     {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumCollectionGetInfo",
     collection_get_info,
     {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumCollectionFromPath", collection_from_path, {NULL_POINTER, 0, 0, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumDocWrite", doc_write, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumDocRead", doc_read, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumDocReadBatch", doc_read_batch, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumDocStreamNew",
     doc_stream_new,
     {NULL_POINTER, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumDocStreamRead",
     doc_stream_read,
     {NULL_POINTER, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_RECORD}},
    {"ZumDocStreamFree", doc_stream_free, {0, 0, 0, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumDocDelete", doc_delete, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumDocMap", doc_map, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumSearchNew", search_new, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumSearchFree", search_free, {0, 0, 0, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumSearchGetInfo", search_get_info, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumSearchSetInfo", search_set_info, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumSearchMerge", search_merge, {0, 0, 0, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumSearchNthToDocId", search_nth, {0, 0, 0, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumSearchDocIdToNth", search_doc_id, {0, 0, 0, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumQParserNew", parser_new, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumQParserFree", parser_free, {0, 0, 0, 0, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumQueryMap", query_map, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumHighlightRead", highlight_read, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumFiltersDirectory", filters_directory, {0, 0, 0, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumTFieldNew", tfield_new, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumTFieldBoundNew",
     tfield_bound_new,
     {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumTFieldIterate", tfield_iterate, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumTFieldFree", tfield_free, {0, 0, 0, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, 0}},
    {"ZumAdminAssist", admin_assist, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumAdminBackup", admin_backup, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumAdminOptimize", admin_optimize, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
    {"ZumAdminPurge", admin_purge, {0, BAD_RECORD, BAD_RECORD, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE, BAD_HANDLE}},
};

/* Runs every row against every case that applies. Failures are printed and counted and the loop
   goes on, so one run shows all the differences. */
static void check_calls(void) {
  for (size_t row = 0; row < sizeof calls / sizeof *calls; ++row) {
    for (int c = 0; c < CASES; ++c) {
      /* More than a shortcut: a case without an expected value must not be called. ZumSessionFree
         in the short case, for example, would be handed the good session and would free it under
         all the later checks. */
      if (calls[row].expected[c] == 0) continue;
      const ZumStatus status = calls[row].call((Case)c);
      if (status != calls[row].expected[c]) {
        fprintf(stderr, "%s with a %s: %d, not %d\n", calls[row].name, case_names[c], status, calls[row].expected[c]);
        ++road_failures;
      }
      /* Only a value that is neither null nor the mark is reported, so a call that has no output
         passes here as well. */
      if (out_slot != NULL && out_slot != &w) {
        fprintf(stderr, "%s with a %s: the output is not null\n", calls[row].name, case_names[c]);
        ++road_failures;
      }
      /* Takes the mark away again, so that a following call without an output does not start from
         it. */
      if (out_slot == &w && c != NULL_OUT) out_slot = NULL;
    }
  }
}

/* Results, which each Free function knows by their size and kind, and only while they are the library's. */
static void check_results(void) {
  const ZumSessionGetInfoArgs session_args = ZUM_RECORD_INIT(ZumSessionGetInfoArgs);
  ZumSessionGetInfoResult* info = NULL;
  REQUIRE(ZumSessionGetInfo(w.session, &session_args, &info) == ZUM_OK);
  /* One byte more in the size makes the record unknown to the Free function. The refusal must
     leave the record alone, because the size is then put back and the same record freed properly. */
  ++info->size;
  CHECK_EQ(BAD_RECORD, ZumSessionGetInfoFree(info));
  --info->size;
  CHECK_EQ(ZUM_OK, ZumSessionGetInfoFree(info));
  CHECK_EQ(BAD_RECORD, ZumSessionGetInfoFree(NULL));
  /* Without a session, a call that an application may make before it has one. */
  CHECK_EQ(ZUM_OK, ZumSessionGetInfo(NULL, &session_args, &info));
  /* Guarded because the check above does not end the program when it fails. */
  if (info != NULL) CHECK_EQ(ZUM_RECORD_VERSION, info->library_version);
  CHECK_EQ(ZUM_OK, ZumSessionGetInfoFree(info));

  /* Two results of one size. */
  const char* field = ZUM_DOC_KEY;
  ZumDocReadBatchArgs batch = ZUM_RECORD_INIT(ZumDocReadBatchArgs);
  batch.search = w.search;
  batch.position_count = 1;
  batch.field_count = 1;
  batch.fields = &field;
  ZumDocReadBatchResult* values = NULL;
  REQUIRE(ZumDocReadBatch(w.session, &batch, &values) == ZUM_OK);
  ZumDocMapArgs map = ZUM_RECORD_INIT(ZumDocMapArgs);
  map.document = 1;
  ZumDocMapResult* mapped = NULL;
  REQUIRE(ZumDocMap(w.session, &map, &mapped) == ZUM_OK);
  /* Each Free function is given the other's result. As the sizes are equal, only the kind can tell
     them apart. Both results must survive the refusals, since they are freed by the right
     functions afterwards. */
  CHECK_EQ(BAD_RECORD, ZumDocMapFree((ZumDocMapResult*)(void*)values));
  CHECK_EQ(BAD_RECORD, ZumDocReadBatchFree((ZumDocReadBatchResult*)(void*)mapped));
  CHECK_EQ(BAD_RECORD, ZumDocReadFree((ZumDocReadResult*)(void*)mapped));
  CHECK_EQ(ZUM_OK, ZumDocReadBatchFree(values));
  CHECK_EQ(ZUM_OK, ZumDocMapFree(mapped));

  /* The shortest record that is accepted still works. */
  batch.size = offsetof(ZumDocReadBatchArgs, value_size);
  CHECK_EQ(ZUM_OK, ZumDocReadBatch(w.session, &batch, &values));
  if (values != NULL) CHECK_EQ(1, values->document_count);
  ZumDocReadBatchFree(values);
  ZumSessionSetInfoArgs settings = ZUM_RECORD_INIT(ZumSessionSetInfoArgs);
  settings.size = offsetof(ZumSessionSetInfoArgs, collections);
  CHECK_EQ(ZUM_OK, ZumSessionSetInfo(w.session, &settings));

  /* A search inside a request is checked like the handle itself. */
  batch.size = sizeof batch;
  batch.search = w.freed_search;
  /* Starts from a pointer that is not null; otherwise the check below could not show that the
     failing call cleared it. */
  values = (ZumDocReadBatchResult*)(void*)&w;
  CHECK_EQ(BAD_HANDLE, ZumDocReadBatch(w.session, &batch, &values));
  CHECK(values == NULL);
  ZumDocStreamNewArgs open = ZUM_RECORD_INIT(ZumDocStreamNewArgs);
  /* The session given to the call is good, and the handle inside the request is live but of the
     wrong type. */
  open.search = (ZumSearch)w.collection;
  ZumDocStream stream = NULL;
  CHECK_EQ(BAD_HANDLE, ZumDocStreamNew(w.session, &stream, &open));

  /* A stream outlives its search, but cannot be read without it. */
  ZumSearchNewArgs find = ZUM_RECORD_INIT(ZumSearchNewArgs);
  find.query = "kitten";
  ZumSearch search = NULL;
  REQUIRE(ZumSearchNew(w.session, &search, &find) == ZUM_OK);
  open.search = search;
  REQUIRE(ZumDocStreamNew(w.session, &stream, &open) == ZUM_OK);
  CHECK_EQ(ZUM_OK, ZumSearchFree(search));
  const ZumDocStreamReadArgs next = ZUM_RECORD_INIT(ZumDocStreamReadArgs);
  ZumDocStreamReadResult* piece = NULL;
  const ZumStatus read = ZumDocStreamRead(stream, &next, &piece);
  /* Two answers are allowed after the search is gone, a bad handle or a piece of text. What is
     fixed is that a piece comes back exactly when the status is ZUM_OK. */
  CHECK(read == BAD_HANDLE || read == ZUM_OK);
  CHECK((read == ZUM_OK) == (piece != NULL));
  ZumDocStreamReadFree(piece);
  /* The stream must still be there to free, whichever answer the read gave. */
  CHECK_EQ(ZUM_OK, ZumDocStreamFree(stream));
}

/* Declared early because make_world registers it, while its body stands with the other callbacks
   further down. */
static ZumStatus on_progress(void* data, ZumCollectionStatusArgs* notice);

/* The paths are kept here for the whole run, since later checks submit the same files again. A
   path must fit in 256 bytes with its end, as it is copied without a length check. The second
   array holds the pointers that a submission takes. */
static char kitten_files_[3][256];
static const char* kitten_files[3] = {kitten_files_[0], kitten_files_[1], kitten_files_[2]};

/* Opens everything that the later checks share. The order counts: the documents go in before the
   search is made, and the search before the streams that are opened on it. Steps that the rest
   cannot do without use REQUIRE. */
static void make_world(bool threaded) {
  w.session = road_start(threaded);
  strcpy(kitten_files_[0], road_write("a", "A kitten.\n"));
  strcpy(kitten_files_[1], road_write("b", "Two kittens and a kitten.\n"));
  strcpy(kitten_files_[2], road_write("other", "Another kitten.\n"));
  ZumCollectionOpenArgs open_args = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  open_args.path = road_path("kittens");
  open_args.create = ZUM_YES;
  open_args.service_mode = ROAD_SERVICE;
  /* The callback is registered for the whole life of the collection. It stays quiet until
     check_callbacks sets watching_progress, so the submission below does not run its checks. */
  open_args.notify = on_progress;
  open_args.notice_mask = ZUM_NOTICE_PROGRESS;
  REQUIRE(ZumCollectionOpen(w.session, &w.collection, &open_args) == ZUM_OK);
  /* Submits only the first two of the three files, so "kitten" is in two documents. The third is
     held back for the check of the progress callback. */
  CHECK_EQ(ZUM_OK, road_submit(w.collection, ZUM_SUBMIT_ADD, kitten_files, 2, ZUM_RUN_AT_ONCE));
  w.freed_collection = road_open(w.session, road_path("gone"), NULL, 0);
  /* Opened only to be closed: the value is kept on purpose, as the freed handle of the pair. The
     session, search, stream and parser below are treated likewise. */
  CHECK_EQ(ZUM_OK, ZumCollectionClose(w.freed_collection));

  const ZumSessionSpawnArgs spawn = ZUM_RECORD_INIT(ZumSessionSpawnArgs);
  REQUIRE(ZumSessionSpawn(w.session, &w.freed_session, &spawn) == ZUM_OK);
  CHECK_EQ(ZUM_OK, ZumSessionFree(w.freed_session));

  ZumSearchNewArgs find = ZUM_RECORD_INIT(ZumSearchNewArgs);
  find.query = "kitten";
  REQUIRE(ZumSearchNew(w.session, &w.search, &find) == ZUM_OK);
  REQUIRE(ZumSearchNew(w.session, &w.freed_search, &find) == ZUM_OK);
  CHECK_EQ(ZUM_OK, ZumSearchFree(w.freed_search));

  ZumDocStreamNewArgs open = ZUM_RECORD_INIT(ZumDocStreamNewArgs);
  open.search = w.search;
  REQUIRE(ZumDocStreamNew(w.session, &w.stream, &open) == ZUM_OK);
  REQUIRE(ZumDocStreamNew(w.session, &w.freed_stream, &open) == ZUM_OK);
  CHECK_EQ(ZUM_OK, ZumDocStreamFree(w.freed_stream));

  const ZumQParserNewArgs parser = ZUM_RECORD_INIT(ZumQParserNewArgs);
  REQUIRE(ZumQParserNew(w.session, &w.parser, &parser) == ZUM_OK);
  REQUIRE(ZumQParserNew(w.session, &w.freed_parser, &parser) == ZUM_OK);
  CHECK_EQ(ZUM_OK, ZumQParserFree(w.freed_parser));
}

/* Callbacks that call the library again. */

static ZumSession doomed;
/* Counts the callbacks that got as far as calling the library. It is set to zero before each later
   part, so that a callback that never came shows up as a failure. */
static int reentered;

/* Runs in the middle of a failing search and uses the session that is still busy with it. Reading
   information and searching must work from here, but ZumService must refuse to be entered again. */
static void on_bad_query(const ZumMessageArgs* message) {
  /* Messages outside the provoked error are none of this callback's business. */
  if (!road_messages.expecting) return;
  ++reentered;
  const ZumSessionGetInfoArgs args = ZUM_RECORD_INIT(ZumSessionGetInfoArgs);
  /* A null output is allowed for this call, which is why its row in the table has no value for
     that case. */
  CHECK_EQ(ZUM_OK, ZumSessionGetInfo(message->session, &args, NULL));
  CHECK_EQ(ZUM_ERROR_SERVICE_REENTERED, ZumService(message->session));
  CHECK_EQ(2, road_count(message->session, "kitten"));
  if (doomed != NULL) CHECK_EQ(ZUM_OK, ZumSessionFree(doomed));
  if (doomed != NULL) CHECK_EQ(ZUM_ERROR_BAD_HANDLE, ZumService(doomed));
  /* Cleared so that a second message for the same error does not free the session again. */
  doomed = NULL;
}

/* Set only around the one submission whose progress is to be checked. */
static bool watching_progress;

/* Acts once the search is finished, when the results can be read. The handle in the notice is used
   before ZumSearchNew has given it to the caller, so it must already be complete. */
static int16_t on_search(void* data, const ZumSearchStatusArgs* notice) {
  (void)data;
  if (notice->notice != ZUM_SEARCH_FINISHED) return 0;
  ++reentered;
  const ZumSearchGetInfoArgs args = ZUM_RECORD_INIT(ZumSearchGetInfoArgs);
  ZumSearchGetInfoResult* info = NULL;
  CHECK_EQ(ZUM_OK, ZumSearchGetInfo(notice->search, &args, &info));
  /* The two documents of make_world; the third file has not been submitted at this point. */
  if (info != NULL) CHECK_EQ(2, info->result_count);
  ZumSearchGetInfoFree(info);
  ZumDocId document = 0;
  char key[256];
  CHECK_EQ(ZUM_OK, ZumSearchNthToDocId(notice->search, 0, &document, NULL));
  CHECK(road_key(notice->session, document, key));
  return 0;
}

/* Searches and reads the collection while that same collection is taking in a document. Acts only
   on progress notices of the running phase, and only while watched. */
static ZumStatus on_progress(void* data, ZumCollectionStatusArgs* notice) {
  (void)data;
  if (!watching_progress || notice->kind != ZUM_NOTICE_PROGRESS || notice->phase != ZUM_PHASE_RUNNING) return ZUM_OK;
  ++reentered;
  /* The new document may or may not be visible yet, so two is the least and not the exact number. */
  CHECK(road_count(notice->session, "kitten") >= 2);
  const ZumCollectionGetInfoArgs args = ZUM_RECORD_INIT(ZumCollectionGetInfoArgs);
  ZumCollectionGetInfoResult* info = NULL;
  CHECK_EQ(ZUM_OK, ZumCollectionGetInfo(notice->collection, &args, &info));
  /* The information must name the collection by the same handle that the notice carries. */
  CHECK(info != NULL && info->collection == notice->collection);
  ZumCollectionGetInfoFree(info);
  return ZUM_OK;
}

/* Provokes three callbacks in turn, from a syntax error, a finished search and a running
   submission, and makes sure that each one really came. */
static void check_callbacks(void) {
  road_on_message = on_bad_query;
  const ZumSessionSpawnArgs spawn = ZUM_RECORD_INIT(ZumSessionSpawnArgs);
  REQUIRE(ZumSessionSpawn(w.session, &doomed, &spawn) == ZUM_OK);
  /* A copy of the handle, because the callback sets doomed to null. The last check of this part
     uses it to show that the session is really gone. */
  ZumSession freed = doomed;
  road_messages.expecting = true;
  ZumSearchNewArgs bad = ZUM_RECORD_INIT(ZumSearchNewArgs);
  /* The open parenthesis is never closed, which gives the syntax error and with it the message. */
  bad.query = "(kitten";
  ZumSearch search = NULL;
  CHECK_EQ(ZUM_ERROR_QUERY_SYNTAX, ZumSearchNew(w.session, &search, &bad));
  CHECK(search == NULL);
  /* Both settings are taken back before the next search, so that the message callback does not add
     to the count of the later parts. */
  road_messages.expecting = false;
  road_on_message = NULL;
  CHECK(reentered > 0 && doomed == NULL);
  CHECK_EQ(ZUM_ERROR_BAD_HANDLE, ZumSessionFree(freed));

  reentered = 0;
  ZumSearchNewArgs find = ZUM_RECORD_INIT(ZumSearchNewArgs);
  find.query = "kitten";
  find.callback = on_search;
  CHECK_EQ(ZUM_OK, ZumSearchNew(w.session, &search, &find));
  CHECK(reentered > 0);
  CHECK_EQ(ZUM_OK, ZumSearchFree(search));

  reentered = 0;
  watching_progress = true;
  CHECK_EQ(ZUM_OK, road_submit(w.collection, ZUM_SUBMIT_ADD, &kitten_files[2], 1, ZUM_RUN_AT_ONCE));
  watching_progress = false;
  CHECK(reentered > 0);
  /* Exact again now that the submission is over: two documents from the start and the new one. */
  CHECK_EQ(3, road_count(w.session, "kitten"));
  /* Puts the collection back to two documents with "kitten", the number on which the check with
     threads relies. */
  CHECK_EQ(ZUM_OK, road_submit(w.collection, ZUM_SUBMIT_DELETE, &kitten_files[2], 1, ZUM_RUN_AT_ONCE));
}

/* Four application threads on one instance: three read while one changes the collection. */

enum { THREADS = 4, ROUNDS = 25 };

/* Written once before the threads start and only read after that, so it needs no lock. */
static char changing_file_[256];
static const char* changing_file = changing_file_;

/* Thread 0 changes the collection and the others search it, each in a session of its own. The
   number arrives in the pointer argument itself, so there is no shared variable that could change
   before the thread reads it. */
static void* application_thread(void* number) {
  const int me = (int)(intptr_t)number;
  const ZumSessionSpawnArgs spawn = ZUM_RECORD_INIT(ZumSessionSpawnArgs);
  ZumSession session = NULL;
  CHECK_EQ(ZUM_OK, ZumSessionSpawn(w.session, &session, &spawn));
  if (session == NULL) return NULL;
  for (int round = 0; round < ROUNDS; ++round) {
    if (me == 0) {
      /* Even rounds leave "kitten" out and odd ones put it in. With 25 rounds, numbered 0 to 24,
         the last one is even and the file ends as "A puppy." */
      road_write("changing", round % 2 == 0 ? "A puppy.\n" : "A kitten and a puppy.\n");
      CHECK_EQ(ZUM_OK, road_submit(w.collection, ZUM_SUBMIT_UPDATE, &changing_file, 1, ZUM_RUN_AT_ONCE));
      continue;
    }
    /* An update takes the old document out before its new partition is there, but never shows both. */
    const int kittens = road_count(session, "kitten"), puppies = road_count(session, "puppy");
    /* Two documents always hold "kitten", and the changing one makes it three at most. Finding
       both its old and its new text would show as a second puppy. */
    CHECK(kittens == 2 || kittens == 3);
    CHECK(puppies == 0 || puppies == 1);
    ZumSearchNewArgs find = ZUM_RECORD_INIT(ZumSearchNewArgs);
    find.query = "kitten";
    ZumSearch search = NULL;
    CHECK_EQ(ZUM_OK, ZumSearchNew(session, &search, &find));
    ZumHighlightReadArgs highlight = ZUM_RECORD_INIT(ZumHighlightReadArgs);
    highlight.search = search;
    ZumHighlightReadResult* hits = NULL;
    CHECK_EQ(ZUM_OK, ZumHighlightRead(session, &highlight, &hits));
    /* The two fixed documents guarantee a hit whatever the changing document holds at that moment. */
    CHECK(hits != NULL && hits->hit_count > 0);
    ZumHighlightReadFree(hits);
    ZumSearchFree(search);
    const ZumStatus served = ZumService(session);
    /* Another thread may be serving at this moment, so being turned away is as good an answer as
       having served or found nothing to do. */
    CHECK(served == ZUM_OK || served == ZUM_IDLE || served == ZUM_ERROR_SERVICE_REENTERED);
  }
  CHECK_EQ(ZUM_OK, ZumSessionFree(session));
  return NULL;
}

static void check_threads(void) {
  /* The document is there before any thread starts, so that the first update already has something
     to replace. */
  strcpy(changing_file_, road_write("changing", "A puppy.\n"));
  CHECK_EQ(ZUM_OK, road_submit(w.collection, ZUM_SUBMIT_ADD, &changing_file, 1, ZUM_RUN_AT_ONCE));
  pthread_t threads[THREADS];
  /* The loop variable goes in by value as a pointer, and application_thread turns it back into a
     number. */
  for (int i = 0; i < THREADS; ++i)
    REQUIRE(pthread_create(&threads[i], NULL, application_thread, (void*)(intptr_t)i) == 0);
  /* All threads are waited for before the counts below, which hold only once the last update is
     done. */
  for (int i = 0; i < THREADS; ++i)
    pthread_join(threads[i], NULL);
  /* The last text has no kitten, so only the two fixed documents are left and the changing one is
     the single puppy. */
  CHECK_EQ(2, road_count(w.session, "kitten"));
  CHECK_EQ(1, road_count(w.session, "puppy"));
  const ZumSessionGetInfoArgs args = ZUM_RECORD_INIT(ZumSessionGetInfoArgs);
  ZumSessionGetInfoResult* info = NULL;
  CHECK_EQ(ZUM_OK, ZumSessionGetInfo(w.session, &args, &info));
  ZumSessionGetInfoFree(info);
}

/* The checks run in a fixed order on one shared world. Each frees what it made, and
   check_callbacks takes back its extra document, so the next one finds the collection as
   make_world left it. */
int main(int argc, char** argv) {
  road_begin(argc, argv);
  REQUIRE(argc == 3);
  /* Any second argument other than "threads" means a run without them, and check_threads is then
     left out. */
  const bool threaded = strcmp(argv[2], "threads") == 0;
  make_world(threaded);
  check_calls();
  check_results();
  check_callbacks();
  if (threaded) check_threads();
  CHECK_EQ(ZUM_OK, ZumDocStreamFree(w.stream));
  /* The collection, the search and the parser are still open here, and freeing the session must
     succeed all the same. */
  CHECK_EQ(ZUM_OK, ZumSessionFree(w.session));
  return road_end(argv[0]);
}
