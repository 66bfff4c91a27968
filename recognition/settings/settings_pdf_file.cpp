// The settings object in the bytes of a PDF: finding it, appending it as an
// incremental update and taking it out again. The file is read whole and
// written whole through a temporary file renamed over it, so a failure
// leaves the PDF as it was; the bytes of the PDF's own sections never
// change.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "recognition/settings/stored_settings.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"

namespace {

constexpr std::string_view kHeader(kPrivateDataHeader, kPrivateDataHeaderLength);
constexpr std::string_view kMagic(kPrivateDataMagic, kPrivateDataMagicLength);
constexpr std::string_view kEndObj(kPrivateDataEnd, 8);
constexpr std::string_view kObjectLine("\n64738 0 obj\n");
// Our update's cross-reference section: it adds no object.
constexpr std::string_view kOwnXref("xref\n0 0\ntrailer\n");

bool IsPdfWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0; }
bool IsDelimiter(char c) {
  return IsPdfWhite(c) || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '(' || c == ')' ||
         c == '{' || c == '}' || c == '%';
}

size_t SkipWhite(std::string_view s, size_t at) {
  while (at < s.size() && IsPdfWhite(s[at])) ++at;
  return at;
}

bool StartsAt(std::string_view s, size_t at, std::string_view what) {
  return at <= s.size() && s.substr(at, what.size()) == what;
}

// A decimal number at `at`; npos when none.
size_t ReadNumber(std::string_view s, size_t at, long long* value) {
  size_t end = at;
  while (end < s.size() && end - at < 18 && s[end] >= '0' && s[end] <= '9') ++end;
  if (end == at) return std::string_view::npos;
  *value = std::strtoll(std::string(s.substr(at, end - at)).c_str(), nullptr, 10);
  return end;
}

// The end of the PDF value starting at `at` (after white space), npos when
// it does not end within the text. Nesting is bounded by the text itself.
size_t SkipValue(std::string_view s, size_t at, int depth = 0) {
  if (depth > 64) return std::string_view::npos;
  at = SkipWhite(s, at);
  if (at >= s.size()) return std::string_view::npos;
  const char c = s[at];
  if (StartsAt(s, at, "<<")) {
    size_t p = at + 2;
    for (;;) {
      p = SkipWhite(s, p);
      if (p >= s.size()) return std::string_view::npos;
      if (StartsAt(s, p, ">>")) return p + 2;
      p = SkipValue(s, p, depth + 1);
      if (p == std::string_view::npos) return p;
    }
  }
  if (c == '<') {
    const size_t close = s.find('>', at);
    return close == std::string_view::npos ? close : close + 1;
  }
  if (c == '[') {
    size_t p = at + 1;
    for (;;) {
      p = SkipWhite(s, p);
      if (p >= s.size()) return std::string_view::npos;
      if (s[p] == ']') return p + 1;
      p = SkipValue(s, p, depth + 1);
      if (p == std::string_view::npos) return p;
    }
  }
  if (c == '(') {
    int open = 0;
    for (size_t p = at; p < s.size(); ++p) {
      if (s[p] == '\\') {
        ++p;
      } else if (s[p] == '(') {
        ++open;
      } else if (s[p] == ')' && --open == 0) {
        return p + 1;
      }
    }
    return std::string_view::npos;
  }
  if (c == '/') {
    size_t p = at + 1;
    while (p < s.size() && !IsDelimiter(s[p])) ++p;
    return p;
  }
  if (c == '>' || c == ']' || c == ')') return std::string_view::npos;
  // A number, a keyword, or a reference "n g R".
  size_t p = at;
  while (p < s.size() && !IsDelimiter(s[p])) ++p;
  long long a, b;
  const size_t second = SkipWhite(s, p);
  if (ReadNumber(s, at, &a) == p) {
    const size_t afterSecond = ReadNumber(s, second, &b);
    if (afterSecond != std::string_view::npos) {
      const size_t r = SkipWhite(s, afterSecond);
      if (r < s.size() && s[r] == 'R' && (r + 1 == s.size() || IsDelimiter(s[r + 1]))) return r + 1;
    }
  }
  return p == at ? std::string_view::npos : p;
}

// Position of the last "startxref" keyword, npos when none.
size_t LastStartxref(std::string_view s) { return s.rfind("startxref"); }

// The offset a "startxref" keyword names.
bool StartxrefValue(std::string_view s, size_t keyword, long long* value) {
  const size_t at = SkipWhite(s, keyword + 9);
  return ReadNumber(s, at, value) != std::string_view::npos;
}

