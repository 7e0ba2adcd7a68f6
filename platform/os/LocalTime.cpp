#include "platform/os/LocalTime.h"

#include <mutex>
#include <time.h>

namespace pressglint {

namespace {

std::mutex gClockMutex;
TClock gClock;

} // namespace

TLocalDateTime LocalDateTimeOf(std::time_t t) {
    // tzset() picks up a TZ changed since the last call; localtime_r alone need not.
    ::tzset();
    struct tm tm {};
    TLocalDateTime result;
    if (::localtime_r(&t, &tm) == nullptr) {
        return result;
    }
    result.Year = tm.tm_year + 1900;
    result.Month = tm.tm_mon + 1;
    result.Day = tm.tm_mday;
    result.Hour = tm.tm_hour;
    result.Minute = tm.tm_min;
    result.Second = tm.tm_sec;
    result.UtcOffsetMinutes = static_cast<int>(tm.tm_gmtoff / 60);
    return result;
}

TLocalDateTime Now() {
    TClock clock;
    {
        std::lock_guard lock(gClockMutex);
        clock = gClock;
    }
    if (clock) {
        return LocalDateTimeOf(clock());
    }
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    TLocalDateTime result = LocalDateTimeOf(ts.tv_sec);
    result.Millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return result;
}

void SetClock(TClock clock) {
    std::lock_guard lock(gClockMutex);
    gClock = std::move(clock);
}

} // namespace pressglint
