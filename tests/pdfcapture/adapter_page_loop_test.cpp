// The page loop: page ranges, and the stop words that end it after the
// current page.
#include <gtest/gtest.h>

#include <vector>

#include <poppler/OutputDev.h>

#include "micro_pdf.h"
#include "pdfcapture/device/pdf_adapter.h"

namespace adapter_page_loop_test {

// Notes the pages it is given; can raise a stop word while a page is drawn.
class PageCounter : public OutputDev {
 public:
  bool upsideDown() override { return true; }
  bool useDrawChar() override { return true; }
  bool interpretType3Chars() override { return true; }
  void startPage(int pageNum, GfxState*, XRef*) override {
    pages.push_back(pageNum);
    if (pageNum == budgetPage) budgetExhausted = 1;
  }
  std::vector<int> pages;
  int budgetPage = -1;
};

struct StopRequest {
  const PageCounter* device;
  int page;
  int asked = 0;
};

// The driver's check: asks to stop once the given page has started.
bool StopDuringPage(void* data) {
  auto* request = static_cast<StopRequest*>(data);
  ++request->asked;
  return !request->device->pages.empty() && request->device->pages.back() == request->page;
}

class AdapterPageLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("korvalin-pageloop");
    ASSERT_FALSE(folder_.empty());
    CreatePDFGlobalParams();
    MicroPdf pdf;
    // Enough operators per page for the abort callback to be asked.
    std::string content;
    for (int i = 0; i < 60; ++i) content += "0 0 0 rg 10 10 5 5 re f\n";
    pdf.pages.assign(10, content);
    ASSERT_TRUE(WriteMicroPdf(folder_ + "ten.pdf", pdf));
    document_ = OpenPDFDocument((folder_ + "ten.pdf").c_str(), nullptr, nullptr);
    ASSERT_TRUE(document_->ok);
    ASSERT_EQ(document_->PageCount(), 10);
    budgetExhausted = 0;
  }
  void TearDown() override {
    document_.reset();
    budgetExhausted = 0;
    displayAborted = 0;
    DeletePDFGlobalParams();
    RemoveTestFolder(folder_);
  }
  std::string folder_;
  std::unique_ptr<AdaptedPDFDocument> document_;
};

TEST_F(AdapterPageLoop, DisplaysTheRangeInOrder) {
  struct Case {
    int first, last;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {1, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {4, 6, {4, 5, 6}},
      {9, 12, {9, 10}},
      {7, 3, {}},
  };
  for (const Case& c : cases) {
    PageCounter device;
    DisplayPageRange(document_.get(), &device, c.first, c.last, 144, 144, nullptr, nullptr);
    EXPECT_EQ(device.pages, c.expected) << c.first << ".." << c.last;
    EXPECT_EQ(displayAborted, 0);
  }
}

TEST_F(AdapterPageLoop, AbortCheckEndsTheLoopAfterTheCurrentPage) {
  PageCounter device;
  StopRequest request{&device, 3};
  DisplayPageRange(document_.get(), &device, 1, 10, 144, 144, StopDuringPage, &request);
  EXPECT_EQ(device.pages, (std::vector<int>{1, 2, 3}));
  EXPECT_NE(displayAborted, 0);
  EXPECT_GT(request.asked, 0);

  // The next loop starts with the stop word clear.
  PageCounter again;
  DisplayPageRange(document_.get(), &again, 7, 7, 144, 144, nullptr, nullptr);
  EXPECT_EQ(again.pages, (std::vector<int>{7}));
  EXPECT_EQ(displayAborted, 0);
}

TEST_F(AdapterPageLoop, ExhaustedBudgetEndsTheLoopAfterTheCurrentPage) {
  PageCounter device;
  device.budgetPage = 3;
  DisplayPageRange(document_.get(), &device, 1, 10, 144, 144, nullptr, nullptr);
  EXPECT_EQ(device.pages, (std::vector<int>{1, 2, 3}));
}

TEST_F(AdapterPageLoop, NothingIsDisplayedForAFailedDocument) {
  auto missing = OpenPDFDocument((folder_ + "absent.pdf").c_str(), nullptr, nullptr);
  PageCounter device;
  DisplayPageRange(missing.get(), &device, 1, 10, 144, 144, nullptr, nullptr);
  EXPECT_TRUE(device.pages.empty());
}

}  // namespace adapter_page_loop_test
