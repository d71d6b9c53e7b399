// A document list of one document, whose fields the test sets.
#pragma once

#include <map>

#include <gmock/gmock.h>

#include "core/doclist/doc_list_services.h"
#include "core/streams/stream.h"
#include "storage/database/types.h"
#include "support/temp_dir.h"
#include "support/test_state.h"
#include "support/token_text.h"

namespace zum::test {

struct FakeList {
  struct Field {
    std::string value;  ///< Of a dispatch field, its file's name.
    QdbStorageKind kind = QdbStorageKind::kVariable;
    Dstr* stream = nullptr;  ///< Given instead of the value.
  };
  Dlst* handle() { return reinterpret_cast<Dlst*>(this); }

  std::map<std::string, Field> fields;
  DlstKindId kind = DlstKindId::kGenericQdb;
  bool marked = false;
};

class DocumentFixture : public testing::Test {
 protected:
  DocumentFixture();

  void set_file(const std::string& field, std::string_view bytes) {
    list.fields[field] = {directory.write(field + ".txt", bytes), QdbStorageKind::kDispatch};
  }
  void describe(const std::string& elements, const char* file = "style.dft") {
    directory.write(file, "$control: 1\ndft:\n{\n" + elements + "\n}\n");
  }
  /// The `TokenText` of the document.
  std::string read(Dstr* stream) {
    return DstrOpen(gsv, stream, &document) == kOk ? TokenText(gsv, stream) : "not opened";
  }
  bool temporary_files_are_gone() const;

  TempDir directory;
  TempDir temporary;
  TestState state;
  GlobalState* gsv = state.gsv();
  FakeList list;
  DstrDocRef document = {.list = list.handle(), .key = 7};
};

}  // namespace zum::test
