// The support e-mail: the encoded subject, the Base64 attachment and its
// limit, the message's parts, the diagnostic block, and the posting with
// the mail script's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "app/shell/document_window.h"
#include "net/support_mail.h"
#include "pdfcapture/device/recognition_option_record.h"
#include "tests/net/net_home_support.h"

namespace support_mail_test {

namespace fs = std::filesystem;

// A handle's bytes have no terminator, so the size comes from the handle. A null handle becomes a
// visible word, which makes a comparison fail readably instead of crashing.
std::string Text(Handle h) { return h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : "<none>"; }

// The caller disposes of the handle. Empty text gives a handle of size 0.
Handle HandleOf(const std::string& text) {
  Handle h = NewHandle(static_cast<Size>(text.size()));
  if (h && !text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}

TEST(MailWord, SubjectBytesInOneEncodedWord) {
  struct Case {
    const char* text;
    const char* word;
  };
  static const Case kCases[] = {
      {"x _=\xC3\xA9", "=?UTF-8?Q?x_=5F=3D=C3=A9?="},
      {"Why?", "=?UTF-8?Q?Why=3F?="},
      {"tab\there", "=?UTF-8?Q?tab=09here?="},
      {"", "=?UTF-8?Q?" "?="},
      {"a.b-c@d", "=?UTF-8?Q?a.b-c@d?="},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(EncodeMailWord(c.text), c.word) << c.text;
  }
}

TEST(MailWord, DateInEnglishWithoutZone) {
  // The fields count as in the C library: year 126 is 2026 and month 11 is December. The weekday
  // is taken from tm_wday and not worked out from the date, since 7 December 2026 falls on a
  // Monday while the text says "Thu".
  struct tm local = {};
  local.tm_year = 126;
  local.tm_mon = 11;
  local.tm_mday = 7;
  local.tm_wday = 4;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 3;
  EXPECT_EQ(MailDate(local), "Thu, 07 Dec 2026 09:05:03");
}

TEST(MailText, EveryCRGetsItsLF) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The LF is added after a CR without a look at what follows, so "\r\n" becomes "\r\n\n". Text
  // must therefore hold bare CRs when it is converted, and must not be converted twice.
  static const Case kCases[] = {{"a\rb\r", "a\r\nb\r\n"}, {"", ""}, {"\r\n", "\r\n\n"}, {"plain", "plain"}};
  for (const Case& c : kCases) {
    Handle h = HandleOf(c.in);
    // The handle grows in place: "a\rb\r" goes from 4 to 6 bytes.
    EXPECT_TRUE(ConvertCRToCRLF(h));
    EXPECT_EQ(Text(h), c.out);
    DisposeHandle(h);
  }
  Handle none = nullptr;
  AppendFormatToMessage(none, "%d", 1);  // nothing to append to
}

class SupportMail : public NetHome {
 protected:
  // The bytes follow i * 7 + 1, so a three-byte file holds 1, 8 and 15, whose Base64 is AQgP. The
  // message test looks for exactly that text.
  std::string Attach(const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    ScratchHome::WriteFile(home_.Home() + "/" + name, bytes);
    return bytes;
  }
  // The final slash is needed because folder and file name are joined by plain concatenation.
  std::string Folder() const { return home_.Home() + "/"; }
};

TEST_F(SupportMail, FilesEncodeInPaddedGroupsAndLinesOf72) {
  struct Case {
    size_t size;
    const char* ending;  // the last characters written
    size_t lineEnds;
  };
  // A line takes 54 bytes, which make 72 characters. With 55 bytes the last one moves to a second
  // line and is padded with two signs, and an empty file writes no line end at all.
  static const Case kCases[] = {
      {1, "==\r\n", 1}, {2, "=\r\n", 1}, {3, "\r\n", 1}, {54, "\r\n", 1}, {55, "==\r\n", 2}, {0, "", 0},
  };
  for (const Case& c : kCases) {
    Attach("f.bin", c.size);
    Handle h = NewHandle(0);
    ASSERT_TRUE(AppendFileBase64((Folder() + "f.bin").c_str(), h));
    const std::string text = Text(h);
    DisposeHandle(h);
    ASSERT_GE(text.size(), std::strlen(c.ending));
    EXPECT_EQ(text.substr(text.size() - std::strlen(c.ending)), c.ending) << c.size;
    size_t lineEnds = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1)) ++lineEnds;
    EXPECT_EQ(lineEnds, c.lineEnds) << c.size;
    if (c.size == 3) {
      // The expected ending of a full group is only CR LF, so stray padding needs its own check.
      EXPECT_EQ(text.find('='), std::string::npos);
    }
    if (c.size == 55) {
      EXPECT_EQ(text.find("\r\n"), 72u);
    }
  }
}

