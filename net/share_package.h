// The score-sharing package: a big-endian description of a converted score
// (names, duration, thumbnail, coarse notes per staff, quality) that the
// server mode posts back to the sharing server, the grey thumbnail codec it
// carries, and the server mode's two network steps: fetching the next job
// file and publishing a converted score.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/model_records.h"
#include "toolbox/core/memory.h"
#include "toolbox/graphics/quickdraw.h"

constexpr int32_t kShareSourceConverted = 1000;
constexpr int32_t kShareVersion = 0x100;
constexpr int kThumbnailFit = 220;
// A thumbnail that says it is larger than this a side is refused.
constexpr int kLargestThumbnailSide = 1024;
// Job files larger than this are refused.
constexpr int64_t kLargestJobFile = int64_t{50} << 20;

// The package's picture: a new 24-bit offscreen (or null) and a penalty.
using SharePictureProc = GWorldPtr (*)(void* argument, int16_t* penalty);

// ---- Writing the package into a handle ----
void PackPutLong(Handle h, int32_t value);
void PackPutShort(Handle h, int32_t value);
// A 32-bit length and the bytes, without terminator.
void PackPutString(Handle h, const char* text);
// The 32-bit length and the text's bytes, or a length of 0 without one.
void PackPutText(Handle h, const std::string* text);
// The offset of the chunk's length field, written as 0 until PackEndChunk.
Size PackBeginChunk(Handle h, uint32_t tag);
void PackEndChunk(Handle h, Size lengthOffset);

// An engine text without its format prefix (byte 1 ... byte 2).
std::string ShareText(const char* text);

// Every used instrument's name and a blank.
std::string CollectInstrumentNames(Partition score);
// One staff entry, in a new handle (null without memory).
Handle BuildStaffPackage(MusicDocument* document, Portee staff);
// 0 to 1000.
int16_t ComputeShareQuality(MusicDocument* document, int32_t sourceKind, int16_t penalty);
// Writes the package through the engine stream's WriteBytes, which the
// caller has pointed at memory. Nothing is written without a document;
// the result is then true too.
bool BuildSharePackage(MusicDocument* document, const char* fileName, int32_t sourceKind,
                       SharePictureProc picture, void* pictureArgument);

// ---- The thumbnail ----
// The size a picture of width x height gets, fitted into 220 x 220.
void FitThumbnail(int32_t width, int32_t height, int32_t* columns, int32_t* rows);
// The 16 grey levels (0 black to 15 white) of a 24-bit picture at a size.
std::vector<uint8_t> ThumbnailLevels(GWorldPtr picture, int32_t rows, int32_t columns);
// The levels coded, after their little-endian height and width.
std::vector<uint8_t> EncodeThumbnail(const std::vector<uint8_t>& levels, int32_t rows, int32_t columns);
// A new handle holding the thumbnail of the picture at that size.
Handle MakeThumbnail(GWorldPtr picture, int32_t rows, int32_t columns);
// The levels of a coded thumbnail; false for one that is empty, larger
// than kLargestThumbnailSide a side, or whose bits end before its pixels.
bool DecodeThumbnail(const uint8_t* bytes, size_t size, int32_t* rows, int32_t* columns,
                     std::vector<uint8_t>* levels);
// A new 24-bit offscreen of the thumbnail, or null.
GWorldPtr PictureToBitmap24(Handle thumbnail);

// ---- The server mode's side ----
// Posts name, "/" and the package; true when the server accepted it.
bool PostSharePackage(const char* name, MusicDocument* document, int32_t sourceKind, SharePictureProc picture,
                      void* pictureArgument);
// Opens the MusicXML as a score of the engine's document and posts its
// package (after jobName and "/" when given, else after fileName and "/");
// a score that cannot be opened is answered with the name and "/" alone,
// and false. True when the server accepted the package.
bool PublishConvertedScore(const char* fileName, const char* jobName, const char* musicXML,
                           SharePictureProc picture, void* pictureArgument);
// Asks the server for the next job and writes it, new, into folder (ending
// in '/'); its cleaned name goes into fileName. 1 when a file was written,
// 0 when the answer named a file that could not be written or was refused,
// -1 when there is no job.
int FetchServerJobFile(const char* folder, char* fileName, size_t capacity);
// The same steps on an answer already received (size bytes).
int StoreServerJobAnswer(const char* answer, size_t size, const char* folder, char* fileName, size_t capacity);
// FetchServerJobFile for the server mode's table, whose loop reads 0 as
// "no file, ask again in a minute" and any other value but 1 as a server
// error that ends the mode: no job or no answer is 0, a job that could not
// be stored is -1, so that a bad job folder does not loop; so is a sharing
// server left unset, for which no job can come.
int FetchServerModeJob(const char* folder, char* fileName, size_t capacity);
// The mapping alone: a result of FetchServerJobFile in the loop's terms.
int ServerModeJobResult(int fetched);
