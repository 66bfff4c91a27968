// Opening a PDF through the adapter: header check, encryption, bad inputs,
// name retries and the library's messages in the log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "adapter_log_capture.h"
#include "micro_pdf.h"
#include "pdfcapture/device/pdf_adapter.h"

namespace adapter_open_test {

// The tests open small PDFs, written to a scratch folder or taken from the fixtures, and check the
// returned object together with the log. OpenPDFDocument hands back an object even on failure, so
// ok, errorCode and the page count can be read in either case. A LogCapture has to be created
// before the open whose messages it should collect, and the global parameters must exist before
// any document is opened.
const char kStrangeHeader[] = "Strange PDF header. Processing anyway.";

// Creates the library's global parameters for each test. Documents are local to the test bodies,
// so they are destroyed before TearDown deletes those parameters.
class AdapterOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("korvalin-adapter");
    ASSERT_FALSE(folder_.empty());
    CreatePDFGlobalParams();
  }
  void TearDown() override {
    DeletePDFGlobalParams();
    RemoveTestFolder(folder_);
  }
  // The name is appended as it is, so the separator has to come from the end of folder_.
  std::string Path(const char* name) const { return folder_ + name; }
  std::string folder_;
};

// The smallest useful document: one page with a black rectangle of 50 by 20 units at (10, 10).
MicroPdf RectanglePdf() {
  MicroPdf pdf;
  pdf.pages = {"0 0 0 rg 10 10 50 20 re f"};
  return pdf;
}

// The search covers the first 1024 bytes and needs the marker plus one more character. At offset
// 1018 six bytes are left, "%PDF-1", which is enough. At 1019 only "%PDF-" fits, so the header
// counts as missing, yet the file is still opened.
TEST_F(AdapterOpen, HeaderIsSearchedUpToOffset1018) {
  struct Case {
    size_t offset;
    bool warns;
  };
  const Case cases[] = {{0, false}, {1018, false}, {1019, true}};
  for (const Case& c : cases) {
    MicroPdf pdf = RectanglePdf();
    pdf.prefix = std::string(c.offset, 'x');
    std::string path = Path("header.pdf");
    ASSERT_TRUE(WriteMicroPdf(path, pdf));
    LogCapture log;
    auto document = OpenPDFDocument(path.c_str(), nullptr, nullptr);
    EXPECT_TRUE(document->ok) << "offset " << c.offset << "\n" << log.All();
    EXPECT_EQ(document->PageCount(), 1) << "offset " << c.offset;
    EXPECT_EQ(log.Contains(kStrangeHeader), c.warns) << "offset " << c.offset << "\n" << log.All();
    if (!c.warns) {
      EXPECT_TRUE(log.lines().empty()) << "offset " << c.offset << "\n" << log.All();
      // Only the first 1024 bytes are read: at offset 1018 the token is "1".
      EXPECT_DOUBLE_EQ(document->pdfVersion, c.offset == 0 ? 1.4 : 1.0) << "offset " << c.offset;
    } else {
      // Without a recognised header the version stays 0.
      EXPECT_EQ(document->pdfVersion, 0);
    }
  }
}

TEST_F(AdapterOpen, UnsupportedVersionIsLoggedAndRead) {
  MicroPdf pdf = RectanglePdf();
  pdf.version = "2.0";
  std::string path = Path("v2.pdf");
  ASSERT_TRUE(WriteMicroPdf(path, pdf));
  LogCapture log;
  auto document = OpenPDFDocument(path.c_str(), nullptr, nullptr);
  EXPECT_TRUE(document->ok);
  EXPECT_TRUE(log.Contains("PDF version 2.0 -- xpdf supports version 1.7 (continuing anyway)")) << log.All();
}

// Either password alone opens the file, and null means that none is given. A wrong password and a
// missing one give the same encryption error, so the caller can tell a locked file from a damaged
// one.
TEST_F(AdapterOpen, EncryptedFileNeedsItsPassword) {
  std::string path = std::string(KORVALIN_FIXTURES) + "/pdf/encrypted-user-korvalin.pdf";
  struct Case {
    const char* owner;
    const char* user;
    bool ok;
  };
  const Case cases[] = {
      {nullptr, nullptr, false}, {nullptr, "wrong", false}, {nullptr, "korvalin", true}, {"owner", nullptr, true}};
  for (const Case& c : cases) {
    LogCapture log;
    auto document = OpenPDFDocument(path.c_str(), c.owner, c.user);
    EXPECT_EQ(document->ok, c.ok) << (c.user ? c.user : "-") << "\n" << log.All();
    EXPECT_EQ(document->errorCode, c.ok ? kPDFErrNone : kPDFErrEncrypted);
    if (c.ok) {
      EXPECT_EQ(document->PageCount(), 1);
    }
  }
}

