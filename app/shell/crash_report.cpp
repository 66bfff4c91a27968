// The report of a crash: built and written with async-signal-safe calls
// only (no allocation, no stdio, no locale), since it runs inside the
// handler of a fatal signal.
#include "app/shell/crash_report.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>

#include "toolbox/core/startup.h"

volatile uint8_t gCrashReportDone = 0;
CrashReportSettings gCrashSettings = {kCrashSupportAddress, "Talvex Application", "", 0, 0, ""};

namespace {

// Appends text to a fixed buffer, cutting at its end.
struct ReportWriter {
  char* buffer;
  size_t capacity;
  size_t length;

  void Put(const char* text) {
    if (!text) return;
    while (*text && length + 1 < capacity) buffer[length++] = *text++;
    buffer[length] = 0;
  }
  void Hex(uint64_t value, int minDigits) {
    char digits[17];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 15];
      value >>= 4;
    } while (value && n < 16);
    while (n < minDigits && n < 16) digits[n++] = '0';
    char text[17];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = 0;
    Put(text);
  }
  void Decimal(long value, int minDigits) {
    char digits[24];
    int n = 0;
    bool negative = value < 0;
    unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude && n < 22);
    while (n < minDigits && n < 22) digits[n++] = '0';
    char text[24];
    int at = 0;
    if (negative) text[at++] = '-';
    for (int i = 0; i < n; ++i) text[at++] = digits[n - 1 - i];
    text[at] = 0;
    Put(text);
  }
  void Line(const char* label, uint64_t value) {
    Put(label);
    Hex(value, 8);
    Put("\n");
  }
};

// Copies memory that may be unreadable: the kernel checks the address
// instead of a second fault ending the report.
bool ReadMemory(uintptr_t address, void* out, size_t count) {
  iovec local = {out, count};
  iovec remote = {reinterpret_cast<void*>(address), count};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(count);
}

// Civil date of a count of days since 1970-01-01.
void CivilDate(long days, long* year, int* month, int* day) {
  days += 719468;
  long era = (days >= 0 ? days : days - 146096) / 146097;
  long dayOfEra = days - era * 146097;
  long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  long mp = (5 * dayOfYear + 2) / 153;
  *day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

void PutRegisters(ReportWriter& w, int signalNumber, const void* context) {
#if defined(__x86_64__)
  if (!context) return;
  const auto* uc = static_cast<const ucontext_t*>(context);
  const greg_t* r = uc->uc_mcontext.gregs;
  if (signalNumber != SIGSEGV && uc->uc_mcontext.fpregs) {
    w.Line("CWFLAG: ", uc->uc_mcontext.fpregs->cwd);
    w.Line("SWFLAG: ", uc->uc_mcontext.fpregs->swd);
  }
  uint64_t segments = static_cast<uint64_t>(r[REG_CSGSFS]);
  w.Line("GS: ", (segments >> 16) & 0xFFFF);
  w.Line("FS: ", (segments >> 32) & 0xFFFF);
  w.Line("CS : ", segments & 0xFFFF);
  static constexpr struct {
    const char* label;
    int index;
  } kRegisters[] = {
      {"RDI: ", REG_RDI}, {"RSI: ", REG_RSI}, {"RBX: ", REG_RBX}, {"RDX: ", REG_RDX},
      {"RCX: ", REG_RCX}, {"RAX: ", REG_RAX}, {"RBP: ", REG_RBP}, {"RIP: ", REG_RIP},
      {"FL: ", REG_EFL},  {"SP: ", REG_RSP},  {"R8: ", REG_R8},   {"R9: ", REG_R9},
      {"R10: ", REG_R10}, {"R11: ", REG_R11}, {"R12: ", REG_R12}, {"R13: ", REG_R13},
      {"R14: ", REG_R14}, {"R15: ", REG_R15},
  };
  for (const auto& reg : kRegisters) w.Line(reg.label, static_cast<uint64_t>(r[reg.index]));
#else
  (void)w;
  (void)signalNumber;
  (void)context;
#endif
}

bool InstructionAndStack(const void* context, uintptr_t* ip, uintptr_t* sp) {
#if defined(__x86_64__)
  if (!context) return false;
  const auto* uc = static_cast<const ucontext_t*>(context);
  *ip = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  *sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
  return true;
#else
  (void)context;
  (void)ip;
  (void)sp;
  return false;
#endif
}

}  // namespace

