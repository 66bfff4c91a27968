// What the HTTP client's requests share: the failure messages, the split
// of an address, and reading an answer up to its caps.
#pragma once

#include <cstdint>
#include <string>

// Keeps the message as the client's last failure and shows it when report
// is set.
void HttpFailure(bool report, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A status text of the network list used as a format, or fallback when
// the resource files hold none.
const char* NetFormat(int n, const char* fallback);
// The message of a result code with libcurl's detail, when there is one.
std::string NetErrorWithDetail(int16_t code);

// Reads the answer on slot until the server closes, keeping at most cap
// bytes of body after a header block of at most kHeaderBlockCap bytes;
// stops early on an answer that cannot count. 0 when the answer was read
// (or stopped early), else the result code; kNetTooLarge past a cap.
int16_t ReceiveAnswer(int16_t slot, int32_t bodyCap, std::string* answer);
// Checks a whole answer: status 200 and a body of its Content-Length.
// Returns where the body starts, or -1 after HttpFailure (the missing empty
// line is the caller's to report).
long CheckAnswer(const std::string& answer, bool report);