// Inputs that cannot be opened have one exact code, while unreadable content may be reported as
// damaged or as a bad catalog. Each failure also has to leave a line in the log.
TEST_F(AdapterOpen, BadInputGivesAnErrorCodeAndALogLine) {
  std::string good = BuildMicroPdf(RectanglePdf());
  ASSERT_TRUE(WriteBytes(Path("truncated.pdf"), good.substr(0, 40)));
  ASSERT_TRUE(WriteBytes(Path("text.pdf"), "This is not a PDF file at all.\n"));
  ASSERT_TRUE(WriteBytes(Path("empty.pdf"), ""));
  // A folder exists under its name but must be reported like a file that cannot be opened.
  ASSERT_EQ(mkdir(Path("folder.pdf").c_str(), 0700), 0);
  struct Case {
    std::string name;
    int errorCode;  // 0: any failure code other than encryption
    const char* logText;
  };
  const Case cases[] = {
      {"truncated.pdf", 0, "xref"},
      {"text.pdf", 0, kStrangeHeader},
      {"empty.pdf", 0, kStrangeHeader},
      {"missing.pdf", kPDFErrOpenFile, "Couldn't open file"},
      {"folder.pdf", kPDFErrOpenFile, "Couldn't open file"},
      {"", kPDFErrOpenFile, "Couldn't open file"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // The empty name is passed on as an empty path; going through Path would turn it into the
    // folder itself.
    std::string path = c.name.empty() ? std::string() : Path(c.name.c_str());
    auto document = OpenPDFDocument(path.c_str(), nullptr, nullptr);
    EXPECT_FALSE(document->ok) << c.name;
    if (c.errorCode) {
      EXPECT_EQ(document->errorCode, c.errorCode) << c.name;
    } else {
      EXPECT_TRUE(document->errorCode == kPDFErrDamaged || document->errorCode == kPDFErrBadCatalog)
          << c.name << " code " << document->errorCode;
    }
    EXPECT_TRUE(log.Contains(c.logText)) << c.name << "\n" << log.All();
    EXPECT_EQ(document->PageCount(), 0);
  }
}

// Only the first name matches the file on disk exactly. The others differ in case alone, and only
// in the last part of the path.
TEST_F(AdapterOpen, NameDifferingInCaseIsFound) {
  std::string path = Path("score.pdf");
  ASSERT_TRUE(WriteMicroPdf(path, RectanglePdf()));
  for (const char* name : {"score.pdf", "SCORE.PDF", "Score.Pdf"}) {
    auto document = OpenPDFDocument(Path(name).c_str(), nullptr, nullptr);
    EXPECT_TRUE(document->ok) << name;
  }
}

// Wrong offsets in the xref table must not cost the user the document: it opens with its page, and
// the log tells of the repair.
TEST_F(AdapterOpen, DamagedXrefIsRebuiltAndAnnounced) {
  MicroPdf pdf = RectanglePdf();
  pdf.breakXrefOffsets = true;
  std::string path = Path("damaged.pdf");
  ASSERT_TRUE(WriteMicroPdf(path, pdf));
  LogCapture log;
  auto document = OpenPDFDocument(path.c_str(), nullptr, nullptr);
  EXPECT_TRUE(document->ok);
  EXPECT_EQ(document->PageCount(), 1);
  EXPECT_TRUE(log.Contains("PDF file is damaged - I try to reconstruct xref table...")) << log.All();
}

// The wide copy has one element per byte and is not decoded: the two UTF-8 bytes of the accented
// letter stay C3 and A9. The last four elements are ".pdf", so the fifth from the end is A9.
TEST_F(AdapterOpen, FileNameKeepsItsBytesAndWideCopy) {
  std::string path = Path("caf\xC3\xA9.pdf");
  ASSERT_TRUE(WriteMicroPdf(path, RectanglePdf()));
  auto document = OpenPDFDocument(path.c_str(), nullptr, nullptr);
  EXPECT_TRUE(document->ok);
  ASSERT_EQ(document->fileNameWide.size(), path.size());
  EXPECT_EQ(document->fileNameWide[path.size() - 5], char16_t(0xA9));
}

}  // namespace adapter_open_test
