// Sending the support e-mail: the text with its marks and diagnostic
// block, posted to the mail script, and the script's answer.
#include <cstring>
#include <string>

#include "app/shell/language.h"
#include "engine/model/engine_messages.h"
#include "net/http_client.h"
#include "net/http_exchange.h"
#include "net/internet_settings.h"
#include "net/sockets.h"
#include "net/support_mail.h"
#include "toolbox/ui/alerts.h"

namespace {

// Builds a support message, posts it to the mail script and tells the user the outcome.
// PrepareSupportMail turns the dialog's text into a body, adds the copy mark and the diagnostics,
// and has the whole message built from it before the line ends are converted for sending.
// SendSupportMail posts that handle and reads the answer, but leaves the handle to its caller, so
// SendSupportMailWithCopy disposes it after the send.
constexpr int32_t kMailPiece = 512;
constexpr int kAcceptedNetString = 10;
constexpr int kRefusedNetString = 11;
constexpr int kSendFailedStatus = 12;
constexpr int kTooLargeStatus = 13;

std::string NetStringOr(int n, const char* fallback) {
  const char* text = GetNetString(static_cast<int16_t>(n));
  return text && *text ? text : fallback;
}

// The dialog's text with every line ended by a CR.
Handle MailBody(const char* text) {
  Handle body = NewHandle(0);
  if (!body) return nullptr;
  std::string lines;
  for (const char* p = text ? text : ""; *p;) {
    // A text without a final line end still gets its CR, and an empty line becomes a lone CR:
    // "a\r\nb" turns into "a\rb\r".
    const size_t length = std::strcspn(p, "\r\n");
    lines.append(p, length);
    lines += '\r';
    p += length;
    // Steps onto the LF of a CR LF pair, so that the pair ends one line and not two.
    if (*p == '\r' && p[1] == '\n') ++p;
    if (*p) ++p;
  }
  if (!lines.empty()) PtrAndHand(lines.data(), body, static_cast<Size>(lines.size()));
  return body;
}

}  // namespace

const char* GetMailErrorText(int16_t code) { return GetNetErrorText(code); }

int16_t SendSupportMail(Handle message) {
  if (!message) return kNetNoMemory;
  char address[kServerAddressSize + 64];
  const char* base = InternetSettingsAtHand().supportServer;
  if (!ServerScriptAddress(base, kMailScript, address, sizeof address)) {
    ReportError("The support server is not configured (\"SupportServer\" in %s).", kInternetSettingsName);
    return kNetCannotConnect;
  }
  std::string answer;
  // The post reads through the bare pointer *message, so the block must not move meanwhile; the
  // caller's own lock state is then put back instead of a plain unlock.
  const uint8_t state = HGetState(message);
  HLock(message);
  const int16_t code = HttpPostForAnswer(address, *message, static_cast<int32_t>(GetHandleSize(message)), kMailPiece,
                                         kMailAnswerCap, &answer);
  HSetState(message, state);
  // No alert here: HttpPostForAnswer has already reported the failure, or kept quiet because the
  // user interrupted it.
  if (code != kNetOK) return code;
  std::string refusal;
  if (ReadUploadAnswer(answer.data(), answer.size(), &refusal) == kNetOK) {
    ShowNoteAlertText(nullptr, false, NetStringOr(kAcceptedNetString, "Your message has been sent."));
    return kNetOK;
  }
  // The server's own words from its '#' on.
  if (std::memchr(answer.data(), '#', answer.size())) refusal = "#" + refusal;
  // The finished text goes through "%s", so a percent sign in the server's words is not taken for
  // a format.
  ReportError("%s", FormatAlert(NetStringOr(kRefusedNetString, "The server refused the message: %s").c_str(),
                                refusal.c_str())
                        .c_str());
  ReportError("%s", FormatAlert(NetFormat(kSendFailedStatus, "Network error: %s"),
                                GetMailErrorText(kNetRefusedByServer))
                        .c_str());
  return kNetRefusedByServer;
}

Handle PrepareSupportMail(const char* sender, const char* subject, const char* text, const char* attachmentFolder,
                          const char* attachmentName) {
  Handle body = MailBody(text);
  if (!body) return nullptr;
  // MailBody ended the last line with a CR, so the mark's own leading CR sets it off by an empty
  // line.
  if (InternetSettingsAtHand().copyToSelf) AppendFormatToMessage(body, "\r!!COPY_TO_SELF");
  BuildDiagnosticInfo(body);
  Handle message = BuildSupportMail(subject, sender, body, attachmentFolder, attachmentName);
  DisposeHandle(body);
  if (!message) return nullptr;
  if (GetHandleSize(message) > kMailMessageCap) {
    ReportError("%s", FormatAlert(NetFormat(kTooLargeStatus, "The message is too large (at most %d KiB)."), 1024)
                          .c_str());
    DisposeHandle(message);
    return nullptr;
  }
  if (!ConvertCRToCRLF(message)) {
    ReportError("Can't convert message : not enough memory.");
    DisposeHandle(message);
    return nullptr;
  }
  return message;
}

int16_t SendSupportMailWithCopy(const char* sender, const char* subject, const char* text,
                                const char* attachmentFolder, const char* attachmentName) {
  Handle message = PrepareSupportMail(sender, subject, text, attachmentFolder, attachmentName);
  // Nothing was posted; 1 tells the caller that the message could not be prepared.
  if (!message) return 1;
  const int16_t code = SendSupportMail(message);
  DisposeHandle(message);
  return code;
}
