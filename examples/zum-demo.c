/* Indexes files and searches them. */
#define _XOPEN_SOURCE 700

#include <ctype.h>
#include <errno.h>
#include <ftw.h>
#include <limits.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zum/zum.h>

enum { MAX_KEY = 255, KEYS_PER_SUBMIT = 4000, OPEN_DIRECTORIES = 32, CONTEXT_WIDTH = 200, EXIT_USAGE = 2 };

static int usage(void) {
  fputs(
      "usage: zum-demo index COLLECTION PATH...\n"
      "       zum-demo search COLLECTION [--max N] [--context] QUERY\n"
      "With --max -1 all hits are listed. With - as the query, queries are read from standard input, one a line.\n",
      stderr);
  return EXIT_USAGE;
}

/* It returns false in every case, so a caller can print and fail in one statement, or negate the
   result to set a flag, as note_file does. */
static bool complain(const char* subject, const char* problem) {
  fprintf(stderr, "zum-demo: %s: %s\n", subject, problem);
  return false;
}

/* The reason for a failure has been printed by then, as a message. */
static bool succeeded(ZumStatus status, const char* subject) {
  if (status != ZUM_OK) fprintf(stderr, "zum-demo: %s: failed with status %d\n", subject, status);
  return status == ZUM_OK;
}

/* Starting */

static int16_t print_message(void* error_count, const ZumMessageArgs* message) {
  /* The levels are bits. The count lets main fail the run on an error that arrived only as a
     message, even when the calls returned ZUM_OK. */
  if (message->level & (ZUM_LEVEL_FATAL | ZUM_LEVEL_ERROR)) ++*(int*)error_count;
  if (message->level & (ZUM_LEVEL_FATAL | ZUM_LEVEL_ERROR | ZUM_LEVEL_WARNING)) {
    const size_t length = strlen(message->text);
    fprintf(stderr, "%s%s", message->text, length > 0 && message->text[length - 1] == '\n' ? "" : "\n");
  }
  return 0;
}

/* The program is PREFIX/bin/zum-demo, and the library's data is in PREFIX/share/zum. */
static bool find_installation(char out[PATH_MAX]) {
  static const char data[] = "/../share/zum";
  char path[PATH_MAX + sizeof data];
  if (realpath("/proc/self/exe", path) == NULL) return complain("/proc/self/exe", strerror(errno));
  /* The copy starts at the last slash and so replaces the program's name: /opt/bin/zum-demo
     becomes /opt/bin/../share/zum, which realpath then resolves to /opt/share/zum. The array is
     larger than PATH_MAX by the size of data, so the longest path still fits. */
  strcpy(strrchr(path, '/'), data);
  return realpath(path, out) != NULL || complain(path, strerror(errno));
}

static ZumSession start_library(int* error_count) {
  char installation[PATH_MAX];
  if (!find_installation(installation)) return NULL;
  ZumSessionNewArgs args = ZUM_RECORD_INIT(ZumSessionNewArgs);
  args.installation = installation;
  args.threaded = ZUM_NO;
  args.message_callback = print_message;
  /* The callback writes through this pointer, so the counter must outlive the session. The one in
     main does. */
  args.message_data = error_count;
  args.output_levels = ZUM_LEVEL_FATAL | ZUM_LEVEL_ERROR | ZUM_LEVEL_WARNING;
  ZumSession session = NULL;
  succeeded(ZumSessionNew(&session, &args), installation);
  return session;
}

/* Indexing */

/* Global, because nftw passes no user data. */
static struct {
  char collection[PATH_MAX];
  char** keys;
  size_t count;
  bool incomplete;
} found;

/* Zero lets nftw go on, and any other value ends the walk. An unusable file is reported and sets
   incomplete, so the remaining files are still indexed but the run fails at the end. */