TEST_F(SupportMail, AttachmentLimitIsOneMebibyte) {
  // A file of exactly the limit is still accepted.
  Attach("limit.bin", kMailAttachmentCap);
  Handle h = NewHandle(0);
  EXPECT_TRUE(AppendFileBase64((Folder() + "limit.bin").c_str(), h));
  // The encoded text is longer than the limit, which shows that the limit applies to the file's
  // own bytes.
  EXPECT_GT(GetHandleSize(h), kMailAttachmentCap);
  DisposeHandle(h);
  Attach("over.bin", kMailAttachmentCap + 1);
  h = NewHandle(0);
  Reports().clear();
  EXPECT_FALSE(AppendFileBase64((Folder() + "over.bin").c_str(), h));
  // A refused file leaves the handle as it was, with no partial text in it.
  EXPECT_EQ(GetHandleSize(h), 0);
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_FALSE(AppendFileBase64((Folder() + "missing.bin").c_str(), h));
  ASSERT_EQ(Reports().size(), 2u);
  EXPECT_EQ(Reports()[1], "File '" + Folder() + "missing.bin' not found");
  DisposeHandle(h);
  // The message is given up whole.
  Handle body = HandleOf("text\r");
  // The null result carries no message to dispose of, but the body still belongs to the caller.
  EXPECT_EQ(BuildSupportMail("s", "a@b", body, Folder().c_str(), "over.bin"), nullptr);
  DisposeHandle(body);
}

TEST_F(SupportMail, MessageWithAndWithoutAttachment) {
  Handle body = HandleOf("Hello\r");
  Handle plain = BuildSupportMail("Help", "ann@example.org", body, "", "");
  const std::string text = Text(plain);
  DisposeHandle(plain);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. Lines end in a bare CR at this stage, while the posted mail has CR LF.
  EXPECT_EQ(text.rfind("From: <ann@example.org>\rSubject: =?UTF-8?Q?Help?=\rDate: ", 0), 0u) << text;
  EXPECT_NE(text.find("\rMIME-Version: 1.0\rContent-Type: text/plain; charset=\"UTF-8\""), std::string::npos);
  EXPECT_NE(text.find("Content-Transfer-Encoding: 8bit\r\rHello\r\r\r\r\r"), std::string::npos) << text;
  EXPECT_EQ(text.find(kMailBoundary), std::string::npos);
  EXPECT_EQ(text.find("Attachment :"), std::string::npos);
  // Building copies the body and leaves it unchanged, so the same handle serves for the second
  // message.
  EXPECT_EQ(Text(body), "Hello\r");

  Attach("a b.bin", 3);
  Handle attached = BuildSupportMail("Help", "ann@example.org", body, Folder().c_str(), "a b.bin");
  const std::string full = Text(attached);
  DisposeHandle(attached);
  DisposeHandle(body);
  const std::string boundary = kMailBoundary;
  EXPECT_NE(full.find("Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\rStatus:\r\r"
                      "This is a multi-part message in MIME format.\r--" + boundary + "\r"),
            std::string::npos);
  EXPECT_NE(full.find("Hello\r\nAttachment : '" + Folder() + "a b.bin'\n!!ATTACH\n\r\r--" + boundary + "\r"),
            std::string::npos) << full;
  // The file name appears twice: as an encoded word in "name", where the space turns into an
  // underscore, and as plain text in "filename".
  EXPECT_NE(full.find("name=\"=?UTF-8?Q?a_b.bin?=\"\r"), std::string::npos);
  // The boundary with two more dashes after it closes the last part, as MIME requires.
  EXPECT_NE(full.find("filename=\"a b.bin\"\r\rAQgP\r\n--" + boundary + "--\r\r\r-- End --\r\r\r"),
            std::string::npos) << full;
}

TEST_F(SupportMail, SwitchesThatDifferFromTheDefaults) {
  PrmCalcul options = {};
  // The comparison is made against these same defaults, so a fresh record must produce the "No
  // setting changed" line.
  SetDefaultRecognitionOptions(&options);
  Handle h = NewHandle(0);
  AppendChangedSwitches(h, options);
  EXPECT_EQ(Text(h), "No setting changed\r");
  options.tuplets = 0;
  options.modernNotation = 1;
  options.matchLevel = 3;
  options.highDefinition = 1;
  // The function appends, so the earlier line has to be removed first.
  SetHandleSize(h, 0);
  AppendChangedSwitches(h, options);
  // Switches are written as true or false, but the match level keeps its number.
  EXPECT_EQ(Text(h),
            "autoriserTuplets changed to false\rautoriserNotationModerne changed to true\r"
            "niveauSuiviPortee changed to 3\rhauteDefinition changed to true\r");
  DisposeHandle(h);
}

