/* Indexes files in the background of a program without threads, which gives the work its turns. */
#include <stdio.h>
#include <stdlib.h>
#include <zum/zum.h>

/* Errors and warnings, with their codes. */
static int16_t OnMessage(void* data, const ZumMessageArgs* message) {
  (void)data;
  fprintf(stderr, "%s\n", message->text);
  return 0;
}

/* Only a committed phase says that work is done. */
static ZumStatus OnNotice(void* data, ZumCollectionStatusArgs* notice) {
  (void)data;
  if (notice->kind == ZUM_NOTICE_PROGRESS && notice->phase == ZUM_PHASE_COMMITTED)
    printf("committed work of kind %u\n", (unsigned)notice->operation);
  return ZUM_OK;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fputs("usage: service COLLECTION QUERY FILE...\n", stderr);
    return 2;
  }
  ZumSessionNewArgs start = ZUM_RECORD_INIT(ZumSessionNewArgs);
  start.installation = ZUM_INSTALLATION;
  start.threaded = ZUM_NO;
  start.message_callback = OnMessage;
  start.output_levels = ZUM_LEVEL_FATAL | ZUM_LEVEL_ERROR | ZUM_LEVEL_WARNING;
  ZumSession session = NULL;
  if (ZumSessionNew(&session, &start) < ZUM_OK) return EXIT_FAILURE;

  ZumCollectionOpenArgs open = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  open.path = argv[1];
  open.create = ZUM_YES;
  open.service_mode = ZUM_SERVICE_INDEX | ZUM_SERVICE_DELETE;
  open.notify = OnNotice;
  open.notice_mask = ZUM_NOTICE_DEFAULT | ZUM_NOTICE_PROGRESS;
  ZumCollection collection = NULL;
  ZumStatus status = ZumCollectionOpen(session, &collection, &open);

  /* Queued: the call returns once the request is on the disk. */
  ZumCollectionSubmitArgs submit = ZUM_RECORD_INIT(ZumCollectionSubmitArgs);
  submit.kind = ZUM_SUBMIT_UPDATE;
  submit.count = (uint32_t)(argc - 3);
  submit.items = (const char* const*)argv + 3;
  if (status >= ZUM_OK) status = ZumCollectionSubmit(collection, &submit);
  if (status >= ZUM_OK) printf("submitted %u files\n", (unsigned)submit.count);

  /* Each call does a slice of the work, and answers ZUM_IDLE once nothing is due. */
  while (status >= ZUM_OK && ZumService(session) == ZUM_OK) {
  }

  ZumSearchNewArgs query = ZUM_RECORD_INIT(ZumSearchNewArgs);
  query.query = argv[2];
  ZumSearch search = NULL;
  if (status >= ZUM_OK) status = ZumSearchNew(session, &search, &query);
  if (search != NULL) {
    ZumSearchGetInfoArgs ask = ZUM_RECORD_INIT(ZumSearchGetInfoArgs);
    ZumSearchGetInfoResult* info = NULL;
    if (ZumSearchGetInfo(search, &ask, &info) == ZUM_OK) {
      printf("%d of %d documents found\n", info->result_count, info->searched_count);
      ZumSearchGetInfoFree(info);
    }
    ZumSearchFree(search);
  }
  ZumSessionFree(session);
  return status >= ZUM_OK ? EXIT_SUCCESS : EXIT_FAILURE;
}
