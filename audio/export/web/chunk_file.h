// The web score's data file: a tree of tagged chunks, each an 8-byte tag,
// a kind byte (0 leaf, 1 container, 2 packed container) and a big-endian
// 32-bit body length, written through the engine byte stream. A packed
// container's body is one packed block holding the chunks a plain one
// would. Multi-byte numbers are big-endian.
#pragma once

#include <cstdint>
#include <cstdio>

#include "recognition/web_score_options.h"
#include "toolbox/core/folders.h"  // FourCharCode
#include "toolbox/core/memory.h"

constexpr int kChunkTagSize = 8;
constexpr int kChunkHeaderSize = 13;
constexpr uint8_t kLeafChunk = 0;
constexpr uint8_t kContainerChunk = 1;
constexpr uint8_t kPackedChunk = 2;

// The eight tag bytes, padded with zeros; a longer tag is reported and cut.
bool WriteChunkType(const char* tag);
// A leaf header: the tag, kind 0 and the body length.
bool BeginChunk(const char* tag, int32_t bodyLength);
// Patches the kind and body length of the chunk that starts at start.
bool EndChunk(int32_t start, bool packed);

// Writes a container's body; context is the caller's (a document), the
// argument an index, a file kind or 0.
using ChunkContentWriter = bool (*)(void* context, TlvWebOptions* options, int32_t argument);
// A container whose body writer produces; packed when compressData is on,
// the tag packable and no container around it is packed already. False on
// a failed write or when the user cancels.
bool WriteContainerChunk(void* context, const char* tag, TlvWebOptions* options, ChunkContentWriter writer,
                         int32_t argument);

// ---- Leaves ----
bool WriteLongChunk(int32_t value);                                     // "Long"
bool WritePairChunk(const char* tag, int32_t first, int32_t second);    // "Range", "Time"
bool WriteFrameChunk(int32_t left, int32_t top, int32_t right, int32_t bottom);  // "Frame"
// "Event": 5 body bytes under a length field of 10, as readers expect.
bool WriteEventChunk(int32_t ms, uint8_t code);
bool WriteTagLong(const char* name, int32_t value);
bool WriteTagFloat(const char* name, float value);
// "TagFrame" named "frame": the four values in the order given.
bool WriteTagFrame(float a, float b, float c, float d);
// Nothing at all for an empty text.
bool WriteTagStr(const char* name, const char* text);
// The handle's bytes; a null handle gives an empty leaf.
bool WriteHandleChunk(const char* tag, Handle h);
// The bytes of an open file from its current position; the length is its
// size. False on a short read or a cancel (the leaf stays short).
bool WriteFileChunk(const char* tag, FILE* file);
// The u16 byte count and the name's bytes.
bool WriteChunkName(const char* name);

// Equality of two tags over their eight bytes; a longer tag is reported.
bool CompareChunkTag(const char* a, const char* b);
bool IsPackableTag(const char* tag, uint32_t fileKind);

// ---- File kinds: four-character codes, first character high ----
constexpr uint32_t kFileKindTlv = FourCharCode("Ftlv");
constexpr uint32_t kFileKindMid = FourCharCode("Fmid");
constexpr uint32_t kFileKindWav = FourCharCode("Fwav");
constexpr uint32_t kFileKindBrt = FourCharCode("Fbrt");
constexpr uint32_t kFileKindMp3 = FourCharCode("Fmp3");
constexpr uint32_t kFileKindOgg = FourCharCode("Fogg");
constexpr uint32_t kFileKindXml = FourCharCode("Fxml");
constexpr uint32_t kFileKindMxl = FourCharCode("Fmxl");
constexpr uint32_t kFileKindPdf = FourCharCode("Fpdf");
constexpr uint32_t kFileKindUnknown = FourCharCode("Unkn");

uint32_t GetWebFileKind(const char* fileName);
// "tlv", "mid", ... or "???".
const char* FileKindExtension(uint32_t kind);
// The export kind code of the renderer and exporters; -1 for none.
int32_t ExportKindForFileKind(uint32_t kind);