TEST_F(SupportMail, DiagnosticBlockWritesTheHomeAsTilde) {
  Handle h = NewHandle(0);
  BuildDiagnosticInfo(h);
  std::string text = Text(h);
  EXPECT_EQ(text.rfind("\r!!INFO_BEGIN\r\r**** General\rMachine     : ", 0), 0u) << text;
  EXPECT_NE(text.find("\rExpert mode settings :\r"), std::string::npos);
  EXPECT_NE(text.find("\rNo document loaded.\r\r!!INFO_END\r\r"), std::string::npos) << text;

  DocumentWindow* doc = NewDocumentWindow(false);
  ASSERT_NE(doc, nullptr);
  // The document is not passed to BuildDiagnosticInfo, which finds the open window by itself. The
  // window must therefore stay open until the block is built.
  SetDocumentWindowFile(doc, (home_.Home() + "/scores/").c_str(), "piece.pdf");
  SetHandleSize(h, 0);
  BuildDiagnosticInfo(h);
  text = Text(h);
  CloseDocumentWindow(doc);
  DisposeHandle(h);
  EXPECT_NE(text.find("Document '~/scores/piece.pdf' settings changed from factory:\r"), std::string::npos) << text;
  // The home path may not appear anywhere in the block, not just in the document line.
  EXPECT_EQ(text.find(home_.Home()), std::string::npos);
  EXPECT_EQ(text.find("No document loaded."), std::string::npos);
}

TEST_F(SupportMail, TheScriptsAnswerDecides) {
  struct Case {
    const char* folder;
    int16_t code;
    std::vector<std::string> reports;
  };
  const Case kCases[] = {
      {"mail/ok", 0, {}},
      {"mail/bad", 11, {"#12 bad", "refused"}},
  };
  for (const Case& c : kCases) {
    std::string base;
    if (!LocalServer(c.folder, &base)) GTEST_SKIP() << "no local HTTPS server";
    // The base address is read from the global settings, so it has to be in place before the
    // sending.
    std::snprintf(gInternetSettings.supportServer, kServerAddressSize, "%s", base.c_str());
    Reports().clear();
    EXPECT_EQ(SendSupportMailWithCopy("ann@example.org", "x _=\xC3\xA9", "Hello\nworld", "", ""), c.code) << c.folder;
    std::vector<std::string> errors;
    // Reports that contain "sent" tell of success and are left out, so that just the error texts
    // are compared.
    for (const std::string& r : Reports())
      if (r.find("sent") == std::string::npos) errors.push_back(r);
    // This has to be an ASSERT, because the loop below uses the index of one list on the other.
    ASSERT_EQ(errors.size(), c.reports.size()) << c.folder;
    for (size_t i = 0; i < errors.size(); ++i) {
      EXPECT_NE(errors[i].find(c.reports[i]), std::string::npos) << errors[i];
    }
    const std::string posted = ScratchHome::ReadFile(LocalCertificateFolder() + "/mail.eml");
    EXPECT_EQ(posted.rfind("From: <ann@example.org>\r\nSubject: =?UTF-8?Q?x_=5F=3D=C3=A9?=\r\n", 0), 0u);
    // The text came in with a bare LF and is posted with CR LF. The copy marker and the diagnostic
    // block follow the user's text.
    EXPECT_NE(posted.find("\r\n\r\nHello\r\nworld\r\n\r\n!!COPY_TO_SELF\r\n!!INFO_BEGIN"), std::string::npos);
  }
  // Code 11 gets the same words as in the network layer.
  EXPECT_EQ(GetMailErrorText(11), std::string(GetNetErrorText(11)));
  EXPECT_EQ(std::string(GetMailErrorText(99)), "Unknown error 99");
}

TEST_F(SupportMail, WithoutASupportServerNothingLeaves) {
  Reports().clear();
  // A missing server gives a non-zero code and a single report.
  EXPECT_NE(SendSupportMailWithCopy("ann@example.org", "s", "text", "", ""), 0);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].find("not configured"), std::string::npos);
}

}  // namespace support_mail_test
