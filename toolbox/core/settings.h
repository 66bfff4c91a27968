// Keyed text settings (CfgText): the one text format in which the program
// keeps its settings. Typed writers append keys and values to a handle or a
// file; a tokeniser and typed readers take them back; two walkers hand every
// token to a callback until a given key.
//
// A file is a sequence of blank-separated tokens. Structure comes only from
// the writers' conventions: one key per line, blocks opened by "Debut" + name
// and closed by "Fin" + name, indentation by nesting level.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>

#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"

// The stream of the current run. A caller selects the destination or source
// by setting the handle (and the position 0) or the file, and the level 0,
// before a run. The module is not re-entrant: a caller that nests a second
// run saves and restores the whole record.
struct CfgStream {
  Handle handle;     // output or input; null selects the file
  FILE* file;        // used when the handle is null
  int32_t position;  // read position in the input handle
  int16_t level;     // nesting level: the indentation of written keys
  int16_t lastChar;  // last character read from the file, -1 at its end
};
extern CfgStream gCfgStream;

// Runs keyed text work on a stream of its own and puts the caller's back.
template <typename Work>
void WithCfgStream(const CfgStream& stream, Work work) {
  const CfgStream saved = gCfgStream;
  gCfgStream = stream;
  work();
  gCfgStream = saved;
}

// ---- Writers: false when a file write fails; writes into a handle succeed ----
bool WriteCfgChar(char c);
bool WriteCfgBytes(const void* bytes, int32_t count);
bool WriteCfgIndent();
bool WriteCfgKey(const char* key);
bool BeginCfgBlock(const char* startKey);
bool EndCfgBlock(const char* endKey);

bool WriteCfgShort(int16_t value);
bool WriteCfgLong(int32_t value);
bool WriteCfgBool(uint8_t value);
bool WriteCfgFloat(float value);
bool WriteCfgRect(const Rect* r);
bool WriteCfgFloatRect(const float values[4]);
// The string is written between double quotes, without escapes. A double
// quote inside it could not be read back, so it is written as an
// apostrophe.
bool WriteCfgString(const char* text);
bool WriteCfgData(Handle h);
bool WriteCfgHandle(Handle h);

bool WriteCfgKeyShort(const char* key, int16_t value);
bool WriteCfgKeyLong(const char* key, int32_t value);
bool WriteCfgKeyBool(const char* key, uint8_t value);
bool WriteCfgKeyFloat(const char* key, float value);
bool WriteCfgKeyRect(const char* key, const Rect* r);
bool WriteCfgKeyFloatRect(const char* key, const float values[4]);
bool WriteCfgKeyColor(const char* key, const RGBColor* color);
bool WriteCfgKeyString(const char* key, const char* text);
bool WriteCfgPlayedBars(const void* bytes, int32_t count);

// ---- Readers ----
// Longest token: further characters start the next token.
constexpr int kCfgTokenMax = 255;

bool AtCfgEnd();
// False only when already at the end on entry; only blanks left gives true
// and an empty token.
bool ReadCfgToken(char* buffer, int size);
int16_t ReadCfgShort();
int32_t ReadCfgLong();
float ReadCfgFloat();
bool ReadCfgBool();
void ReadCfgRect(Rect* r);
void ReadCfgFloatRect(float values[4]);
void ReadCfgColor(RGBColor* color);
void ReadCfgString(char* buffer, int size);

// The readers of counted values take their byte count from the input, so
// each count is checked against what is left of the input (and the
// caller's limit) before anything is allocated: a negative count or one
// larger than the rest gives false or null and the alert "Settings: bad
// byte count %ld".
bool ReadCfgData(Handle h, int32_t limit = INT32_MAX);
Handle ReadCfgHandle(int32_t limit = INT32_MAX);
Ptr ReadCfgStringPtr();
Handle ReadCfgStringHandle();
void ReadCfgHex(uint8_t* buffer, int size);
// True when every byte was copied; a negative count shows "BlockMove negatif".
bool ReadCfgBytes(void* buffer, int32_t count);

using CfgKeyCallback = bool (*)(const char* token);
using CfgBlockCallback = bool (*)(const char* token, void* context);
bool FindCfgKey(const char* key, CfgKeyCallback callback);
bool ReadCfgBlock(const char* endKey, CfgBlockCallback callback, void* context);