// Whether the bytes from `at` on are the end of a file section: our
// update's cross-reference section or the original layout's "startxref",
// then "%%EOF" that no "endstream" follows; or nothing at all.
bool FollowedBySectionEnd(std::string_view s, size_t at) {
  at = SkipWhite(s, at);
  if (at >= s.size()) return true;
  if (!StartsAt(s, at, "xref") && !StartsAt(s, at, "startxref")) return false;
  const size_t eof = s.find("%%EOF", at);
  if (eof == std::string_view::npos) return false;
  const size_t next = SkipWhite(s, eof + 5);
  return !StartsAt(s, next, "endstream");
}

// The end of our update whose cross-reference section starts at `xref`:
// the byte after its "%%EOF" line; npos when the bytes there are not ours.
size_t OwnUpdateEnd(std::string_view s, size_t xref) {
  if (!StartsAt(s, xref, kOwnXref)) return std::string_view::npos;
  const size_t trailerEnd = SkipValue(s, xref + kOwnXref.size());
  if (trailerEnd == std::string_view::npos) return trailerEnd;
  size_t p = SkipWhite(s, trailerEnd);
  if (!StartsAt(s, p, "startxref")) return std::string_view::npos;
  const size_t eof = s.find("%%EOF", p);
  if (eof == std::string_view::npos) return eof;
  p = eof + 5;
  if (StartsAt(s, p, "\n")) ++p;
  return p;
}

// The dictionary text of the trailer of the section at `offset`: a
// classic "trailer" or the dictionary of a cross-reference stream.
bool TrailerDictionary(std::string_view s, long long offset, std::string_view* dict) {
  if (offset < 0 || static_cast<unsigned long long>(offset) >= s.size()) return false;
  size_t at = SkipWhite(s, static_cast<size_t>(offset));
  if (StartsAt(s, at, "xref")) {
    const size_t trailer = s.find("trailer", at);
    if (trailer == std::string_view::npos) return false;
    at = SkipWhite(s, trailer + 7);
  } else {
    long long number, generation;
    size_t p = ReadNumber(s, at, &number);
    if (p == std::string_view::npos) return false;
    p = ReadNumber(s, SkipWhite(s, p), &generation);
    if (p == std::string_view::npos) return false;
    p = SkipWhite(s, p);
    if (!StartsAt(s, p, "obj")) return false;
    at = SkipWhite(s, p + 3);
  }
  if (!StartsAt(s, at, "<<")) return false;
  const size_t end = SkipValue(s, at);
  if (end == std::string_view::npos) return false;
  *dict = s.substr(at, end - at);
  return true;
}

// The raw text of a top-level key's value in a dictionary; empty when
// absent.
std::string_view DictionaryValue(std::string_view dict, std::string_view key) {
  size_t p = 2;
  for (;;) {
    p = SkipWhite(dict, p);
    if (p >= dict.size() || StartsAt(dict, p, ">>") || dict[p] != '/') return {};
    const size_t nameEnd = SkipValue(dict, p);
    if (nameEnd == std::string_view::npos) return {};
    const std::string_view name = dict.substr(p + 1, nameEnd - p - 1);
    const size_t valueStart = SkipWhite(dict, nameEnd);
    const size_t valueEnd = SkipValue(dict, valueStart);
    if (valueEnd == std::string_view::npos) return {};
    if (name == key) return dict.substr(valueStart, valueEnd - valueStart);
    p = valueEnd;
  }
}

// Our update after `base`: the object, a cross-reference section adding
// no object and a trailer carrying the last section's entries.
bool BuildUpdate(std::string_view base, std::string_view body, std::string* out, std::string* message) {
  const size_t keyword = LastStartxref(base);
  long long previous = -1;
  std::string_view dict;
  if (keyword == std::string_view::npos || !StartxrefValue(base, keyword, &previous) ||
      !TrailerDictionary(base, previous, &dict)) {
    *message = "its last cross-reference section cannot be read";
    return false;
  }
  const std::string_view size = DictionaryValue(dict, "Size");
  const std::string_view root = DictionaryValue(dict, "Root");
  if (size.empty() || root.empty()) {
    *message = "its trailer names no /Size or /Root";
    return false;
  }
  std::string trailer = "<< /Size " + std::string(size) + " /Root " + std::string(root);
  for (const char* key : {"Info", "ID", "Encrypt"}) {
    const std::string_view value = DictionaryValue(dict, key);
    if (!value.empty()) trailer += " /" + std::string(key) + " " + std::string(value);
  }
  trailer += " /Prev " + std::to_string(previous) + " >>";

  out->assign(base.data(), base.size());
  out->append(kHeader);
  out->append(body.data(), body.size());
  out->append(kEndObj);
  const size_t xref = out->size();
  out->append(kOwnXref);
  out->append(trailer);
  out->append("\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  return true;
}

struct FileBytes {
  std::string bytes;
  mode_t mode = 0644;
};

// The whole file; false (with a message) when it is no regular file or
// cannot be read.
bool ReadRegularFile(const std::string& path, FileBytes* file, std::string* message) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    *message = std::string("it cannot be opened: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *message = "it is no regular file";
    return false;
  }
  file->mode = info.st_mode & 07777;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *message = std::string("it cannot be opened: ") + std::strerror(errno);
    return false;
  }
  file->bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *message = std::string("it cannot be read: ") + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    file->bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}
