// Last-write times of files, as system file times (100-nanosecond units
// since 1601) and as FAT date and time words (two-second steps). FAT words
// carry no time zone; they are read and written as UTC, so a time copied
// through them comes back the same, rounded down to even seconds.
#include "platform/files_posix.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"

namespace {

// Converts last-write times between three forms: the platform's seconds since 1970, FileTime units
// since 1601, and packed FAT words. Conversions to and from FAT words go through a count of days
// since 1970, made by DaysFromCivil and undone by CivilFromDays. The path calls resolve the name
// first and then read or set the time through the platform layer. CopyFileModTime joins them all,
// so a copied time passes through FAT words and loses its odd second.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr int64_t kUnitsPerSecond = 10000000LL;

// Days from 1 January 1970 to a date. Years are counted from March, which puts the leap day at the
// end: 1 January 1980 is day 306 of the year begun in March 1979, and the result is 3652.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // An era is 400 years, or 146097 days. The shift by 399 rounds down for negative years, where
  // plain division would round towards zero.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The term with 153 gives the days before each month counted from March: 0, 31, 61, 92 and so
  // on.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: day 3652 becomes era 4, year 379 of it and day 306, which is 1
// January 1980.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take the leap days out before the division; without them the last days of a
  // leap year would fall into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

unsigned DaysInMonth(int64_t year, unsigned month) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month indexes the table, so it has to be 1 to 12; DosTimeToFileTime tests that before it
  // calls.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool FileTimeToDosTime(FileTime time, uint16_t* fatDate, uint16_t* fatTime) {
  int64_t seconds = static_cast<int64_t>(time / kUnitsPerSecond) - kSecondsFrom1601To1970;
  // Rounds down, so a time before 1970 falls in the day it belongs to: -1 second is day -1, second
  // 86399.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t inDay = seconds - days * 86400;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, &year, &month, &day);
  // The year has seven bits, so 1980 + 127 = 2107 is the last one. 1 January 1980 packs to 0 << 9
  // | 1 << 5 | 1 = 33.
  if (year < 1980 || year > 2107) return false;
  *fatDate = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  *fatTime = static_cast<uint16_t>(((inDay / 3600) << 11) | (((inDay / 60) % 60) << 5) | ((inDay % 60) / 2));
  return true;
}

bool DosTimeToFileTime(uint16_t fatDate, uint16_t fatTime, FileTime* time) {
  int64_t year = 1980 + (fatDate >> 9);
  unsigned month = (fatDate >> 5) & 15, day = fatDate & 31;
  unsigned hour = fatTime >> 11, minute = (fatTime >> 5) & 63, second = (fatTime & 31) * 2;
  // The bit fields can hold values no calendar has, such as month 0 or 15.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  // The seconds field reaches 31, which would mean 62 seconds.
  if (hour > 23 || minute > 59 || second > 59) return false;
  int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  *time = static_cast<FileTime>((seconds + kSecondsFrom1601To1970) * kUnitsPerSecond);
  return true;
}

bool GetFileTimeUtf8(const char* path, FileTime* lastWrite) {
  char resolved[kMaxLayerPath + 1];
  PlatformFileInfo info;
  if (!path || !path[0] || !ResolveLayerPath(path, resolved, sizeof resolved) ||
      PlatformFiles()->Stat(resolved, &info) != 0)
    return false;
  // An earlier time would give a negative count, which the unsigned FileTime would turn into a
  // date far in the future.
  if (info.modifiedSeconds < -kSecondsFrom1601To1970) return false;
  *lastWrite = static_cast<FileTime>((info.modifiedSeconds + kSecondsFrom1601To1970) * kUnitsPerSecond +
                                     info.modifiedNanoseconds / 100);
  return true;
}

bool SetFileDosTime(const char* path, uint16_t fatDate, uint16_t fatTime) {
  char resolved[kMaxLayerPath + 1];
  FileTime time;
  if (!path || !path[0] || !ResolveLayerPath(path, resolved, sizeof resolved) ||
      !DosTimeToFileTime(fatDate, fatTime, &time))
    return false;
  PlatformFileInfo info;
  if (PlatformFiles()->Stat(resolved, &info) != 0 || info.isFolder) return false;
  int64_t seconds = static_cast<int64_t>(time / kUnitsPerSecond) - kSecondsFrom1601To1970;
  return PlatformFiles()->SetModifiedTime(resolved, seconds) == 0;
}

bool CopyFileModTime(int16_t sourceFolder, const char* sourceName, int16_t targetFolder,
                     const char* targetName) {
  // The folder goes in as the volume, which PBHSetVol takes as the ID because folderID is 0 and
  // there is no name.
  FolderParamBlock source = {0, sourceFolder, nullptr};
  FileTime time;
  uint16_t fatDate, fatTime;
  // The source time is read before the folder changes again, since a relative name counts from the
  // current folder. The call ends with the target folder current, so a caller that needs its old
  // folder has to save it.
  if (PBHSetVol(&source) != noErr || !GetFileTimeUtf8(sourceName, &time) ||
      !FileTimeToDosTime(time, &fatDate, &fatTime))
    return false;
  FolderParamBlock target = {0, targetFolder, nullptr};
  if (PBHSetVol(&target) != noErr) return false;
  return SetFileDosTime(targetName, fatDate, fatTime);
}
