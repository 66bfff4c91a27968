// The support e-mail's message: headers, the text part and the attachment.
#include "net/support_mail.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/shell/installation.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/files.h"
#include "toolbox/ui/alerts.h"

namespace {

// Builds the support e-mail in one growing memory block. BuildSupportMail writes the headers, the
// text part and, when a file is named, a Base64 part between boundary lines; AppendFileBase64
// reads and encodes that file within a size cap. Header lines end in a bare CR, and
// ConvertCRToCRLF is a separate step over a whole message. Pieces are appended to the handle
// passed in, so the order of the calls is the order of the text.
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kTooLargeStatus = 13;

void AppendText(Handle message, const std::string& text) {
  if (message && !text.empty()) PtrAndHand(text.data(), message, static_cast<Size>(text.size()));
}

std::string HandleText(Handle h) {
  return h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : std::string();
}

void ReportTooLarge() {
  const char* format = GetStatusText(kTooLargeStatus);
  // The 1024 KiB told here is kMailAttachmentCap, so the two must change together. The finished
  // text goes through "%s" so that a percent sign in it is not read as a format.
  ReportError("%s", FormatAlert(format && *format ? format : "The file is too large (at most %d KiB).", 1024).c_str());
}

}  // namespace

void AppendFormatToMessage(Handle message, const char* format, ...) {
  if (!message) return;
  char text[1040];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  AppendText(message, text);
}

std::string EncodeMailWord(const char* text) {
  std::string word = "=?UTF-8?Q?";
  // Read as unsigned bytes: a signed char would be negative for non-ASCII text and print as
  // FFFFFFC3 instead of C3.
  for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
    // A space becomes an underscore, so a real underscore has to be escaped, as do the = and ?
    // that delimit the word: "a_b c?" gives "a=5Fb_c=3F".
    if (*p == ' ') {
      word += '_';
    } else if (*p == '=' || *p == '?' || *p == '_' || *p < 0x20 || *p > 0x7F) {
      char escape[4];
      std::snprintf(escape, sizeof escape, "=%02X", *p);
      word += escape;
    } else {
      word += static_cast<char>(*p);
    }
  }
  return word + "?=";
}

std::string MailDate(const struct tm& local) {
  char text[64];
  // The double remainder keeps the index inside the table even for a negative field: -1 % 7 is -1,
  // plus 7 is 6, so Sat; month 12 wraps to Jan. tm_year counts from 1900, so 126 prints as 2026.
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d", kDayNames[(local.tm_wday % 7 + 7) % 7],
                local.tm_mday, kMonthNames[(local.tm_mon % 12 + 12) % 12], local.tm_year + 1900, local.tm_hour,
                local.tm_min, local.tm_sec);
  return text;
}

bool AppendFileBase64(const char* path, Handle message) {
  FILE* file = OpenFileUtf8(path, "rb");
  if (!file) {
    ReportError("File '%s' not found", path);
    return false;
  }
  // One byte past the cap tells a file that is too long.
  Handle bytes = NewHandle(kMailAttachmentCap + 1);
  if (!bytes) {
    std::fclose(file);
    ReportError("Can't convert message : not enough memory.");
    return false;
  }
  const size_t count = std::fread(*bytes, 1, static_cast<size_t>(kMailAttachmentCap) + 1, file);
  // A short count alone does not tell the file's end from a read error, and the stream must still
  // be open to be asked.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    DisposeHandle(bytes);
    ReportError("File '%s' not found", path);
    return false;
  }
  if (count > static_cast<size_t>(kMailAttachmentCap)) {
    DisposeHandle(bytes);
    ReportTooLarge();
    return false;
  }
  // Shrinks the block to the bytes read, since the encoder is given no separate count.
  SetHandleSize(bytes, static_cast<Size>(count));
  Handle encoded = EncodeBase64Handle(bytes, kMailBase64Line);
  if (!encoded) return false;
  std::string text = HandleText(encoded);
  DisposeHandle(encoded);
  // The last line ends as every full one does.
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  AppendText(message, text);
  return true;
}

bool ConvertCRToCRLF(Handle message) {
  if (!message) return false;
  // Works from a copy because the block itself is resized and overwritten below; "a\rb" grows from
  // 3 bytes to 4.
  const std::string text = HandleText(message);
  std::string converted;
  converted.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    converted += c;
    if (c == '\r') converted += '\n';
  }
  SetHandleSize(message, static_cast<Size>(converted.size()));
  // A block that could not grow keeps its old size, and the copy below would run past its end.
  if (MemError() != noErr) return false;
  if (!converted.empty()) std::memcpy(*message, converted.data(), converted.size());
  return true;
}

Handle BuildSupportMail(const char* subject, const char* sender, Handle body, const char* attachmentFolder,
                        const char* attachmentName) {
  Handle message = NewHandle(0);
  if (!message) return nullptr;
  const bool attached = attachmentName && *attachmentName;
  // Folder and name are joined as they stand, so the folder must end in its own separator.
  const char* folder = attachmentFolder ? attachmentFolder : "";
  AppendFormatToMessage(message, "From: <%s>\r", sender);
  AppendText(message, "Subject: " + EncodeMailWord(subject) + "\r");
  const time_t now = std::time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  AppendText(message, "Date: " + MailDate(local) + "\r");
  AppendText(message, "MIME-Version: 1.0\r");
  if (attached) {
    AppendFormatToMessage(message, "Content-Type: multipart/mixed; boundary=\"%s\"\r", kMailBoundary);
    AppendText(message, "Status:\r\r");
    AppendText(message, "This is a multi-part message in MIME format.\r");
    AppendFormatToMessage(message, "--%s\r", kMailBoundary);
    // Changes the caller's body, and has to come before the body is copied into the message below,
    // or the note would be missing from the mail.
    AppendText(body, std::string("\nAttachment : '") + folder + attachmentName + "'\n!!ATTACH\n");
  }
  // With an attachment these two lines head the first part; without one they close the message's
  // own headers. The double CR makes the empty line that ends them in both cases.
  AppendText(message,
             "Content-Type: text/plain; charset=\"UTF-8\"; x-mac-type=\"54455854\"; x-mac-creator=\"4D4F5353\"\r");
  AppendText(message, "Content-Transfer-Encoding: 8bit\r\r");
  AppendText(message, HandleText(body));
  AppendText(message, "\r\r");
  if (attached) {
    AppendFormatToMessage(message, "--%s\r", kMailBoundary);
    std::string name = EncodeMailWord(attachmentName);
    AppendText(message,
               "Content-Type: application/octet-stream; x-mac-type=\"44514E44\"; x-mac-creator=\"516E6472\"; "
               "name=\"" + name + "\"\r");
    AppendText(message, "Content-Transfer-Encoding: base64\r");
    AppendText(message, "Content-Description: Unknown Document\r");
    AppendText(message, std::string("Content-Disposition: attachment; filename=\"") + attachmentName + "\"\r\r");
    // The half-built message is dropped when the file cannot be added, but the body keeps the note
    // appended above.
    if (!AppendFileBase64((std::string(folder) + attachmentName).c_str(), message)) {
      DisposeHandle(message);
      return nullptr;
    }
    // The two trailing dashes mark the last boundary; mail readers ignore what follows it.
    AppendFormatToMessage(message, "--%s--\r\r", kMailBoundary);
    AppendText(message, "\r-- End --\r");
  }
  AppendText(message, "\r\r");
  if (MemError() != noErr) {
    DisposeHandle(message);
    return nullptr;
  }
  return message;
}
