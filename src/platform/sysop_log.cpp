#include "platform/sysop_log.h"

#include <cstring>
#include <ctime>

namespace quelm {

namespace {

constexpr int kLineLimit = 2048;

// Appends text, as much as fits, leaving room for the line's end.
void Put(char* line, int& length, const char* text) {
  while (*text != '\0' && length < kLineLimit - 2) line[length++] = *text++;
}

void PutDigits(char* line, int& length, long value, int width) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 || count < width);
  while (count > 0 && length < kLineLimit - 2) line[length++] = digits[--count];
}

// The time as YYYY-MM-DD HH:MM:SS in UTC: gmtime and the local time zone take
// locks that a signal handler must not, and several nodes' lines compare
// best in one time zone. The civil date from a day count is Howard Hinnant's.
void PutTime(char* line, int& length, long long seconds) {
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long day_of_era = days - era * 146097;
  const long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long long day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long long month_index = (5 * day_of_year + 2) / 153;
  const long long day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const long long month = month_index < 10 ? month_index + 3 : month_index - 9;
  const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  const long fields[] = {long(year),        long(month),          long(day),
                         long(rest / 3600), long(rest / 60 % 60), long(rest % 60)};
  const char* separators[] = {"-", "-", " ", ":", ":", " UTC"};
  for (int i = 0; i < 6; ++i) {
    PutDigits(line, length, fields[i], i == 0 ? 4 : 2);
    Put(line, length, separators[i]);
  }
}

}  // namespace

NumberText::NumberText(long value) {
  int length = 0;
  if (value < 0) {
    text[length++] = '-';
    value = -value;
  }
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) text[length++] = digits[--count];
  text[length] = '\0';
}

// TIME<TAB>node N<TAB>ALIAS<TAB>EVENT: tabs, which no field holds, so that a
// sysop's tools can split the line.
void LogEvent(const SysopLog& log, std::initializer_list<const char*> event) {
  if (log.path[0] == '\0') return;
  char line[kLineLimit];
  int length = 0;
  PutTime(line, length, static_cast<long long>(std::time(nullptr)));
  Put(line, length, "\tnode ");
  if (log.node > 0) {
    PutDigits(line, length, log.node, 1);
  } else {
    Put(line, length, "-");
  }
  Put(line, length, "\t");
  Put(line, length, log.alias[0] != '\0' ? log.alias : "-");
  Put(line, length, "\t");
  for (const char* part : event) {
    // A line of the log is one line, whatever a message holds.
    for (const char* c = part; *c != '\0' && length < kLineLimit - 2; ++c) {
      const bool control = static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F;
      line[length++] = control ? ' ' : *c;
    }
  }
  line[length++] = '\n';
  AppendToLogFile(log.path, line, static_cast<std::size_t>(length), kLogSizeLimit,
                  log.makes_folder);
}

}  // namespace quelm
