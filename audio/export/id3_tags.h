// The tags of an exported MP3 file: an ID3v2.3 tag in front of the first
// frame, assembled in memory (title, composer, remarks, year, the program,
// and a lyrics staff's lyrics both timed and as plain text), and the
// 128-byte ID3v1 tag after the last frame.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "toolbox/core/memory.h"

// Text encodings of the ID3v2 frames: 0 Windows Latin, 1 UTF-16 with a
// byte-order mark (little-endian), 2 UTF-16 big-endian, 3 UTF-8.
constexpr int32_t kId3Latin = 0;
constexpr int32_t kId3Utf16 = 1;
constexpr int32_t kId3Utf16BigEndian = 2;
constexpr int32_t kId3Utf8 = 3;

constexpr int kId3v1Size = 128;

// The whole ID3v2 tag in a new handle (null without memory). SYLT and USLT
// come only with a lyrics staff that shows its lyrics, each when its switch
// is on.
Handle BuildID3v2Tag(MusicDocument* document, int32_t encoding, Portee lyricsStaff, bool syncLyrics, bool rawLyrics);
// Builds the tag and writes it at the stream's position.
void WriteID3v2Tag(MusicDocument* document, int32_t encoding, Portee lyricsStaff, bool syncLyrics, bool rawLyrics);
// The 128 bytes of the ID3v1 tag.
void BuildID3v1Tag(MusicDocument* document, uint8_t tag[kId3v1Size]);
// Builds the tag and writes it at the stream's position.
void WriteID3v1Tag(MusicDocument* document);

// Building blocks: each appends to a growable handle.
void AppendId3Byte(Handle h, uint8_t value);
void AppendId3Zero16(Handle h);
void AppendId3BE32(Handle h, uint32_t value);
// The UTF-8 text in the encoding with its terminator; nothing for an
// encoding outside 0 to 3.
void AppendId3Text(Handle h, const char* text, int32_t encoding);
// Frame id, content size, two zero flag bytes and the content; the content
// handle is disposed.
void AppendId3Frame(Handle tag, const char id[5], Handle content);

// The SYLT entries of a staff: each lyric word of line 1 under its note,
// cleaned of editing marks, with its time in milliseconds.
void BuildStaffLyricsFrame(Partition score, int32_t encoding, Portee staff, Handle content);
// The USLT text of a staff: line 1's whole lyric text, line feeds ending
// its lines.
void AppendUnsyncLyrics(int32_t encoding, Portee staff, Handle content);
