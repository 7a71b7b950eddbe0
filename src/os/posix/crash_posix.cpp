#include "os/crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <ctime>

namespace kelm::os {

namespace {

constexpr std::array kSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Filled before any crash, so that the handler needs no allocation.
char logPathText[4096];
long utcOffsetSeconds = 0;  // of local time at the installation
std::array<char, 64 * 1024> alternateStack;

// Digits of `value` into `out`, at least `width` of them; the count written.
std::size_t putNumber(char* out, long long value, int width) {
  char digits[24];
  int n = 0;
  const bool negative = value < 0;
  unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
  do {
    digits[n++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0 || n < width);
  std::size_t i = 0;
  if (negative) out[i++] = '-';
  while (n > 0) out[i++] = digits[--n];
  return i;
}

// "YYYY-MM-DD HH:MM:SS " of local time, as the log's lines begin, without localtime (which is not
// safe in a signal handler): the civil date of the day count.
std::size_t putStamp(char* out) {
  const long long seconds = static_cast<long long>(::time(nullptr)) + utcOffsetSeconds;
  long long days = seconds / 86400;
  long long inDay = seconds % 86400;
  if (inDay < 0) {
    inDay += 86400;
    --days;
  }
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long monthIndex = (5 * dayOfYear + 2) / 153;
  const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  std::size_t i = putNumber(out, year, 4);
  out[i++] = '-';
  i += putNumber(out + i, month, 2);
  out[i++] = '-';
  i += putNumber(out + i, day, 2);
  out[i++] = ' ';
  i += putNumber(out + i, inDay / 3600, 2);
  out[i++] = ':';
  i += putNumber(out + i, inDay / 60 % 60, 2);
  out[i++] = ':';
  i += putNumber(out + i, inDay % 60, 2);
  out[i++] = ' ';
  return i;
}

void onCrash(int signal) {
  const int fd = ::open(logPathText, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) {
    char line[128];
    std::size_t n = putStamp(line);
    constexpr std::string_view kText = "crash: signal ";
    std::memcpy(line + n, kText.data(), kText.size());
    n += kText.size();
    n += putNumber(line + n, signal, 1);
    line[n++] = '\n';
    (void)!::write(fd, line, n);
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
  }
  // The default action for the signal, raised again when the handler returns.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void installCrashHandler(std::string_view logPath, std::string_view /*dumpDir*/) {
  if (logPath.size() >= sizeof logPathText) return;
  std::memcpy(logPathText, logPath.data(), logPath.size());
  logPathText[logPath.size()] = '\0';
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  utcOffsetSeconds = local.tm_gmtoff;
  // The first backtrace loads what it needs; in the handler it must not.
  void* frame[1];
  (void)::backtrace(frame, 1);
  // A crash by a stack overflow has no stack left for its handler.
  stack_t stack{};
  stack.ss_sp = alternateStack.data();
  stack.ss_size = alternateStack.size();
  (void)::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = onCrash;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  ::sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace kelm::os