static int note_file(const char* path, const struct stat* status, int type, struct FTW* place) {
  (void)place;
  const size_t length = strlen(found.collection);
  /* The slash test spares neighbours with the same beginning: for the collection /data/c,
     /data/c/x is skipped and /data/cat is not. Without this line, indexing a directory that holds
     the collection would take in the collection's own files. */
  if (strncmp(path, found.collection, length) == 0 && path[length] == '/') return 0;
  if (type == FTW_DNR || type == FTW_NS) found.incomplete = !complain(path, "cannot be read");
  if (type != FTW_F || !S_ISREG(status->st_mode)) return 0;
  if (strlen(path) > MAX_KEY || strpbrk(path, "\r\n") != NULL) {
    found.incomplete = !complain(path, "is too long for a key, or has a line end");
    return 0;
  }
  /* The array grows when the count is 0, 4000, 8000 and so on. If realloc fails, the old array
     stays in found.keys, where index_files frees it. */
  if (found.count % KEYS_PER_SUBMIT == 0) {
    char** grown = realloc(found.keys, (found.count + KEYS_PER_SUBMIT) * sizeof *grown);
    if (grown == NULL) return -1;
    found.keys = grown;
  }
  return (found.keys[found.count++] = strdup(path)) != NULL ? 0 : -1;
}

static int compare_keys(const void* a, const void* b) { return strcmp(*(char* const*)a, *(char* const*)b); }

/* Each file once, even where the paths overlap. */
static bool find_files(char** paths) {
  for (; *paths != NULL; ++paths) {
    char absolute[PATH_MAX];
    if (realpath(*paths, absolute) == NULL || nftw(absolute, note_file, OPEN_DIRECTORIES, FTW_PHYS) != 0) {
      return complain(*paths, strerror(errno));
    }
  }
  /* Without this return, kept would start at 1 and count a key that does not exist. */
  if (found.count == 0) return true;
  qsort(found.keys, found.count, sizeof *found.keys, compare_keys);
  /* The first kept keys are distinct. For a, a, b the second a is freed, b moves to index 1 and
     kept ends at 2. The keys must be sorted, since each is compared only with the last one kept. */
  size_t kept = 1;
  for (size_t i = 1; i < found.count; ++i) {
    if (strcmp(found.keys[i], found.keys[kept - 1]) == 0) {
      free(found.keys[i]);
    } else {
      found.keys[kept++] = found.keys[i];
    }
  }
  found.count = kept;
  return true;
}

static ZumStatus show_progress(void* unused, ZumCollectionStatusArgs* notice) {
  (void)unused;
  const char* work = notice->operation == ZUM_PROGRESS_ADD ? "Indexing" : "Tidying";
  /* The carriage return redraws the same line, and the escape sequence clears what a longer text
     left behind. A permille of 457 shows as 45%. */
  fprintf(stderr, "\r%s %d%%\033[K", work, notice->permille / 10);
  if (notice->phase == ZUM_PHASE_COMMITTED) fputs("\r\033[K", stderr);
  return ZUM_OK;
}

/* An update adds what is new and replaces what is not, so nothing is indexed twice. */
static bool submit_files(ZumCollection collection) {
  /* 9000 keys go out as 4000, 4000 and 1000. The first submission that fails ends the loop. */
  for (size_t done = 0; done < found.count; done += KEYS_PER_SUBMIT) {
    const size_t left = found.count - done;
    ZumCollectionSubmitArgs args = ZUM_RECORD_INIT(ZumCollectionSubmitArgs);
    args.kind = ZUM_SUBMIT_UPDATE;
    args.count = left < KEYS_PER_SUBMIT ? (uint32_t)left : KEYS_PER_SUBMIT;
    args.items = (const char* const*)found.keys + done;
    args.queue = ZUM_RUN_AT_ONCE;
    if (!succeeded(ZumCollectionSubmit(collection, &args), found.collection)) return false;
  }
  return true;
}

/* A submission succeeds once its work has been attempted, so the collection is asked what it has now. */
static size_t count_indexed(ZumSession session) {
  size_t count = 0;
  for (size_t i = 0; i < found.count; ++i) {
    ZumDocMapArgs args = ZUM_RECORD_INIT(ZumDocMapArgs);
    args.key = found.keys[i];
    ZumDocMapResult* document = NULL;
    if (ZumDocMap(session, &args, &document) != ZUM_OK) {
      complain(found.keys[i], "was not indexed");
      continue;
    }
    ZumDocMapFree(document);
    ++count;
  }
  return count;
}

