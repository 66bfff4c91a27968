/*
 * Keeps bulk data in numbered temporary files, reached through a table of records that hold each
 * file's path, descriptor and position. Reads and writes go to the position kept in the record, so
 * it survives closing the descriptor. The outer calls open a closed file for a single operation
 * through OperationHandle, while the lower ones, such as TempFileRead and SetTempFilePointer, need
 * it open already. A number is valid from CreateTempFile, which finds the folder on first use,
 * until TempDispose. The table has no lock of its own, so calls must not overlap.
 */
#include "audio/playback/streams/temp_stream_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/model/engine_messages.h"

// 0 until InitTempFolder has succeeded; CreateTempFile tests it to know whether the folder must
// still be found.
int32_t gTempFolderID = 0;
char gTempFolderPath[kFolderPathSize] = "";
// Shared by all names and raised on every attempt, failed ones included.
long gTempFileCounter = 0;

namespace {

constexpr int16_t kSeekError = -40;
// Tested only after a failed attempt: beyond it, each CreateTempFile call still gets one try with
// a fresh number.
constexpr long kLastCounter = 10000;
constexpr int64_t kFillBufferBytes = 1048576;
constexpr int64_t kCopyPieceBytes = 5 * 1048576;
// Record numbers are int16_t, so the table's size must fit in one.
constexpr int16_t kMostRecords = 32767;

// Record 0 is never given out.
std::vector<TempFileRecord> gTempFiles;

// The pointer leads into the vector and dies when TakeRecord grows the table. Don't hold it across
// CreateTempFile; keep the number and look it up again.
TempFileRecord* Record(int16_t file) {
  if (file <= 0 || file >= static_cast<int16_t>(gTempFiles.size())) return nullptr;
  TempFileRecord* r = &gTempFiles[static_cast<size_t>(file)];
  return r->inUse ? r : nullptr;
}

// A handle of -1 means no descriptor, and a logicalLength of -1 that no length has been set, so
// reads don't extend the file.
TempFileRecord EmptyRecord() {
  TempFileRecord r{};
  r.handle = -1;
  r.logicalLength = -1;
  return r;
}

// The first free record from 1, the table grown by 2 when all are taken;
// 0 when the table is full.
int16_t TakeRecord() {
  if (gTempFiles.empty()) gTempFiles.assign(2, EmptyRecord());
  for (size_t i = 1; i < gTempFiles.size(); ++i)
    if (!gTempFiles[i].inUse) return static_cast<int16_t>(i);
  // The size stays even, so growth stops at 32766 records and 32765 is the highest number given
  // out.
  if (gTempFiles.size() + 2 > static_cast<size_t>(kMostRecords)) return 0;
  gTempFiles.resize(gTempFiles.size() + 2, EmptyRecord());
  // The first of the two new records: growing from 2 to 4 gives 2 and leaves 3 for the next call.
  // It isn't marked here; the caller sets inUse once the file exists.
  return static_cast<int16_t>(gTempFiles.size() - 2);
}

// A closed record's file is opened for one operation and closed after it;
// an open one stays as it is.
class OperationHandle {
 public:
  explicit OperationHandle(int16_t file) : file_(file), record_(Record(file)) {
    // Only a file opened here is closed by the destructor, so one held open by EnsureTempFileOpen
    // stays open across operations.
    if (record_ && !record_->open) opened_ = OpenTempFileHandle(file);
  }
  ~OperationHandle() {
    if (opened_) CloseTempFileHandle(file_);
  }
  OperationHandle(const OperationHandle&) = delete;
  OperationHandle& operator=(const OperationHandle&) = delete;
  // Null both for an unknown number and for a file that couldn't be opened, so callers need a
  // single test.
  TempFileRecord* record() const { return record_ && record_->open ? record_ : nullptr; }

