/* Serves documents that the program holds in memory through a gateway of its own, then indexes and searches them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zum/zum.h>

/* The documents, by key. */
static const char* const kNotes[][2] = {
    {"shopping", "Bread, milk and apples."},
    {"garden", "Plant the apple tree in spring."},
    {"letter", "Dear Ann, the garden is lovely."},
};
/* 6 pointers over 2 per row gives 3. As an enum it is a constant expression, so it can size the
   array of keys in main. */
enum { kNoteCount = sizeof kNotes / sizeof kNotes[0] };

/* What one stream hands out: the whole text as one block, then the end. */
typedef struct NoteStream {
  /* Borrowed from kNotes, never freed. */
  const char* text;
  int done;
  /* The item and its list live in the stream, because StreamRead hands out pointers to them that
     must stay valid after it returns. */
  PtlStreamItem item;
  PtlStreamItems items;
} NoteStream;

/* Finds the note by its key and makes a stream for it. An unknown key and a lack of memory both
   give -1, and *stream is then left untouched. */
static int16_t StreamNew(void* app_data, void* table, void** stream, const PtlStreamNewArgs* args) {
  (void)app_data;
  (void)table;
  for (int i = 0; i < kNoteCount; ++i) {
    if (strcmp(args->key, kNotes[i][0]) != 0) continue;
    /* Zeroed memory matters here: done must start at 0, or the first read would already report the
       end. */
    NoteStream* note = calloc(1, sizeof *note);
    if (note == NULL) return -1;
    note->text = kNotes[i][1];
    *stream = note;
    return 0;
  }
  return -1; /* No such note. */
}

static int16_t StreamRead(void* app_data, void* stream, PtlStreamItems** out) {
  (void)app_data;
  NoteStream* note = stream;
  note->item.type = ZUM_ITEM_BLOCK;
  note->item.value.block.length = strlen(note->text);
  note->item.value.block.text = note->text;
  /* Uses done before it is set below. For "shopping" the first read gives 1 item, a block of 23
     bytes, and the second gives 0. */
  note->items.item_count = note->done ? 0 : 1; /* 0 items end the stream. */
  note->items.items = &note->item;
  note->done = 1;
  *out = &note->items;
  return 0;
}

static int16_t StreamFree(void* app_data, void* stream) {
  (void)app_data;
  /* Releases the item and the list along with the stream, as they are part of it. */
  free(stream);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: gateway COLLECTION QUERY\n", stderr);
    return 2;
  }
  ZumSessionNewArgs start = ZUM_RECORD_INIT(ZumSessionNewArgs);
  start.installation = ZUM_INSTALLATION;
  start.threaded = ZUM_NO;
  ZumSession session = NULL;
  if (ZumSessionNew(&session, &start) < ZUM_OK) return EXIT_FAILURE;

  /* Without TableGetInfo, the gateway serves only the stream "DOC", which indexing reads. */
  ZumSessionDefineGatewayArgs gateway = ZUM_RECORD_INIT(ZumSessionDefineGatewayArgs);
  gateway.name = "Notes";
  gateway.StreamNew = StreamNew;
  gateway.StreamRead = StreamRead;
  gateway.StreamFree = StreamFree;
  gateway.make_default = ZUM_YES; /* For collections whose style names no gateway. */
  /* The gateway has to be in place before the submit below, since indexing gets the text of each
     note through it. */
  ZumStatus status = ZumSessionDefineGateway(session, &gateway);

  ZumCollectionOpenArgs open = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  open.path = argv[1];
  open.create = ZUM_YES;
  open.service_mode = ZUM_SERVICE_INDEX | ZUM_SERVICE_DELETE;
  ZumCollection collection = NULL;
  if (status == ZUM_OK) status = ZumCollectionOpen(session, &collection, &open);

  /* The items submitted are keys, not paths of files: they are what StreamNew compares with
     args->key. */
  const char* keys[kNoteCount];
  for (int i = 0; i < kNoteCount; ++i)
    keys[i] = kNotes[i][0];
  ZumCollectionSubmitArgs submit = ZUM_RECORD_INIT(ZumCollectionSubmitArgs);
  submit.kind = ZUM_SUBMIT_UPDATE;
  submit.count = kNoteCount;
  submit.items = keys;
  /* The search follows directly, so the notes must be indexed by the time the submit returns. */
  submit.queue = ZUM_RUN_AT_ONCE;
  if (status >= ZUM_OK) status = ZumCollectionSubmit(collection, &submit);

  ZumSearchNewArgs query = ZUM_RECORD_INIT(ZumSearchNewArgs);
  query.query = argv[2];
  ZumSearch search = NULL;
  if (status >= ZUM_OK) status = ZumSearchNew(session, &search, &query);
  ZumDocId document = 0;
  /* Positions count from 0, and the first one without a document ends the loop. Without a search
     the loop does not run at all. */
  for (int32_t position = 0; search != NULL && ZumSearchNthToDocId(search, position, &document, NULL) == ZUM_OK;
       ++position) {
    ZumDocMapArgs map = ZUM_RECORD_INIT(ZumDocMapArgs);
    map.document = document;
    ZumDocMapResult* hit = NULL;
    if (ZumDocMap(session, &map, &hit) == ZUM_OK) {
      printf("%s\n", hit->key);
      /* The key belongs to the result, so it is printed before the result is freed. */
      ZumDocMapFree(hit);
    }
  }
  if (search != NULL) ZumSearchFree(search);
  ZumSessionFree(session);
  /* Tells whether the query could be run: one that finds nothing still succeeds. */
  return search != NULL ? EXIT_SUCCESS : EXIT_FAILURE;
}
