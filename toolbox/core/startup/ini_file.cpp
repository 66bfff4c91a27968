// The layer's INI file "WVEMO.INI" in the preferences folder, read and
// written the private-profile way: "[section]" lines, "key=value" lines,
// names compared ignoring ASCII case, ';' starting a comment. The file is
// untrusted: it is read whole up to a size limit, and a rewrite goes through
// a new file and one rename, so a failed write never leaves it damaged.
//
// A run reads the file once: a person edits it between runs, and while the
// program runs only the program writes it. A write still starts from the
// file as it stands, so nothing written meanwhile by anyone is lost.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/toolbox_init.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
  size_t start = 0, end = text.size();
  while (start < end && IsBlank(text[start])) ++start;
  while (end > start && IsBlank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

bool SameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return i == a.size() && b[i] == 0;
}

// One line of the file without its line end.
struct IniLine {
  std::string text;
  bool isSection;
  std::string name;  // the section's name, or the key
  std::string value;
  bool isKey;
};

IniLine ParseLine(const std::string& raw) {
  IniLine line{raw, false, "", "", false};
  std::string text = Trim(raw);
  if (text.empty() || text[0] == ';') return line;
  if (text[0] == '[') {
    size_t close = text.find(']');
    line.isSection = true;
    line.name = Trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return line;
  }
  size_t equals = text.find('=');
  if (equals == std::string::npos) return line;
  line.isKey = true;
  line.name = Trim(text.substr(0, equals));
  std::string value = Trim(text.substr(equals + 1));
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    value = value.substr(1, value.size() - 2);
  line.value = value;
  return line;
}

struct IniText {
  std::vector<IniLine> lines;
  std::string lineEnd = "\n";
  bool endsWithLineEnd = true;
};

IniText ParseIni(const std::string& text) {
  IniText ini;
  size_t firstEnd = text.find('\n');
  if (firstEnd != std::string::npos && firstEnd > 0 && text[firstEnd - 1] == '\r')
    ini.lineEnd = "\r\n";
  ini.endsWithLineEnd = text.empty() || text.back() == '\n';
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(start, end - start);
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    ini.lines.push_back(ParseLine(raw));
    start = end + 1;
  }
  return ini;
}

// The index of the section's line, or -1.
long FindSection(const IniText& ini, const char* section) {
  for (size_t i = 0; i < ini.lines.size(); ++i)
    if (ini.lines[i].isSection && SameName(ini.lines[i].name, section)) return static_cast<long>(i);
  return -1;
}

// The index of the key's line inside the section starting at sectionLine;
// -1 when missing. *sectionEnd receives the index after the section's last
// key line.
long FindKey(const IniText& ini, long sectionLine, const char* key, size_t* sectionEnd) {
  size_t end = static_cast<size_t>(sectionLine) + 1;
  long found = -1;
  for (size_t i = end; i < ini.lines.size() && !ini.lines[i].isSection; ++i) {
    if (!ini.lines[i].isKey) continue;
    end = i + 1;
    if (found < 0 && SameName(ini.lines[i].name, key)) found = static_cast<long>(i);
  }
  if (sectionEnd) *sectionEnd = end;
  return found;
}

enum class ReadResult { kRead, kMissing, kUnusable };

ReadResult ReadIniFile(const char* path, std::string* text) {
  text->clear();
  FILE* file = OpenFileUtf8(path, "rb");
  if (!file) return ReadResult::kMissing;
  char chunk[8192];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    if (text->size() + n > kMaxIniFileSize) {
      tooLarge = true;
      break;
    }
    text->append(chunk, n);
  }
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (tooLarge || failed) {
    text->clear();
    return ReadResult::kUnusable;
  }
  return ReadResult::kRead;
}

// The file as this run has read or written it, for the preferences folder
// found from base.
struct IniCache {
  bool filled = false;
  std::string base;
  bool readable = false;  // false: no folder, no file, or not a usable one
  IniText ini;
};

std::mutex gIniCacheLock;
IniCache gIniCache;

// The value of the key, as the file read once this run holds it.
bool CachedIniValue(const char* section, const char* key, std::string* value) {
  std::lock_guard<std::mutex> hold(gIniCacheLock);
  std::string base = PreferencesBaseFolder();
  if (!gIniCache.filled || gIniCache.base != base) {
    gIniCache = IniCache{};
    gIniCache.filled = true;
    gIniCache.base = base;
    char path[kMaxLayerPath + 1];
    std::string text;
    if (GetIniFilePath(path, sizeof path) && ReadIniFile(path, &text) == ReadResult::kRead) {
      gIniCache.readable = true;
      gIniCache.ini = ParseIni(text);
    }
  }
  if (!gIniCache.readable) return false;
  const IniText& ini = gIniCache.ini;
  long sectionLine = FindSection(ini, section);
  long keyLine = sectionLine < 0 ? -1 : FindKey(ini, sectionLine, key, nullptr);
  if (keyLine < 0) return false;
  *value = ini.lines[static_cast<size_t>(keyLine)].value;
  return true;
}

