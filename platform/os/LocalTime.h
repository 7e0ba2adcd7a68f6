#pragma once
/// \file
/// Local date and time with the UTC offset (daylight saving included). The clock is
/// injectable so tests can pin dates byte for byte.

#include <cstdint>
#include <ctime>
#include <functional>

namespace pressglint {

struct TLocalDateTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    int Millisecond = 0;
    int UtcOffsetMinutes = 0; ///< local time minus UTC, in minutes (east positive)
};

/// The local time for `t` in the process's time zone (TZ honoured).
TLocalDateTime LocalDateTimeOf(std::time_t t);
/// Now, from the injectable clock.
TLocalDateTime Now();

using TClock = std::function<std::time_t()>;
/// Replaces the clock (an empty function restores the system clock).
void SetClock(TClock clock);

} // namespace pressglint
