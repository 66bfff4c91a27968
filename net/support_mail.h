// The support e-mail: a MIME message built by the program (headers, a
// UTF-8 text part with a diagnostic block, an optional Base64 attachment)
// and posted to the mail script of the maker's web server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "recognition/recognition_options.h"
#include "toolbox/core/memory.h"

// An attached file, and a built message before its line ends become CR LF.
constexpr int32_t kMailAttachmentCap = 1 << 20;
constexpr int32_t kMailMessageCap = 1 << 20;
// The longest answer of the mail script kept.
constexpr int32_t kMailAnswerCap = 99983;
constexpr char kMailScript[] = "cgi-bin/mailer.pl?MAIL=automail";
constexpr char kMailBoundary[] = "------------870D1FAF6AAF07AE23B2F317";
// Base64 lines of an attachment.
constexpr int32_t kMailBase64Line = 72;

// Sends the text with the copy-to-self mark and the diagnostic block, the
// named file attached when attachmentName is not empty: 0 when the server
// accepted it, else a nonzero code after the alert.
int16_t SendSupportMailWithCopy(const char* sender, const char* subject, const char* text,
                                const char* attachmentFolder, const char* attachmentName);
// The message as SendSupportMailWithCopy posts it, line ends CR LF; null
// after an alert when it cannot be built or is too long.
Handle PrepareSupportMail(const char* sender, const char* subject, const char* text, const char* attachmentFolder,
                          const char* attachmentName);
// The message; null when the attachment is missing or too long. body gets
// the attachment's note.
Handle BuildSupportMail(const char* subject, const char* sender, Handle body, const char* attachmentFolder,
                        const char* attachmentName);
// Appends the block about the installation, its counters and every setting
// that differs from the factory values.
void BuildDiagnosticInfo(Handle message);
// One line per recognition switch that differs from its factory value, or
// "No setting changed".
void AppendChangedSwitches(Handle message, const PrmCalcul& options);
// Appends the file as Base64 lines; false after an alert when it is
// missing or longer than kMailAttachmentCap.
bool AppendFileBase64(const char* path, Handle message);
// Every CR followed by an LF; false when memory ran out.
bool ConvertCRToCRLF(Handle message);
// Posts the message: 0, 11 when the server refused it, a socket code
// otherwise, each failure after its alert.
int16_t SendSupportMail(Handle message);
// The text of a result code.
const char* GetMailErrorText(int16_t code);
// Appends the formatted text (at most 1039 bytes); nothing when message is
// null.
void AppendFormatToMessage(Handle message, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The subject's bytes as one encoded word "=?UTF-8?Q?...?=".
std::string EncodeMailWord(const char* text);
// The date line's text of a local time: "Thu, 17 Dec 2026 23:25:00".
std::string MailDate(const struct tm& local);