std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteBytes(FILE* file, void* bytes) {
  const std::string_view* view = static_cast<const std::string_view*>(bytes);
  return std::fwrite(view->data(), 1, view->size(), file) == view->size();
}

// The new contents beside the file under a temporary name, with its mode,
// then renamed over it.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* message) {
  if (ReplaceFileContents(path.c_str(), WriteBytes, &bytes)) return true;
  *message = "it cannot be rewritten";
  return false;
}

// "<base>.bak.pdf" beside the PDF, created exclusively: one that exists
// already is kept.
bool MakeBackup(const std::string& path, const FileBytes& file, std::string* message) {
  std::string name = NameOf(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  const std::string backup = FolderOf(path) + name + ".bak.pdf";
  const int fd = open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, file.mode | 0600);
  if (fd < 0 && errno == EEXIST) return true;
  bool ok = fd >= 0 && WriteAll(fd, file.bytes) && fsync(fd) == 0;
  if (fd >= 0) ok = close(fd) == 0 && ok;
  if (ok) return true;
  if (fd >= 0) unlink(backup.c_str());
  char text[1200];
  std::snprintf(text, sizeof text, "Can't copy '%s'", NameOf(path).c_str());
  *message = text;
  return false;
}

// Why a PDF must not be modified, empty when it may be.
std::string NotModifiable(std::string_view bytes) {
  if (bytes.find("startxref") == std::string_view::npos || bytes.find("%%EOF") == std::string_view::npos)
    return "it is no complete PDF (no \"startxref\" or \"%%EOF\")";
  if (bytes.find("/ByteRange") != std::string_view::npos) return "it is signed";
  return {};
}

// Every place of the magic that a reader takes for an object of ours.
template <typename Visit>
void ForEachStoredObject(std::string_view s, Visit visit) {
  for (size_t magic = s.find(kMagic); magic != std::string_view::npos; magic = s.find(kMagic, magic + 1)) {
    StoredObjectPlace place;
    place.textStart = static_cast<long>(magic + kMagic.size());
    place.start = magic >= kObjectLine.size() && s.substr(magic - kObjectLine.size(), kObjectLine.size()) == kObjectLine
                      ? static_cast<long>(magic - kObjectLine.size())
                      : static_cast<long>(magic);
    place.isLastUpdate = false;
    // The object ends at the first "\nendobj\n" that ends a section, before
    // the next magic; a stream's end on the way says the magic was text
    // inside a stream.
    const size_t limit = std::min(s.find(kMagic, magic + 1), s.find("endstream", magic));
    for (size_t end = s.find(kEndObj, magic); end != std::string_view::npos && end < limit;
         end = s.find(kEndObj, end + 1)) {
      if (!FollowedBySectionEnd(s, end + kEndObj.size())) continue;
      place.textEnd = static_cast<long>(end);
      const size_t after = end + kEndObj.size();
      place.isLastUpdate = OwnUpdateEnd(s, after) == s.size();
      visit(place);
      break;
    }
  }
}

}  // namespace

StoredObjectPlace FindStoredObject(const char* bytes, long size) {
  StoredObjectPlace found{-1, -1, -1, false};
  if (!bytes || size <= 0) return found;
  ForEachStoredObject(std::string_view(bytes, static_cast<size_t>(size)),
                      [&](const StoredObjectPlace& place) { found = place; });
  return found;
}

Handle StoredTextOfPDF(const std::string& pdfPath) {
  FileBytes file;
  std::string message;
  if (!ReadRegularFile(pdfPath, &file, &message)) return nullptr;
  const StoredObjectPlace place = FindStoredObject(file.bytes.data(), static_cast<long>(file.bytes.size()));
  if (place.start < 0) return nullptr;
  const long length = place.textEnd - place.textStart;
  if (length < 0 || length > kStoredSettingsLimit) {
    LogPrintf(1, "Stored settings of '%s' skipped: %ld bytes", pdfPath.c_str(), length);
    return nullptr;
  }
  Handle text = NewHandleGuarded(static_cast<Size>(length));
  if (text && length > 0) std::memcpy(*text, file.bytes.data() + place.textStart, static_cast<size_t>(length));
  return text;
}

