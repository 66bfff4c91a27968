// The settings object in the bytes of a PDF: where the tail and the object
// are found, how the object is appended, replaced and taken out, and which
// PDFs are left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "recognition/settings/stored_settings.h"
#include "tests/recognition/stored_settings_support.h"
#include "toolbox/core/memory.h"

namespace stored_settings_pdf_test {

// A one-page PDF whose "startxref" line ends with `eol`; `padding` bytes
// of comment make it longer.
std::string MiniPdf(const std::string& eol = "\n", size_t padding = 0) {
  // The header line always takes 9 bytes and ends with LF, whatever eol is; a later test cuts it
  // off with substr(9).
  std::string pdf = "%PDF-1.4\n%" + std::string(padding, 'x') + "\n";
  // Each offset is taken just before its object is appended, so it names the object's first byte.
  // Without padding, object 1 starts at 11, object 2 at 60 and the xref table at 112.
  const size_t one = pdf.size();
  pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  const size_t two = pdf.size();
  pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  const size_t xref = pdf.size();
  char line[64];
  pdf += "xref\n0 3\n0000000000 65535 f \n";
  // A cross-reference entry is exactly 20 bytes, which is why a space stands before the line feed.
  // Two entries and the terminating null fit in the 64 bytes.
  std::snprintf(line, sizeof line, "%010zu 00000 n \n%010zu 00000 n \n", one, two);
  pdf += line;
  pdf += "trailer\n<< /Size 3 /Root 1 0 R /ID [<AB><AB>] >>" + eol + "startxref" + eol + std::to_string(xref) + eol +
         "%%EOF" + eol;
  return pdf;
}

// Gives each test a temporary folder with a path for score.pdf in it. The tests write the PDF
// themselves, and a backup lands in the same folder, so removing the folder clears everything.
class StoredObjectFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvalin-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    pdf_ = folder_ + "/score.pdf";
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

  // The handle stays with this helper, which disposes of it whatever the result. A refusal leaves
  // its reason in message_.
  PDFStoreResult Store(const std::string& body, bool backup = false) {
    Handle h = Text(body);
    const PDFStoreResult result = StoreSettingsInPDF(pdf_, h, backup, &message_);
    DisposeHandleGuarded(h);
    return result;
  }
  std::string StoredText() {
    Handle h = StoredTextOfPDF(pdf_);
    if (!h) return "<none>";
    std::string text(*h, static_cast<size_t>(GetHandleSize(h)));
    DisposeHandleGuarded(h);
    return text;
  }

  std::string folder_, pdf_, message_;
};

struct TailCase {
  const char* name;
  std::string eol;
  size_t padding;
};

TEST_F(StoredObjectFile, TailStartsAtTheLineEndBeforeStartxref) {
  const TailCase cases[] = {
      {"LF", "\n", 0}, {"CR", "\r", 0}, {"CR LF", "\r\n", 0}, {"long file", "\n", 5000}};
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = MiniPdf(c.eol, c.padding);
    WriteAll(pdf_, pdf);
    FILE* file = std::fopen(pdf_.c_str(), "rb");
    long position = 0;
    char* tail = FindPDFTail(file, &position);
    std::fclose(file);
    ASSERT_NE(tail, nullptr);
    // Only one byte before "startxref" counts, even for CR LF. Without padding that is byte 229
    // for LF, and byte 230, the line feed, for CR LF, so the CR stays outside the tail.
    const size_t expected = pdf.rfind("startxref") - 1;
    // The byte before "startxref" belongs to the tail; it ends with the "%%EOF".
    EXPECT_EQ(position, static_cast<long>(expected));
    EXPECT_EQ(std::string(tail), pdf.substr(expected, pdf.rfind("%%EOF") + 5 - expected));
    // The tail is allocated for the caller, who has to dispose of it.
    DisposePtr(tail);
  }
}

TEST_F(StoredObjectFile, NoTailWithoutALineEndedStartxref) {
  // A space follows "startxref" here instead of a line end, so the word does not count, although
  // it starts a line and "%%EOF" is present.
  WriteAll(pdf_, "%PDF-1.4\nstartxref 12 %%EOF");
  FILE* file = std::fopen(pdf_.c_str(), "rb");
  long position = 0;
  EXPECT_EQ(FindPDFTail(file, &position), nullptr);
  // Failure sets the position to -1 and does not leave the 0 it was given.
  EXPECT_EQ(position, -1);
  std::fclose(file);
}

