// korvalin-net mail --from ADDRESS --subject TEXT --body FILE [--attach
// FILE] [--print]: the support e-mail as the dialog's Send builds it,
// posted to the support server, or printed.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/support_mail.h"
#include "toolbox/core/memory.h"
#include "tools/net/net_commands.h"

namespace {

// A header value on one line.
bool IsOneLine(const std::string& text) {
  // Reading each byte as unsigned char lets UTF-8 bytes from 0x80 up pass; as signed values they
  // would be negative and fail the test below 0x20. An empty text passes.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

int MailCommand(const Options& options) {
  // hasSubject tells a missing --subject from an empty one, so --subject "" is accepted.
  if (options.from.empty() || !options.hasSubject || options.bodyFile.empty())
    return Fail("%s", "mail needs --from ADDRESS, --subject TEXT and --body FILE");
  if (!IsOneLine(options.from) || options.from.size() > 255)
    return Fail("'%s' is not an e-mail address", options.from.c_str());
  if (!IsOneLine(options.subject)) return Fail("%s", "the subject holds a line break");
  FILE* file = std::fopen(options.bodyFile.c_str(), "rb");
  if (!file) return Fail("cannot open '%s'", options.bodyFile.c_str());
  std::string text;
  char buffer[65536];
  // Reading stops once the text is over the cap, so a huge file is never held whole; the size
  // check after the loop then refuses it.
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= kMailMessageCap) text.append(buffer, n);
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) return Fail("cannot read '%s'", options.bodyFile.c_str());
  if (text.size() > kMailMessageCap) return Fail("'%s' is too large", options.bodyFile.c_str());
  // The text travels on as a C string, which a zero byte would cut short.
  if (text.find('\0') != std::string::npos) return Fail("'%s' is not a text", options.bodyFile.c_str());
  std::string folder, name;
  // Resolved before StartApplicationPart changes the current directory, which would give a
  // relative path another meaning. "/home/u/a.pdf" becomes folder "/home/u/" and name "a.pdf";
  // without an attachment both stay empty.
  if (!options.attachFile.empty()) {
    char resolved[PATH_MAX];
    if (!realpath(options.attachFile.c_str(), resolved)) return Fail("cannot open '%s'", options.attachFile.c_str());
    const char* slash = std::strrchr(resolved, '/');
    folder.assign(resolved, static_cast<size_t>(slash - resolved) + 1);
    name = slash + 1;
  }
  if (!StartApplicationPart(options)) return 1;
  if (!options.print) {
    const int16_t code =
        SendSupportMailWithCopy(options.from.c_str(), options.subject.c_str(), text.c_str(), folder.c_str(), name.c_str());
    if (code != 0) return 1;
    std::printf("sent\n");
    return 0;
  }
  // With --print the message is only built, and the handle is released here whether or not the
  // write succeeds.
  Handle message = PrepareSupportMail(options.from.c_str(), options.subject.c_str(), text.c_str(), folder.c_str(),
                                      name.c_str());
  if (!message) return 1;
  const size_t size = static_cast<size_t>(GetHandleSize(message));
  const bool written = std::fwrite(*message, 1, size, stdout) == size && std::fflush(stdout) == 0;
  DisposeHandle(message);
  return written ? 0 : Fail("%s", "cannot write the standard output");
}
