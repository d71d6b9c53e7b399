/* Indexes the files that it is given, then asks for the word list that spans the collection's partitions: first from
 * ZumAdminOptimize, then from ZumAdminAssist. After each it tells how many words the list holds. */
#include <stdio.h>
#include <stdlib.h>
#include <zum/zum.h>

/* Prints what a call answered and the size of the word list that an assist over the collection finds. */
static void Report(ZumSession session, ZumCollection collection, const char* call, ZumStatus status) {
  ZumAssistNewArgs make = ZUM_RECORD_INIT(ZumAssistNewArgs);
  make.collection_count = 1;
  make.collections = &collection;
  make.kb_count = ZUM_NO_HANDLES;
  ZumAssist assist = NULL;
  if (ZumAssistNew(session, &assist, &make) != ZUM_OK) return;
  ZumAssistGetInfoArgs info = ZUM_RECORD_INIT(ZumAssistGetInfoArgs);
  info.list_collection = ZUM_YES;
  ZumAssistGetInfoResult* about = NULL;
  ZumAssistBrowseArgs browse = ZUM_RECORD_INIT(ZumAssistBrowseArgs);
  browse.source = ZUM_ASSIST_WORDS;
  ZumAssistBrowseResult* list = NULL;
  if (ZumAssistGetInfo(assist, &info, &about) == ZUM_OK && about->collection_count == 0) {
    printf("%s answers %d: no word list\n", call, status);
  } else if (ZumAssistBrowse(assist, &browse, &list) == ZUM_OK) {
    printf("%s answers %d: %u words in the list\n", call, status, (unsigned)list->total);
  }
  if (list != NULL) ZumAssistBrowseFree(list);
  if (about != NULL) ZumAssistGetInfoFree(about);
  ZumAssistFree(assist);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: wordlist COLLECTION FILE...\n", stderr);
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
  ZumCollectionSubmitArgs submit = ZUM_RECORD_INIT(ZumCollectionSubmitArgs);
  submit.kind = ZUM_SUBMIT_UPDATE;
  submit.count = (uint32_t)(argc - 2);
  submit.items = (const char* const*)argv + 2;
  submit.queue = ZUM_RUN_AT_ONCE;
  if (ZumCollectionOpen(session, &collection, &open) < ZUM_OK || ZumCollectionSubmit(collection, &submit) != ZUM_OK) {
    ZumSessionFree(session);
    return EXIT_FAILURE;
  }

  /* Lets the collection's maintenance build the list, when maintenance is due and nothing else comes first. */
  ZumAdminOptimizeArgs optimize = ZUM_RECORD_INIT(ZumAdminOptimizeArgs);
  optimize.collection = collection;
  optimize.options = ZUM_OPTIMIZE_WORD_LIST;
  Report(session, collection, "ZumAdminOptimize", ZumAdminOptimize(session, &optimize));

  /* Builds it now. */
  ZumAdminAssistArgs build = ZUM_RECORD_INIT(ZumAdminAssistArgs);
  build.collection = collection;
  Report(session, collection, "ZumAdminAssist", ZumAdminAssist(session, &build));
  ZumSessionFree(session);
  return EXIT_SUCCESS;
}