TEST_F(StoredObjectFile, HeaderAndMagicSearchesStandAtTheirFirstByte) {
  // "junk" puts the header straight after other bytes, so the search cannot lean on what comes
  // before it.
  const std::string pdf = MiniPdf() + "junk" + kPrivateDataHeader + " x";
  WriteAll(pdf_, pdf);
  FILE* file = std::fopen(pdf_.c_str(), "rb");
  // A successful search leaves the file at the match. The magic search then carries on with the
  // same open file, and the magic lies within the header.
  ASSERT_TRUE(FindPrivateDataObject(file));
  EXPECT_EQ(std::ftell(file), static_cast<long>(pdf.find(kPrivateDataHeader)));
  ASSERT_TRUE(FindPrivateDataMagic(file));
  EXPECT_EQ(std::ftell(file), static_cast<long>(pdf.find(kPrivateDataMagic)));
  std::fclose(file);
  WriteAll(pdf_, MiniPdf());
  file = std::fopen(pdf_.c_str(), "rb");
  EXPECT_FALSE(FindPrivateDataObject(file));
  EXPECT_FALSE(FindPrivateDataMagic(file));
  std::fclose(file);
}

TEST_F(StoredObjectFile, AppendedUpdateKeepsEveryByteAndIsReplacedByTheNextSave) {
  const std::string original = MiniPdf();
  WriteAll(pdf_, original);
  ASSERT_EQ(Store("\nDebutConfig \nFinConfig "), PDFStoreResult::kStored) << message_;
  const std::string once = ReadAll(pdf_);
  EXPECT_EQ(once.compare(0, original.size(), original), 0);
  EXPECT_EQ(once.substr(original.size(), kPrivateDataHeaderLength), kPrivateDataHeader);
  // The trailer carries the last section's entries and points back at it.
  const std::string update = once.substr(original.size());
  EXPECT_NE(update.find("\nendobj\nxref\n0 0\ntrailer\n<< /Size 3 /Root 1 0 R /ID [<AB><AB>] /Prev " +
                        std::to_string(original.find("xref\n0 3")) + " >>"),
            std::string::npos)
      << update;
  // The 10 skips "startxref\n". The number after it counts from the start of the whole file, hence
  // the original size is added to the position of the table within the update.
  EXPECT_EQ(std::to_string(original.size() + update.find("xref")),
            update.substr(update.find("startxref\n") + 10, update.rfind("\n%%EOF") - update.find("startxref\n") - 10));
  EXPECT_EQ(StoredText(), "\nDebutConfig \nFinConfig ");

  // Saving the same text again must give the same bytes, so repeated saves do not make the file
  // grow.
  ASSERT_EQ(Store("\nDebutConfig \nFinConfig "), PDFStoreResult::kStored);
  EXPECT_EQ(ReadAll(pdf_), once);
  ASSERT_EQ(Store("\nDebutConfig \nVolumeGeneral 3 \nFinConfig "), PDFStoreResult::kStored);
  EXPECT_EQ(StoredText(), "\nDebutConfig \nVolumeGeneral 3 \nFinConfig ");
  // First and last match being equal means there is one magic in the file: the earlier update was
  // replaced, not followed by a second one.
  EXPECT_EQ(ReadAll(pdf_).find(kPrivateDataMagic), ReadAll(pdf_).rfind(kPrivateDataMagic));

  ASSERT_EQ(RemoveSettingsFromPDF(pdf_, &message_), PDFStoreResult::kStored);
  EXPECT_EQ(ReadAll(pdf_), original);
  EXPECT_EQ(StoredText(), "<none>");
}