// What a write left in the file; forgotten when the write failed, so that
// the next read takes the file as it stands.
void RememberWrittenIni(bool written, const std::string& text) {
  std::lock_guard<std::mutex> hold(gIniCacheLock);
  gIniCache = IniCache{};
  if (!written) return;
  gIniCache.filled = true;
  gIniCache.base = PreferencesBaseFolder();
  gIniCache.readable = true;
  gIniCache.ini = ParseIni(text);
}

bool HasLineEnd(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

bool WriteText(FILE* file, void* context) {
  const std::string& text = *static_cast<const std::string*>(context);
  return text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// A key and value that keep the file's lines as they are.
bool IsWritableValue(const IniValue& v) {
  return v.key && v.value && v.key[0] && !HasLineEnd(v.key) && !HasLineEnd(v.value) && !std::strchr(v.key, '=');
}

void SetIniKey(IniText* ini, const char* section, const char* key, const char* value) {
  std::string keyLine = std::string(key) + "=" + value;
  long sectionLine = FindSection(*ini, section);
  if (sectionLine < 0) {
    ini->lines.push_back(IniLine{"[" + std::string(section) + "]", true, section, "", false});
    ini->lines.push_back(IniLine{keyLine, false, key, value, true});
    return;
  }
  size_t sectionEnd = 0;
  long found = FindKey(*ini, sectionLine, key, &sectionEnd);
  if (found >= 0)
    ini->lines[static_cast<size_t>(found)].text = keyLine;
  else
    ini->lines.insert(ini->lines.begin() + static_cast<long>(sectionEnd), IniLine{keyLine, false, key, value, true});
}

std::string IniFileText(const IniText& ini) {
  std::string out;
  for (const IniLine& line : ini.lines) {
    out += line.text;
    out += ini.lineEnd;
  }
  return out;
}

}  // namespace

bool GetIniFilePath(char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return false;
  const std::string path = PreferencesFilePath(kIniFileName);
  if (!path.empty()) {
    char resolved[kMaxLayerPath + 1];
    // An existing file keeps its spelling.
    if (ResolveLayerPath(path.c_str(), resolved, sizeof resolved) &&
        std::strlen(resolved) < capacity) {
      std::memcpy(buffer, resolved, std::strlen(resolved) + 1);
      return true;
    }
  }
  std::snprintf(buffer, capacity, "%s", kIniFileName);
  return false;
}

int32_t GetIniString(const char* section, const char* key, const char* defaultValue,
                     char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  std::string value;
  if (!section || !key || !CachedIniValue(section, key, &value)) value = defaultValue ? defaultValue : "";
  size_t length = std::strlen(value.c_str());  // up to an embedded NUL
  if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
  std::memcpy(buffer, value.data(), length);
  buffer[length] = 0;
  return static_cast<int32_t>(length);
}

int32_t GetIniInt(const char* key) {
  char value[64];
  GetIniString(gApplicationName, key, "", value, sizeof value);
  const char* p = value;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    number = number * 10 + (*p - '0');
    if (number > INT32_MAX) {
      number = INT32_MAX;  // an absurd count stays the largest one
      break;
    }
  }
  return static_cast<int32_t>(negative ? -number : number);
}

bool PutIniString(const char* section, const char* key, const char* value) {
  const IniValue one = {key, value};
  return PutIniStrings(section, &one, 1);
}

bool PutIniStrings(const char* section, const IniValue* values, size_t count) {
  if (!section || HasLineEnd(section) || std::strchr(section, ']')) return false;
  size_t acceptable = 0;
  for (size_t n = 0; n < count; ++n) acceptable += IsWritableValue(values[n]);
  char path[kMaxLayerPath + 1];
  if (acceptable == 0 || !GetIniFilePath(path, sizeof path)) return false;
  std::string text;
  if (ReadIniFile(path, &text) == ReadResult::kUnusable) return false;

  // Each value changes the file as a write of its own would: one that is
  // refused, or that would make the file too large, leaves it as it was.
  IniText ini = ParseIni(text);
  std::string out;
  bool changed = false;
  bool all = true;
  for (size_t n = 0; n < count; ++n) {
    if (!IsWritableValue(values[n])) {
      all = false;
      continue;
    }
    IniText next = ini;
    SetIniKey(&next, section, values[n].key, values[n].value);
    std::string nextText = IniFileText(next);
    if (nextText.size() > kMaxIniFileSize) {
      all = false;
      continue;
    }
    ini = std::move(next);
    out = std::move(nextText);
    changed = true;
  }
  if (!changed) return false;
  const bool written = ReplaceFileContents(path, WriteText, &out, ReplacedFileAccess::kPrivate);
  RememberWrittenIni(written, out);
  return written && all;
}

void ForgetIniFile() {
  std::lock_guard<std::mutex> hold(gIniCacheLock);
  gIniCache = IniCache{};
}
