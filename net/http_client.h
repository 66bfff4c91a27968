// The HTTP client: one HTTP/1.0 request per connection of the socket
// layer, over TLS; the answer is read until the server closes and counts
// only with status 200 and its whole Content-Length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolbox/core/memory.h"

// The largest answers kept: a text, and a file or other bytes.
constexpr int32_t kTextAnswerCap = 1 << 20;
constexpr int32_t kFileAnswerCap = 50 << 20;
// The longest header block accepted.
constexpr int32_t kHeaderBlockCap = 64 << 10;

// The scripts of the score-sharing server, below its base address.
constexpr char kUploadScript[] = "cgi-bin/brandel/putfile.pl";
constexpr char kTextScript[] = "cgi-bin/brandel/getfile.pl";

// GET https://host/path. The body in a new handle, with a NUL byte after it
// when keepTerminator is set (a text, capped at kTextAnswerCap; otherwise
// bytes, capped at kFileAnswerCap); null on failure, reported when
// reportErrors is set. cookie (or null) goes out as a Cookie line; the
// values of the answer's Set-Cookie lines are collected into
// cookieCollector (or null) as "a=1;b=2" and a NUL.
Handle HttpGet(const char* host, const char* path, bool keepTerminator, bool reportErrors, const char* cookie,
               Handle cookieCollector);
// The body of a GET into file (a new file, replaced whole): 0, -3 when the
// GET failed, -43 when the file could not be written.
int16_t HttpGetToFile(const char* host, const char* path, const char* file);
// Posts a sharing package to the upload script: 0 when the server accepted
// it, 11 when it refused it (reported with its text), a socket code
// otherwise.
int16_t HttpPostPackage(Handle package);
// Posts a text to the text script; the answer's body as a NUL-terminated
// text, or null.
Handle HttpPostForBody(const char* body);
// The server mode's request for its next job: lets messages run, then
// HttpPostForBody.
Handle FetchServerJob(const char* body);
// Posts bytes to an https address; the answer's body (no NUL added), or
// null.
Handle HttpPostToAddress(const char* address, const void* body, int32_t length);
// Posts bytes to an https address in pieces of at most piece bytes and
// keeps the whole answer, its head included, with at most cap bytes of
// body: 0, or the result code after the failure's alert (none when the
// user cancelled).
int16_t HttpPostForAnswer(const char* address, const void* body, int32_t length, int32_t piece, int32_t cap,
                          std::string* answer);

// The message of the client's last failure, reported or not.
const char* GetHttpErrorText();

// ---- The forms of requests and answers ----

// Splits "https://host[:port]/path" into host and path (without its first
// '/'); false for any other address, and for one holding a blank or a
// control character.
bool SplitHttpsAddress(const char* address, std::string* host, std::string* path);

// A path as the request line carries it: a blank as '+', bytes below 0x20
// or above 0x7F as "%XX", everything else as it is.
std::string EscapeHttpPath(const char* path);
// Where the body starts after the first empty line ("\r\n\r\n", "\n\n" or
// "\r\r", the earliest), searching no further than the first NUL byte; -1
// when there is none.
long FindBodyStart(const char* bytes, size_t size);
// Appends the values of the "Set-Cookie:" lines of a header block to the
// collector as "a=1;b=2" with a NUL at the end.
void CollectSetCookies(const char* header, size_t size, Handle collector);
// The status code of the header block's first line, 0 when it is not an
// HTTP status line.
int AnswerStatus(const char* header, size_t size);
// The value of the Content-Length line, -1 when there is none or it is not
// a number.
long long AnswerContentLength(const char* header, size_t size);
// The result of an upload's answer: 0 for "#00 OK" after its first '#' in
// an answer of status 200, else 11 with the text after the '#' (the whole
// answer without one) up to its line's end in refusal.
int16_t ReadUploadAnswer(const char* answer, size_t size, std::string* refusal);