TEST_F(StoredObjectFile, AnUpdateOfAnotherProgramAfterOursStays) {
  WriteAll(pdf_, MiniPdf());
  ASSERT_EQ(Store("\nDebutConfig \nVolumeGeneral 1 \nFinConfig "), PDFStoreResult::kStored);
  // Another program appends a section that gives the document an author.
  std::string pdf = ReadAll(pdf_);
  // stoul stops at the line end after the number. The value becomes the /Prev of the new section,
  // which links it to ours.
  const size_t previous = std::stoul(pdf.substr(pdf.rfind("startxref") + 10));
  const size_t object = pdf.size();
  pdf += "3 0 obj\n<< /Author (Later) >>\nendobj\n";
  const size_t xref = pdf.size();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", object);
  pdf += std::string("xref\n3 1\n") + entry + "trailer\n<< /Size 4 /Root 1 0 R /Info 3 0 R /Prev " +
         std::to_string(previous) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  WriteAll(pdf_, pdf);
  EXPECT_EQ(StoredText(), "\nDebutConfig \nVolumeGeneral 1 \nFinConfig ");

  ASSERT_EQ(Store("\nDebutConfig \nVolumeGeneral 2 \nFinConfig "), PDFStoreResult::kStored);
  const std::string written = ReadAll(pdf_);
  // Our older update has to stay in place now: the later section holds absolute offsets, and
  // cutting bytes ahead of it would make them wrong.
  EXPECT_EQ(written.compare(0, pdf.size(), pdf), 0);
  // The new trailer takes its entries from the latest section, so the author is kept, and /Prev
  // points at that section and not at our older one.
  EXPECT_NE(written.find("/Info 3 0 R /Prev " + std::to_string(xref)), std::string::npos);
  EXPECT_EQ(StoredText(), "\nDebutConfig \nVolumeGeneral 2 \nFinConfig ");

  // Removal cuts our last update and blanks the magic of the older one in
  // place: the other program's section is kept byte for byte.
  ASSERT_EQ(RemoveSettingsFromPDF(pdf_, &message_), PDFStoreResult::kStored);
  const std::string removed = ReadAll(pdf_);
  // Blanking overwrites four bytes with four dashes, so nothing moves and the size returns to what
  // it was before our second save.
  ASSERT_EQ(removed.size(), pdf.size());
  EXPECT_EQ(removed.substr(pdf.find("3 0 obj")), pdf.substr(pdf.find("3 0 obj")));
  EXPECT_EQ(removed.find(kPrivateDataMagic), std::string::npos);
  EXPECT_NE(removed.find("----EX_PRIVATE_DATA_1562_MAGIC"), std::string::npos);
  EXPECT_EQ(StoredText(), "<none>");
}

// Used by two tests. The one for PDFs that must not change passes a null text and reads only the
// name and the bytes.
struct LayoutCase {
  const char* name;
  std::string bytes;
  const char* text;  // "<none>" when nothing is taken
};