 private:
  int16_t file_;
  TempFileRecord* record_;
  bool opened_ = false;
};

// Bytes read at offset until the count or the end of the file.
int64_t ReadAt(int fd, uint8_t* buffer, int64_t count, int64_t offset) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, buffer + done, static_cast<size_t>(count - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// Returns the bytes that got written before an error, so a full disk shows as a short count.
// Writing past the end leaves a gap that reads as zeros.
int64_t WriteAt(int fd, const uint8_t* buffer, int64_t count, int64_t offset) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = pwrite(fd, buffer + done, static_cast<size_t>(count - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// elementSize x count in bytes; false when either is negative or the
// product overflows.
bool ByteCount(int64_t elementSize, int64_t count, int64_t* bytes) {
  // Dividing the limit keeps the test itself from overflowing. An element size of 0 is refused
  // too, which protects the callers' division by it.
  if (elementSize <= 0 || count < 0 || count > INT64_MAX / elementSize) return false;
  *bytes = elementSize * count;
  return true;
}

}  // namespace

// Tries the "temp" folder first, then one under the "pref" folder. The globals are set only at the
// end, so after a failure the ID is still 0 and the next CreateTempFile tries again.
bool InitTempFolder() {
  int16_t volume = 0;
  int32_t folderID = 0;
  if (FindFolder(FourCharCode("temp"), true, &volume, &folderID) != noErr) {
    // The settings folder's own "Tmp/".
    char path[kFolderPathSize] = "";
    if (FindFolder(FourCharCode("pref"), true, &volume, &folderID) != noErr ||
        !FolderPathFromID(folderID, path) || std::strlen(path) + 4 >= sizeof path) {
      ReportError("Can't create folder '%s'", "Tmp/");
      return false;
    }
    std::strcat(path, "Tmp/");
    // The folder is made current so that its ID can be asked for below; the previous current
    // folder is not put back.
    if (!CreateFolderPath(path) || SetCurrentFolderByName(path, kLayerVolume) != noErr) {
      ReportError("Can't create folder '%s'", "Tmp/");
      return false;
    }
    GetCurrentFolder(nullptr, nullptr, &folderID);
  }
  char path[kFolderPathSize] = "";
  if (!FolderPathFromID(folderID, path) || !path[0]) {
    ReportError("Can't create folder '%s'", "Tmp/");
    return false;
  }
  gTempFolderID = folderID;
  std::snprintf(gTempFolderPath, sizeof gTempFolderPath, "%s", path);
  return true;
}

int16_t CreateTempFile(const char* name, int64_t expectedBytes) {
  if (!name) name = "";
  if (gTempFolderID == 0 && !InitTempFolder()) return 0;
  const int16_t file = TakeRecord();
  if (file == 0) {
    ReportError("Error : can't create temporary file '%.31s'", name);
    return 0;
  }
  TempFileRecord r = EmptyRecord();
  // Each name is made new: an existing file, or a link planted under the
  // name, is never opened, and the next number is tried.
  for (;;) {
    // The folder path must end in a slash, as nothing is put between it and the name. "DupFile"
    // with the counter at 12 gives "PlayDupFile12.tmp".
    const int n = std::snprintf(r.path, sizeof r.path, "%s%s%s%ld.tmp", gTempFolderPath, "Play", name,
                                gTempFileCounter++);
    // A path cut short by the buffer counts as a failed attempt, like a name already taken.
    if (n > 0 && static_cast<size_t>(n) < sizeof r.path) {
      r.handle = open(r.path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (r.handle >= 0) break;
    }
    if (gTempFileCounter >= kLastCounter) {
      ReportError("Error : impossible to create a valid temporary file");
      return 0;
    }
  }
  r.inUse = 1;
  r.open = 1;
  // Stored only now that the file is open, so the failing exits above leave the table's record
  // free.
  gTempFiles[static_cast<size_t>(file)] = r;
  if (expectedBytes > 0) {
    SeekTempFile(file, expectedBytes);
    SeekTempFile(file, 0);
  }
  return file;
}

// 0 or less means no file and is ignored, while a number not in use is reported. Afterwards the
// number can be given to another file, so no copy of it may be kept.
void TempDispose(int16_t file) {
  if (file <= 0) return;
  TempFileRecord* r = Record(file);
  if (!r) {
    ReportError("TempDispose:File not in use");
    return;
  }
  CloseTempFileHandle(file);
  if (unlink(r->path) != 0) ReportError("Can't remove temp file '%s'", r->path);
  *r = EmptyRecord();
}

int64_t ReadTempFile(void* buffer, int64_t elementSize, int64_t count, int16_t file) {
  OperationHandle h(file);
  TempFileRecord* r = h.record();
  if (!r || !buffer) return 0;
  const int64_t elements = TempFileRead(buffer, elementSize, count, file);
  // Only whole elements count. With 10 bytes left and elements of 4, the result is 2 and the
  // position moves by 8.
  r->position += elements * elementSize;
  return elements;
}

int64_t WriteTempFile(const void* buffer, int64_t elementSize, int64_t count, int16_t file) {
  OperationHandle h(file);
  TempFileRecord* r = h.record();
  int64_t bytes = 0;
  if (!r || !buffer || !ByteCount(elementSize, count, &bytes)) return 0;
  const int64_t written = WriteAt(r->handle, static_cast<const uint8_t*>(buffer), bytes, r->position);
  // Bytes of an element written in part stay in the file uncounted, and the next write goes over
  // them.
  const int64_t elements = written / elementSize;
  r->position += elements * elementSize;
  return elements;
}

int16_t SeekTempFile(int16_t file, int64_t offset) {
  OperationHandle h(file);
  if (!h.record()) return 0;
  return SetTempFilePointer(file, offset, 0);
}

// Writes from the current position on and leaves it after the run. Runs under 16 bytes skip the
// buffer; a longer one reuses at most 1 MiB, so 2.5 MiB takes three writes.
bool FillTempFile(int16_t file, uint8_t byte, int64_t count) {
  if (count <= 0) return true;
  if (count < 16) {
    for (int64_t i = 0; i < count; ++i)
      if (WriteTempFile(&byte, 1, 1, file) != 1) return false;
    return true;
  }
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(static_cast<size_t>(std::min(count, kFillBufferBytes)), byte);
  } catch (const std::bad_alloc&) {
    ReportMessageByCode(405);
    return false;
  }
  for (int64_t left = count; left > 0;) {
    const int64_t piece = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
    if (WriteTempFile(buffer.data(), 1, piece, file) != piece) return false;
    left -= piece;
  }
  return true;
}

// The size on disk, which can be less than a length set by SetTempFileLength.
int64_t GetTempFileSize(int16_t file) {
  OperationHandle h(file);
  return h.record() ? GetTempFileEnd(file) : 0;
}

int64_t GetTempFilePosition(int16_t file) {
  const TempFileRecord* r = Record(file);
  return r ? r->position : 0;
}

void SetTempFileLength(int16_t file, int64_t bytes) {
  OperationHandle h(file);
  TempFileRecord* r = h.record();
  if (!r || bytes < 0) return;
  // Only shrinking touches the disk. A length set to 1000 and then to 400 cuts the file; going
  // from 400 to 1000 is just noted, and TempFileRead extends the file when a read needs it.
  if (bytes < r->logicalLength) TruncateTempFile(file, bytes);
  r->logicalLength = bytes;
}

int16_t DupliqueFichierTemporaire(int16_t file) {
  if (!Record(file)) return 0;
  const int64_t size = GetTempFileSize(file);
  // Creating the copy may move the table, so this function works with file numbers and keeps no
  // record pointer.
  const int16_t copy = CreateTempFile("DupFile", size);
  if (copy == 0) return 0;
  std::vector<uint8_t> piece;
  try {
    // At least one byte even for an empty source: with a piece of 0 the loop below would never see
    // a read shorter than the piece and would not end.
    piece.resize(static_cast<size_t>(std::clamp<int64_t>(size, 1, kCopyPieceBytes)));
  } catch (const std::bad_alloc&) {
    ReportMessageByCode(405);
    TempDispose(copy);
    return 0;
  }
  // The copying moves the source's position, so it is put back on success and on a write error;
  // the finished copy gets the same one.
  const int64_t remembered = GetTempFilePosition(file);
  SeekTempFile(file, 0);
  const auto pieceBytes = static_cast<int64_t>(piece.size());
  for (;;) {
    const int64_t n = ReadTempFile(piece.data(), 1, pieceBytes, file);
    if (n > 0 && WriteTempFile(piece.data(), 1, n, copy) != n) {
      ReportError("DupliqueFichierTemporaire: write error");
      SeekTempFile(file, remembered);
      TempDispose(copy);
      return 0;
    }
    // A short read marks the end. A source of exactly 5 MiB takes a second read, of 0 bytes, to
    // get here.
    if (n < pieceBytes) break;
  }
  SeekTempFile(file, remembered);
  SeekTempFile(copy, remembered);
  return copy;
}

// Path and position stay in the record, so the file can be reopened and carry on where it was.
void CloseTempFileHandle(int16_t file) {
  TempFileRecord* r = Record(file);
  if (!r || !r->open) return;
  close(r->handle);
  r->handle = -1;
  r->open = 0;
}

// The file then stays open until CloseTempFileHandle, which spares an open and a close around each
// operation.
bool EnsureTempFileOpen(int16_t file) {
  TempFileRecord* r = Record(file);
  if (!r) return false;
  if (!r->open) OpenTempFileHandle(file);
  return r->open != 0;
}

bool OpenTempFileHandle(int16_t file) {
  TempFileRecord* r = Record(file);
  if (!r) return false;
  if (r->open) return true;
  // The file is made again when it went missing, never through a link.
  const int fd = open(r->path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  r->handle = fd;
  r->open = 1;
  // A length noted earlier doesn't outlast a reopening; the size on disk counts until a new one is
  // set.
  r->logicalLength = -1;
  return true;
}

int16_t SetTempFilePointer(int16_t file, int64_t distance, int origin) {
  TempFileRecord* r = Record(file);
  if (!r || !r->open) return 0;
  int64_t base = 0;
  switch (origin) {
    case 0:
      break;
    case 1:
      base = r->position;
      break;
    case 2:
      base = GetTempFileEnd(file);
      break;
    default:
      return kSeekError;
  }
  // base is never negative, so only a positive distance can overflow. From position 100 with
  // origin 1, -30 gives 70 and -101 is refused with the position unchanged.
  if ((distance > 0 && base > INT64_MAX - distance) || base + distance < 0) return kSeekError;
  // Only the record changes, and the position may lie past the end of the file.
  r->position = base + distance;
  return 0;
}

// Leaves the position alone; ReadTempFile advances it.
int64_t TempFileRead(void* buffer, int64_t elementSize, int64_t count, int16_t file) {
  TempFileRecord* r = Record(file);
  int64_t bytes = 0;
  if (!r || !r->open || !buffer || !ByteCount(elementSize, count, &bytes)) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = ReadAt(r->handle, out, bytes, r->position);
  if (done < bytes && r->logicalLength >= 0) {
    // The logical length runs ahead of the bytes written: the file is
    // extended to it and the gap reads as zeros.
    TruncateTempFile(file, r->logicalLength);
    // Goes on where the first read stopped. With 1000 bytes on disk and a logical length of 4000,
    // a read of 1500 from 0 gets 1000 bytes, then 500 zeros.
    done += ReadAt(r->handle, out + done, bytes - done, r->position + done);
  }
  return done / elementSize;
}

// Cuts or extends the file to exactly this size; the position and logicalLength are left to the
// caller.
int16_t TruncateTempFile(int16_t file, int64_t bytes) {
  TempFileRecord* r = Record(file);
  if (!r || !r->open || bytes < 0) return kSeekError;
  return ftruncate(r->handle, static_cast<off_t>(bytes)) == 0 ? 0 : kSeekError;
}

int64_t GetTempFileEnd(int16_t file) {
  TempFileRecord* r = Record(file);
  struct stat st {};
  if (!r || !r->open || fstat(r->handle, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}