static bool index_files(ZumSession session, const char* path, char** paths) {
  ZumCollectionOpenArgs args = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  args.path = path;
  args.create = ZUM_YES;
  args.service_mode = ZUM_SERVICE_ALL;
  /* The progress line relies on terminal control sequences, so it is left out when standard error
     is a file or a pipe. */
  args.notify = isatty(STDERR_FILENO) ? show_progress : NULL;
  args.notice_mask = ZUM_NOTICE_PROGRESS;
  ZumCollection collection = NULL;
  const ZumStatus opened = ZumCollectionOpen(session, &collection, &args);
  /* A collection that needs repair is repaired by the background work, before the files are added. */
  if (opened == ZUM_OPENED_UNAVAILABLE) {
    while (ZumService(session) == ZUM_OK) {
    }
  } else if (!succeeded(opened, path)) {
    return false;
  }
  /* This follows the opening, because realpath fails on a path that does not exist yet, and
     precedes find_files, because note_file compares each path with the result. */
  if (realpath(path, found.collection) == NULL) return complain(path, strerror(errno));

  bool done = find_files(paths) && submit_files(collection);
  if (done) {
    /* The service call is repeated until it returns something other than ZUM_OK, and only then are
       the documents counted. */
    while (ZumService(session) == ZUM_OK) {
    }
    const size_t indexed = count_indexed(session);
    printf("Indexed %zu of %zu files\n", indexed, found.count);
    /* Files that note_file turned away are not in found.count, so equal counts alone would hide
       them. */
    done = indexed == found.count && !found.incomplete;
  }
  while (found.count > 0)
    free(found.keys[--found.count]);
  free(found.keys);
  return done;
}

/* Searching */

typedef struct {
  int32_t maximum;
  bool context;
  const char* query;
} SearchOptions;

/* The first line of a document that has a hit. Of a long line, it is the part around the hit. */
typedef struct {
  char text[CONTEXT_WIDTH];
  int length;
  bool has_hit;
  bool complete;
} Context;

/* A line end or a full buffer completes the line if it has a hit. Otherwise the text gathered so
   far is dropped and gathering starts again. Once the line is complete, further text is ignored. */
static void add_text(Context* line, const char* text, size_t length) {
  for (size_t i = 0; i < length && !line->complete; ++i) {
    const unsigned char c = (unsigned char)text[i];
    if (c == '\n' || line->length == CONTEXT_WIDTH) {
      line->complete = line->has_hit;
      if (line->complete) return;
      line->length = 0;
    }
    /* Leading space is dropped, and control characters become spaces, so a tab in the document
       cannot pass for a column separator. The character is unsigned because isspace and iscntrl
       are undefined for negative values other than EOF. */
    if (line->length > 0 || !isspace(c)) line->text[line->length++] = iscntrl(c) ? ' ' : (char)c;
  }
}

static void add_item(Context* line, const PtlStreamItem* item) {
  if (item->type == ZUM_ITEM_BLOCK) add_text(line, item->value.block.text, item->value.block.length);
  if (item->type == ZUM_ITEM_END) line->complete = true;
  if (item->type != ZUM_ITEM_HIT) return;
  /* Before the first hit, only the last 100 bytes are kept, which leaves at least 100 for the hit
     and what follows. With 150 bytes gathered, bytes 50 to 149 move to the front; the ranges
     overlap, hence memmove. Later hits skip this, or the first one could be cut away. */
  if (!line->has_hit && line->length > CONTEXT_WIDTH / 2) {
    memmove(line->text, line->text + line->length - CONTEXT_WIDTH / 2, CONTEXT_WIDTH / 2);
    line->length = CONTEXT_WIDTH / 2;
  }
  /* This is set before the hit is added, so that a hit which fills the buffer completes the line
     instead of emptying it. */
  line->has_hit = true;
  add_text(line, "[", 1);
  add_text(line, item->value.hit.text, item->value.hit.length);
  add_text(line, "]", 1);
}

static bool print_context(ZumSession session, ZumSearch search, ZumDocId document) {
  ZumDocStreamNewArgs args = ZUM_RECORD_INIT(ZumDocStreamNewArgs);
  args.kind = ZUM_STREAM_HITS;
  args.search = search;
  args.document = document;
  ZumDocStream stream = NULL;
  ZumDocStreamNew(session, &stream, &args);

  Context line = {.length = 0};
  const ZumDocStreamReadArgs request = ZUM_RECORD_INIT(ZumDocStreamReadArgs);
  while (!line.complete) {
    ZumDocStreamReadResult* piece = NULL;
    ZumDocStreamRead(stream, &request, &piece);
    if (piece == NULL) break;
    for (int i = 0; i < (int)piece->item_count; ++i)
      add_item(&line, &piece->items[i]);
    ZumDocStreamReadFree(piece);
  }
  ZumDocStreamFree(stream);
  /* The text has no terminating zero, so the precision bounds it. Without a hit, only the tab and
     the line end are printed. */
  printf("\t%.*s\n", line.has_hit ? line.length : 0, line.text);
  return line.complete;
}