TEST_F(StoredObjectFile, ReaderTakesTheLastObjectThatEndsASection) {
  const std::string pdf = MiniPdf();
  const size_t tail = pdf.rfind("\nstartxref");
  const std::string body = "\nDebutConfig \nTempoGeneral 90 \nFinConfig ";
  // The first three objects stand right before the last startxref or at the very end of the file,
  // and are taken. The last two lie inside a stream and are not, even though the embedded one is
  // followed by a startxref and "%%EOF" of its own.
  const LayoutCase cases[] = {
      {"original layout, before the tail", pdf.substr(0, tail) + kPrivateDataHeader + body + kPrivateDataEnd + pdf.substr(tail),
       "\nDebutConfig \nTempoGeneral 90 \nFinConfig "},
      {"original layout, at the end", pdf + kPrivateDataHeader + body + kPrivateDataEnd,
       "\nDebutConfig \nTempoGeneral 90 \nFinConfig "},
      {"bare magic", pdf.substr(0, tail) + "\n" + kPrivateDataMagic + body + kPrivateDataEnd + pdf.substr(tail),
       "\nDebutConfig \nTempoGeneral 90 \nFinConfig "},
      {"header inside a stream",
       "%PDF-1.4\n4 0 obj\n<< /Length 99 >>\nstream\n" + std::string(kPrivateDataHeader) + body +
           "\nendobj\nendstream\nendobj\n5 0 obj\n<< >>\nendobj\n" + pdf.substr(9),
       "<none>"},
      {"an embedded file's object", pdf.substr(0, pdf.find("xref")) + "6 0 obj\n<< >>\nstream\n" +
                                        kPrivateDataHeader + body + kPrivateDataEnd + "startxref\n1\n%%EOF\nendstream\nendobj\n" +
                                        pdf.substr(pdf.find("xref")),
       "<none>"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(pdf_, c.bytes);
    EXPECT_EQ(StoredText(), c.text);
  }
}

TEST_F(StoredObjectFile, OldLayoutIsLeftForTheNewUpdateAndBlankedOnRemoval) {
  const std::string pdf = MiniPdf();
  const size_t tail = pdf.rfind("\nstartxref");
  // The object goes in after the table and the trailer, so the offsets in the table and the
  // startxref number still hold.
  const std::string old = pdf.substr(0, tail) + kPrivateDataHeader + "\nDebutConfig \nFinConfig " +
                          kPrivateDataEnd + pdf.substr(tail);
  WriteAll(pdf_, old);
  ASSERT_EQ(Store("\nDebutConfig \nMetronome 1 \nFinConfig "), PDFStoreResult::kStored);
  EXPECT_EQ(StoredText(), "\nDebutConfig \nMetronome 1 \nFinConfig ");
  ASSERT_EQ(RemoveSettingsFromPDF(pdf_, &message_), PDFStoreResult::kStored);
  std::string blanked = old;
  // Four bytes replace four, so after removal the file differs from the old layout in the start of
  // the magic alone.
  blanked.replace(old.find(kPrivateDataMagic), 4, "----");
  EXPECT_EQ(ReadAll(pdf_), blanked);
}

TEST_F(StoredObjectFile, BackupIsTheOriginalAndIsNeverReplaced) {
  const std::string original = MiniPdf();
  WriteAll(pdf_, original);
  ASSERT_EQ(Store("\nDebutConfig \nFinConfig ", true), PDFStoreResult::kStored);
  EXPECT_EQ(ReadAll(folder_ + "/score.bak.pdf"), original);
  // Later saves find our object and make no backup; an existing one stays.
  WriteAll(folder_ + "/score.bak.pdf", "kept");
  ASSERT_EQ(Store("\nDebutConfig \nSurround 0 \nFinConfig ", true), PDFStoreResult::kStored);
  EXPECT_EQ(ReadAll(folder_ + "/score.bak.pdf"), "kept");
  ASSERT_EQ(RemoveSettingsFromPDF(pdf_, &message_), PDFStoreResult::kStored);
  // After the removal the PDF holds no object of ours, so this save is a first one again, yet the
  // backup already there must not be overwritten.
  ASSERT_EQ(Store("\nDebutConfig \nFinConfig ", true), PDFStoreResult::kStored);
  EXPECT_EQ(ReadAll(folder_ + "/score.bak.pdf"), "kept");
}

TEST_F(StoredObjectFile, PDFsThatMustNotChangeAreLeftAlone) {
  const std::string pdf = MiniPdf();
  const LayoutCase cases[] = {
      {"signed", pdf.substr(0, pdf.find("xref")) + "7 0 obj\n<< /Type /Sig /ByteRange [0 10 20 30] >>\nendobj\n" +
                     pdf.substr(pdf.find("xref")),
       nullptr},
      {"no startxref", "%PDF-1.4\n1 0 obj << >> endobj\n%%EOF\n", nullptr},
      {"no %%EOF", pdf.substr(0, pdf.rfind("%%EOF")), nullptr},
      {"no trailer", "%PDF-1.4\nstartxref\n999\n%%EOF\n", nullptr},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(pdf_, c.bytes);
    // A backup is asked for on purpose: a refused save must leave neither a changed PDF nor a
    // backup file behind.
    EXPECT_EQ(Store("\nDebutConfig \nFinConfig ", true), PDFStoreResult::kNotModifiable);
    EXPECT_FALSE(message_.empty());
    EXPECT_EQ(ReadAll(pdf_), c.bytes);
    EXPECT_NE(access((folder_ + "/score.bak.pdf").c_str(), F_OK), 0);
  }
  // A folder is no PDF to write into.
  EXPECT_EQ(StoreSettingsInPDF(folder_, nullptr, false, &message_), PDFStoreResult::kNotModifiable);
}

TEST_F(StoredObjectFile, ModeIsKeptAndNoTemporaryFileIsLeft) {
  WriteAll(pdf_, MiniPdf());
  // 0640 differs from the 0644 that a new file commonly gets, so a rewritten file that lost its
  // mode would show.
  chmod(pdf_.c_str(), 0640);
  ASSERT_EQ(Store("\nDebutConfig \nFinConfig "), PDFStoreResult::kStored);
  struct stat info;
  ASSERT_EQ(stat(pdf_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // The -A option lists dot files too, so a hidden temporary file would be seen. Reading one byte
  // less than the buffer holds keeps the names null-terminated.
  FILE* listing = popen(("ls -A '" + folder_ + "'").c_str(), "r");
  char names[256] = {};
  std::fread(names, 1, sizeof names - 1, listing);
  pclose(listing);
  EXPECT_STREQ(names, "score.pdf\n");
}

}  // namespace stored_settings_pdf_test
