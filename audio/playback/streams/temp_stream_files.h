// The temporary files that hold the frames of audio streams (and the PCM
// of a render waiting for its encoder): a numbered table of records, each
// a uniquely named file in the user's private temporary folder, opened
// lazily, read and written at a position of its own, with a logical length
// that may run ahead of the bytes written.
#pragma once

#include <cstdint>

#include "toolbox/core/folders.h"

// One file of the table. Positions and lengths are 64-bit.
struct TempFileRecord {
  uint8_t inUse;
  uint8_t open;  // handle is valid
  char path[kFolderPathSize + 1];
  int64_t position;  // of the next read or write, kept while closed
  int handle;        // -1 when none
  int64_t logicalLength;  // -1 after each opening: none set
};

// The folder the files go in, set once by InitTempFolder (ID 0 until then).
extern int32_t gTempFolderID;
extern char gTempFolderPath[kFolderPathSize];
// The number in the next file name; one for the whole run, every attempt
// takes one.
extern long gTempFileCounter;

bool InitTempFolder();

// "Play" + name + counter + ".tmp" in the temporary folder, created new
// (never an existing file), left open, empty, at position 0. The record
// number, 0 on failure.
int16_t CreateTempFile(const char* name, int64_t expectedBytes);
// Closes and deletes the file and frees its record; 0 or less does nothing.
void TempDispose(int16_t file);

// Elements read or written; the position advances by the bytes of the
// whole elements.
int64_t ReadTempFile(void* buffer, int64_t elementSize, int64_t count, int16_t file);
int64_t WriteTempFile(const void* buffer, int64_t elementSize, int64_t count, int16_t file);
// 0, or -40 when the offset is refused.
int16_t SeekTempFile(int16_t file, int64_t offset);
// count copies of byte at the position; false when memory is short or a
// write fell short.
bool FillTempFile(int16_t file, uint8_t byte, int64_t count);
// The physical size; the position is unchanged.
int64_t GetTempFileSize(int16_t file);
int64_t GetTempFilePosition(int16_t file);
// A length below the one recorded cuts the file; a longer one is only
// recorded, and reads there give zeros.
void SetTempFileLength(int16_t file, int64_t bytes);
// A new record holding a copy of the bytes, both files left at the
// source's position; 0 on failure.
int16_t DupliqueFichierTemporaire(int16_t file);

// The handle is closed, the record keeps its position; the next operation
// opens the file for itself only.
void CloseTempFileHandle(int16_t file);
// Opens a closed record's file; the open flag.
bool EnsureTempFileOpen(int16_t file);

// The system layer of one record.
bool OpenTempFileHandle(int16_t file);
// origin 0 start, 1 current, 2 end; 0 or -40.
int16_t SetTempFilePointer(int16_t file, int64_t distance, int origin);
// Whole elements read; past the file's end, up to a recorded logical
// length, the file is extended and zeros are read.
int64_t TempFileRead(void* buffer, int64_t elementSize, int64_t count, int16_t file);
// Cuts or extends the file; 0 or -40.
int16_t TruncateTempFile(int16_t file, int64_t bytes);
int64_t GetTempFileEnd(int16_t file);
