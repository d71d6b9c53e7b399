/* Indexes the files named after a collection's path, then prints the best hits of a query. */
#include <stdio.h>
#include <stdlib.h>
#include <zum/zum.h>

#ifndef ZUM_INSTALLATION
#error "Compile with -DZUM_INSTALLATION=\"...\": pkg-config --variable=installation zum tells where it is."
#endif

int main(int argc, char** argv) {
  /* At least one file is required, so the count of argc - 3 below is 1 or more. */
  if (argc < 4) {
    fputs("usage: quick-start COLLECTION QUERY FILE...\n", stderr);
    return 2;
  }
  ZumSessionNewArgs start = ZUM_RECORD_INIT(ZumSessionNewArgs);
  start.installation = ZUM_INSTALLATION;
  start.threaded = ZUM_NO;
  ZumSession session = NULL;
  if (ZumSessionNew(&session, &start) < ZUM_OK) return EXIT_FAILURE;

  ZumCollectionOpenArgs open = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  open.path = argv[1];
  open.create = ZUM_YES;
  open.service_mode = ZUM_SERVICE_INDEX | ZUM_SERVICE_DELETE;
  ZumCollection collection = NULL;
  /* From here each step runs only if status holds no error, so a failure passes through to the end
     unchanged. */
  ZumStatus status = ZumCollectionOpen(session, &collection, &open);

  /* Run at once: the files are indexed when the call returns. */
  ZumCollectionSubmitArgs submit = ZUM_RECORD_INIT(ZumCollectionSubmitArgs);
  submit.kind = ZUM_SUBMIT_UPDATE;
  submit.count = (uint32_t)(argc - 3);
  /* The files start at argv[3]: with a collection, a query and two files, argc is 5 and the count
     is 2. */
  submit.items = (const char* const*)argv + 3;
  submit.queue = ZUM_RUN_AT_ONCE;
  if (status >= ZUM_OK) status = ZumCollectionSubmit(collection, &submit);

  ZumSearchNewArgs query = ZUM_RECORD_INIT(ZumSearchNewArgs);
  query.query = argv[2];
  /* Caps the hits, so the loop below prints 10 lines at most. */
  query.maximum = 10;
  ZumSearch search = NULL;
  /* Positive statuses inform; an error leaves no search. */
  if (status >= ZUM_OK) status = ZumSearchNew(session, &search, &query);

  ZumDocId document = 0;
  uint8_t score = 0;
  for (int32_t position = 0; search != NULL && ZumSearchNthToDocId(search, position, &document, &score) == ZUM_OK;
       ++position) {
    ZumDocMapArgs map = ZUM_RECORD_INIT(ZumDocMapArgs);
    map.document = document;
    ZumDocMapResult* hit = NULL;
    /* A hit that cannot be mapped to its key is passed over, and the loop goes on with the next. */
    if (ZumDocMap(session, &map, &hit) == ZUM_OK) {
      printf("%3d  %s\n", score, hit->key);
      ZumDocMapFree(hit);
    }
  }
  /* The search is freed while its session still exists. */
  if (search != NULL) ZumSearchFree(search);
  ZumSessionFree(session); /* Closes the collection too. */
  /* Shows the status of the step that failed, as later ones were skipped. */
  if (search == NULL) fprintf(stderr, "quick-start: failed with status %d\n", status);
  return search != NULL ? EXIT_SUCCESS : EXIT_FAILURE;
}
