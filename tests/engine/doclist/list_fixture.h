/*
 * Sets up two partitions with known numbers and a session list over them, for tests to derive
 * from; the destructor takes the lists down again.
 */
#pragma once

#include <string>

#include "engine/doclist/access.h"
#include "engine/doclist/kinds.h"
#include "engine/doclist/tfields.h"
#include "support/bare_partitions.h"

namespace zum::test {

/// Two partitions: "a" has the `DocId`s 1 to 6 with the primary ids 100-102 and 200-202, "b" has 7 and 8 with 10
/// and 11.
class ListTest : public BarePartitionTest {
 protected:
  ListTest() {
    // The style has to be extended before make() builds partitions from it.
    extend_style("style.ddd", "    # A collection's own",
                 "varwidth: TITLE dti\nvarwidth: _DISSEMINEE dds\nvarwidth: _READLIST drl\nfixwidth: WEIGHT 8 float");
    // Adding "a" first is what gives it the lower document numbers.
    a = add(make("a", 6, {{100, 3}, {200, 3}}));
    b = add(make("b", 2, {{10, 2}}));
    EXPECT_EQ(DlstRegisterKinds(gsv, {.kind = DlstKindId::kResultKey}), kOk);
    documents = SessionList(gsv);
  }
  ~ListTest() override {
    DlfdTerm(gsv);
    DlstCleanup(gsv);
  }

  std::string text(Dlst* list, DlstEntry entry, const char* field) {
    // Room for 255 characters and the terminator; a failed read returns the word "failed" instead
    // of stopping the test.
    std::array<char, 256> buffer;
    return DlstFieldText(gsv, list, entry, field, buffer) == kOk ? buffer.data() : "failed";
  }

  Partition* a;
  Partition* b;
  Dlst* documents;
};

}  // namespace zum::test