PDFStoreResult StoreSettingsInPDF(const std::string& pdfPath, Handle body, bool backup, std::string* message) {
  std::string scratch;
  if (!message) message = &scratch;
  FileBytes file;
  if (!ReadRegularFile(pdfPath, &file, message)) return PDFStoreResult::kNotModifiable;
  *message = NotModifiable(file.bytes);
  if (!message->empty()) return PDFStoreResult::kNotModifiable;
  const StoredObjectPlace place = FindStoredObject(file.bytes.data(), static_cast<long>(file.bytes.size()));
  // Our own last update is replaced; anything after our object stays.
  const std::string_view base(file.bytes.data(), place.isLastUpdate ? static_cast<size_t>(place.start)
                                                                       : file.bytes.size());
  const std::string_view text(body ? *body : "", body ? static_cast<size_t>(GetHandleSize(body)) : 0);
  std::string updated;
  if (!BuildUpdate(base, text, &updated, message)) return PDFStoreResult::kNotModifiable;
  if (place.start < 0 && backup && !MakeBackup(pdfPath, file, message)) return PDFStoreResult::kFailed;
  if (updated == file.bytes) return PDFStoreResult::kStored;
  return ReplaceFile(pdfPath, updated, message) ? PDFStoreResult::kStored : PDFStoreResult::kFailed;
}

PDFStoreResult RemoveSettingsFromPDF(const std::string& pdfPath, std::string* message) {
  std::string scratch;
  if (!message) message = &scratch;
  FileBytes file;
  if (!ReadRegularFile(pdfPath, &file, message)) return PDFStoreResult::kNotModifiable;
  std::string updated = file.bytes;
  bool any = false;
  long cut = -1;
  ForEachStoredObject(file.bytes, [&](const StoredObjectPlace& place) {
    any = true;
    if (place.isLastUpdate) {
      cut = place.start;
    } else {
      // Same length: no offset of the file moves.
      const size_t magic = file.bytes.find(kMagic, static_cast<size_t>(place.start));
      updated.replace(magic, 4, "----");
    }
  });
  if (!any) return PDFStoreResult::kStored;
  const std::string why = NotModifiable(file.bytes);
  if (!why.empty()) {
    *message = why;
    return PDFStoreResult::kNotModifiable;
  }
  if (cut >= 0) updated.resize(static_cast<size_t>(cut));
  return ReplaceFile(pdfPath, updated, message) ? PDFStoreResult::kStored : PDFStoreResult::kFailed;
}

char* FindPDFTail(FILE* file, long* position) {
  *position = -1;
  if (!file) return nullptr;
  if (std::fseek(file, -kPDFTailSearch, SEEK_END) != 0) std::rewind(file);
  char window[11];
  int filled = 0;
  long start = -1;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (filled < 11) {
      window[filled++] = static_cast<char>(c);
    } else {
      std::memmove(window, window + 1, 10);
      window[10] = static_cast<char>(c);
    }
    if (filled == 11 && (window[0] == '\r' || window[0] == '\n') && std::memcmp(window + 1, "startxref", 9) == 0 &&
        (window[10] == '\r' || window[10] == '\n')) {
      start = std::ftell(file) - 11;
      break;
    }
  }
  if (start < 0) return nullptr;
  // The tail runs on to the "%%EOF" after it.
  if (std::fseek(file, start, SEEK_SET) != 0) return nullptr;
  std::string tail;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    tail += static_cast<char>(c);
    if (tail.size() >= 5 && tail.compare(tail.size() - 5, 5, "%%EOF") == 0) {
      char* block = NewPtrGuarded(static_cast<Size>(tail.size() + 1));
      if (!block) return nullptr;
      std::memcpy(block, tail.c_str(), tail.size() + 1);
      *position = start;
      return block;
    }
    if (tail.size() > static_cast<size_t>(kPDFTailSearch)) break;
  }
  return nullptr;
}

namespace {

bool FindInFile(FILE* file, std::string_view what) {
  if (!file || std::fseek(file, 0, SEEK_SET) != 0) return false;
  std::string window;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    window += static_cast<char>(c);
    if (window.size() > what.size()) window.erase(0, 1);
    if (window == what) return std::fseek(file, -static_cast<long>(what.size()), SEEK_CUR) == 0;
  }
  return false;
}

}  // namespace

bool FindPrivateDataObject(FILE* file) { return FindInFile(file, kHeader); }
bool FindPrivateDataMagic(FILE* file) { return FindInFile(file, kMagic); }