size_t BuildCrashReport(char* buffer, size_t capacity, int signalNumber, uintptr_t faultAddress,
                        const void* context) {
  if (capacity == 0) return 0;
  ReportWriter w = {buffer, capacity, 0};
  buffer[0] = 0;
  w.Put("--------------------------------\n");
  w.Put("Please e-mail this report to ");
  w.Put(gCrashSettings.supportAddress);
  w.Put("\n");
  w.Put("PROGRAM: ");
  w.Put(gCrashSettings.programName);
  w.Put("\nVERSION: ");
  w.Put(gCrashSettings.versionText);
  w.Put("\nCOMPILED: " __DATE__ " " __TIME__ "\n");
  w.Put("OS: LINUX\nOSVERSION: ");
  w.Decimal(gCrashSettings.systemMajor, 2);
  w.Put(".");
  w.Decimal(gCrashSettings.systemMinor, 2);
  w.Put("\nDATE: ");
  timespec now = {0, 0};
  clock_gettime(CLOCK_REALTIME, &now);
  long seconds = static_cast<long>(now.tv_sec);
  long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  long secondOfDay = seconds - days * 86400;
  long year;
  int month, day;
  CivilDate(days, &year, &month, &day);
  w.Decimal(month, 2);
  w.Put("/");
  w.Decimal(day, 2);
  w.Put("/");
  w.Decimal(year, 2);
  w.Put(" ");
  w.Decimal(secondOfDay / 3600, 2);
  w.Put(":");
  w.Decimal(secondOfDay / 60 % 60, 2);
  w.Put("\n");
  w.Line("TYPE: ", static_cast<uint64_t>(signalNumber));
  w.Line("ADDRESS: ", faultAddress);
  PutRegisters(w, signalNumber, context);
  w.Line("ADDR_WINMAIN: ", reinterpret_cast<uintptr_t>(&WinMain));

  uintptr_t ip = 0;
  uintptr_t sp = 0;
  if (InstructionAndStack(context, &ip, &sp)) {
    w.Put("INSTR: ");
    uint8_t code[30];
    if (ReadMemory(ip, code, sizeof code)) {
      for (uint8_t byte : code) w.Hex(byte, 2);
    } else {
      w.Put("??");
    }
    for (int line = 0; line < 8; ++line) {
      w.Put("\nSTK");
      w.Decimal(line + 1, 1);
      w.Put(": ");
      for (int i = 0; i < 8; ++i) {
        uint64_t word;
        if (!ReadMemory(sp + static_cast<uintptr_t>((line * 8 + i) * 8), &word, sizeof word)) {
          w.Put("?? ");
          continue;
        }
        w.Hex(word, 8);
        w.Put(" ");
      }
    }
    w.Put("\n");
  }
  return w.length;
}

void WriteCrashLog(const char* folder, int signalNumber, uintptr_t faultAddress,
                   const void* context) {
  if (__atomic_exchange_n(&gCrashReportDone, static_cast<uint8_t>(1), __ATOMIC_SEQ_CST)) return;
  char report[kCrashReportSize];
  size_t length = BuildCrashReport(report, sizeof report, signalNumber, faultAddress, context);

  // Without a settings folder there is nowhere safe to write.
  if (!folder[0]) return;
  char path[kCrashPathSize];
  size_t at = 0;
  for (const char* c = folder; *c && at + 1 < sizeof path; ++c) path[at++] = *c;
  for (const char* c = "crash.log"; *c && at + 1 < sizeof path; ++c) path[at++] = *c;
  path[at] = 0;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t done = 0;
  while (done < length) {
    ssize_t n = write(fd, report + done, length - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

void UrlEncodeForm(char* text, size_t capacity) {
  if (capacity == 0) return;
  char encoded[kCrashReportSize];
  size_t limit = capacity < sizeof encoded ? capacity : sizeof encoded;
  size_t at = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    if (*c == '\r') continue;
    bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    size_t needed = plain || *c == ' ' ? 1 : 3;
    if (at + needed + 1 > limit) break;
    if (plain) {
      encoded[at++] = static_cast<char>(*c);
    } else if (*c == ' ') {
      encoded[at++] = '+';
    } else {
      encoded[at++] = '%';
      encoded[at++] = "0123456789ABCDEF"[*c >> 4];
      encoded[at++] = "0123456789ABCDEF"[*c & 15];
    }
  }
  encoded[at] = 0;
  std::memcpy(text, encoded, at + 1);
}
