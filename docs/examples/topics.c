/* Expands a query through the topics of a knowledge base, and prints what each topic stands for. */
#include <stdio.h>
#include <stdlib.h>
#include <zum/zum.h>

/* A node and, indented below it, its children, as far as the expansion went. */
static void PrintNode(const ZumKbGraph* graph, int32_t number, int indent) {
  const ZumKbGraphNode* node = &graph->nodes[number];
  if (node->topic != NULL) {
    printf("%*s%s: %s\n", indent, "", node->qualified, node->text);
  } else {
    printf("%*s%s\n", indent, "", node->text);
  }
  for (int32_t i = 0; i < node->out_count; ++i)
    PrintNode(graph, graph->edges[node->out_edges[i]].node, indent + 2);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: topics KNOWLEDGE-BASE QUERY\n", stderr);
    return 2;
  }
  ZumSessionNewArgs start = ZUM_RECORD_INIT(ZumSessionNewArgs);
  start.installation = ZUM_INSTALLATION;
  start.threaded = ZUM_NO;
  ZumSession session = NULL;
  if (ZumSessionNew(&session, &start) < ZUM_OK) return EXIT_FAILURE;

  ZumKBOpenArgs open = ZUM_RECORD_INIT(ZumKBOpenArgs);
  open.path = argv[1];
  ZumKB kb = NULL;
  ZumStatus status = ZumKBOpen(session, &kb, &open);

  /* An assist over the session's knowledge bases, without a collection's word list. */
  ZumAssistNewArgs sources = ZUM_RECORD_INIT(ZumAssistNewArgs);
  sources.collection_count = ZUM_NO_HANDLES;
  ZumAssist assist = NULL;
  if (status == ZUM_OK) status = ZumAssistNew(session, &assist, &sources);

  ZumAssistExpandArgs expand = ZUM_RECORD_INIT(ZumAssistExpandArgs);
  expand.query = argv[2];
  expand.depth = ZUM_EXPAND_ALL;
  ZumAssistExpandResult* expanded = NULL;
  if (status == ZUM_OK) status = ZumAssistExpand(assist, &expand, &expanded);
  if (status == ZUM_OK) {
    PrintNode(expanded->graph, expanded->graph->root, 0);
    ZumAssistExpandFree(expanded);
  }
  ZumSessionFree(session);
  return status == ZUM_OK ? EXIT_SUCCESS : EXIT_FAILURE;
}
