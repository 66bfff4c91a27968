// The recognition messages of a document: which kinds count, removal by
// page and kind, the marker square a point finds, and the table's life.
#include <gtest/gtest.h>

#include <string>

#include "pdfcapture/capture.h"
#include "recognition/records/document_messages.h"

namespace document_messages_test {

// Each test works on its own fresh document, which SetUp makes and TearDown frees, so no message
// passes from one test to the next. Messages go in through AddDocumentMessage as kind, page,
// horizontal and vertical position, text and object. They are then removed or searched for, and
// the table is read back by index. Texts() joins the remaining texts in table order with a space
// after each, so one string comparison checks both which messages are left and their order.
class DocumentMessages : public ::testing::Test {
 protected:
  void SetUp() override { document_ = NewRecognisedDocument(nullptr, {"x.pdf"}); }
  void TearDown() override { FreeRecognisedDocument(document_); }
  std::string Texts() {
    std::string texts;
    for (long i = 0; i < CountDocumentMessages(document_->messages); ++i)
      texts += MessageAt(document_->messages, i)->text + std::string(" ");
    return texts;
  }
  PDFDocument* document_ = nullptr;
};

TEST_F(DocumentMessages, KindsTwoAndFourAreListedButNotCounted) {
  // Six kinds are added, 0 to 5; leaving out 2 and 4 leaves 0, 1, 3 and 5, the four that are
  // reported.
  for (int16_t kind = 0; kind <= 5; ++kind) ASSERT_TRUE(AddDocumentMessage(document_, kind, 0, 10, 20, "m", 7));
  EXPECT_EQ(CountDocumentMessages(document_->messages), 6);
  EXPECT_EQ(CountReportedMessages(document_), 4);
  EXPECT_EQ(MessageAt(document_->messages, 2)->object, 7);
  // A null text is accepted and reads back as an empty string, at index 6 after the six messages
  // above.
  ASSERT_TRUE(AddDocumentMessage(document_, 1, 0, 0, 0, nullptr));
  EXPECT_STREQ(MessageAt(document_->messages, 6)->text, "");
}

TEST_F(DocumentMessages, RemovalTakesTheKindOnOnePageOrOnEveryPage) {
  struct Case {
    int32_t page;
    int16_t kind;
    const char* left;
  };
  const Case cases[] = {
      {-1, 3, "a1 b0 "},       // kind 3 on every page
      {1, 3, "a1 b0 c0 e2 "},  // kind 3 on page 1 only
      {1, 5, "a1 b0 c0 d1 e2 "},
  };
  for (const Case& c : cases) {
    // Every case starts from a disposed table, which also shows that adding a message after
    // disposal works.
    DisposeDocumentMessages(document_);
    AddDocumentMessage(document_, 1, 1, 0, 0, "a1");
    AddDocumentMessage(document_, 2, 0, 0, 0, "b0");
    AddDocumentMessage(document_, 3, 0, 0, 0, "c0");
    AddDocumentMessage(document_, 3, 1, 0, 0, "d1");
    AddDocumentMessage(document_, 3, 2, 0, 0, "e2");
    RemoveDocumentMessages(document_, c.page, c.kind);
    EXPECT_EQ(Texts(), c.left) << "page " << c.page << " kind " << c.kind;
  }
  // The last case asked for a kind that no message has, so all five are still here. Page 0 now
  // loses b0 and c0, whatever their kinds.
  RemovePageMessages(document_, 0);
  EXPECT_EQ(Texts(), "a1 d1 e2 ");
  EXPECT_EQ(CountPageMessages(document_, 1), 2);
  EXPECT_EQ(CountPageMessages(document_, 0), 0);
}

TEST_F(DocumentMessages, APointOnTheMarkerEdgeFindsTheMessage) {
  AddDocumentMessage(document_, 1, 0, 100, 200, "first");
  AddDocumentMessage(document_, 1, 1, 100, 200, "other page");
  struct Case {
    float x, y;
    bool found;
  };
  // The marker reaches 32 units right and down from the message's point, edges included: 100 + 32
  // = 132 is a hit, 132.5 and 99 are misses.
  const Case cases[] = {{100, 200, true}, {132, 232, true}, {132.5f, 210, false}, {99, 210, false}};
  for (const Case& c : cases) {
    FloatRect marker{};
    RecognitionMessage* m = FindObjectMessage(document_, 0, c.x, c.y, &marker);
    EXPECT_EQ(m != nullptr, c.found) << c.x << "," << c.y;
    if (m) {
      EXPECT_STREQ(m->text, "first");
      EXPECT_FLOAT_EQ(marker.right, 132);
      EXPECT_FLOAT_EQ(marker.bottom, 232);
    }
  }
  EXPECT_EQ(FindObjectMessage(document_, 2, 110, 210, nullptr), nullptr);
}

TEST_F(DocumentMessages, RemovingTheLastLeavesAnEmptyTableDisposingLeavesNone) {
  AddDocumentMessage(document_, 1, 0, 0, 0, "only");
  RemoveDocumentMessage(document_, 0);
  // After the last removal the table exists with zero messages, while disposal sets the pointer to
  // null; the counting functions must cope with both.
  ASSERT_NE(document_->messages, nullptr);
  EXPECT_EQ(CountDocumentMessages(document_->messages), 0);
  RemoveDocumentMessage(document_, 5);  // out of range: nothing
  DisposeDocumentMessages(document_);
  EXPECT_EQ(document_->messages, nullptr);
  EXPECT_EQ(CountPageMessages(document_, 0), 0);
}

}  // namespace document_messages_test