static bool print_hit(ZumSession session, ZumDocId document, int score) {
  ZumDocMapArgs args = ZUM_RECORD_INIT(ZumDocMapArgs);
  args.document = document;
  ZumDocMapResult* result = NULL;
  if (!succeeded(ZumDocMap(session, &args, &result), "reading a key")) return false;
  printf("%d\t%s\n", score, result->key);
  ZumDocMapFree(result);
  return true;
}

static bool answer(ZumSession session, const SearchOptions* options, const char* query) {
  ZumSearchNewArgs args = ZUM_RECORD_INIT(ZumSearchNewArgs);
  args.query = query;
  args.maximum = options->maximum;
  ZumSearch search = NULL;
  const ZumStatus status = ZumSearchNew(session, &search, &args);
  if (search == NULL) return succeeded(status, query);

  bool printed = true;
  ZumDocId document = 0;
  uint8_t score = 0;
  for (int32_t position = 0; ZumSearchNthToDocId(search, position, &document, &score) == ZUM_OK; ++position) {
    /* The &= evaluates its right side each time, so a hit that fails does not keep later ones from
       being printed. The && skips the context of a hit whose key could not be read. */
    printed &= print_hit(session, document, score) && (!options->context || print_context(session, search, document));
  }
  ZumSearchFree(search);
  return printed;
}

static bool search_files(ZumSession session, const char* path, const SearchOptions* options) {
  ZumCollectionOpenArgs args = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  args.path = path;
  const ZumStatus opened = ZumCollectionOpen(session, NULL, &args);
  if (opened == ZUM_OPENED_UNAVAILABLE) {
    return complain(path, "the collection is down or needs repair; \"zum-demo index\" on it repairs it");
  }
  if (!succeeded(opened, path)) return false;
  if (strcmp(options->query, "-") != 0) return answer(session, options, options->query);

  bool answered = true;
  char* line = NULL;
  for (size_t size = 0; getline(&line, &size, stdin) >= 0;) {
    line[strcspn(line, "\r\n")] = '\0';
    answered &= answer(session, options, line);
    putchar('\n');
    /* The blank line and the flush let a program at the other end of a pipe read a whole answer
       before it sends the next query. */
    fflush(stdout);
  }
  free(line);
  return answered;
}

/* A --max without a value fails the second test and is refused by the last branch, as it begins
   with two dashes. A single dash passes as a query, and a second query is refused. */
static bool read_options(char** words, SearchOptions* options) {
  for (; *words != NULL; ++words) {
    if (strcmp(*words, "--context") == 0) {
      options->context = true;
    } else if (strcmp(*words, "--max") == 0 && words[1] != NULL) {
      char* end = NULL;
      const long maximum = strtol(*++words, &end, 10);
      /* The end test refuses "12x". An empty word is refused through the zero test, because strtol
         gives 0 for it. */
      if (*end != '\0' || maximum == 0 || maximum < ZUM_NO_LIMIT || maximum > INT32_MAX) return false;
      options->maximum = (int32_t)maximum;
    } else if (options->query == NULL && strncmp(*words, "--", 2) != 0) {
      options->query = *words;
    } else {
      return false;
    }
  }
  return options->query != NULL;
}

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const bool indexing = strcmp(argv[1], "index") == 0;
  SearchOptions options = {.maximum = ZUM_DEFAULT_MAXIMUM};
  if (!indexing && (strcmp(argv[1], "search") != 0 || !read_options(argv + 3, &options))) return usage();

  int error_count = 0;
  ZumSession session = start_library(&error_count);
  if (session == NULL) return EXIT_FAILURE;
  const bool done = indexing ? index_files(session, argv[2], argv + 3) : search_files(session, argv[2], &options);
  ZumSessionFree(session); /* This closes the collection too. */
  /* The final flush reports output that could not be written, such as on a full disk, which
     earlier printf calls may only have buffered. */
  return done && error_count == 0 && fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
