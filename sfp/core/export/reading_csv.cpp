#include "export/reading_csv.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <system_error>

namespace {

constexpr double kFullScaleCode = 32767.0;

// The local calendar time of t, on every platform.
std::tm LocalTime(std::time_t t)
{
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    return local;
}

// The UTC calendar time of t.
std::tm UtcTime(std::time_t t)
{
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &t);
#else
    gmtime_r(&t, &utc);
#endif
    return utc;
}

// Seconds since 1970-01-01 00:00 of a calendar time, whatever its zone.
std::chrono::seconds CalendarSeconds(const std::tm& tm)
{
    using namespace std::chrono;
    const sys_days date = year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                          day{static_cast<unsigned>(tm.tm_mday)};
    return date.time_since_epoch() + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec};
}

std::string Strftime(const char* format, const std::tm& tm)
{
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

void AppendInt(std::string& out, long long value)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

void AppendKey(std::string& out, std::string_view key)
{
    out += "# ";
    out += key;
    out += ": ";
}

} // namespace

double CodeToVolts(std::int16_t code, double range) { return code * range / kFullScaleCode; }

void AppendNumber(std::string& out, double value)
{
    // std::to_chars without a precision gives the shortest round-trip text, and it never
    // looks at the locale.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    if (res.ec == std::errc()) out.append(buf, res.ptr);
}

std::string IsoLocalTime(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    // Whole seconds towards minus infinity, so that times before 1970 keep a positive
    // millisecond part.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto millis = duration_cast<milliseconds>(time - seconds).count();
    const std::tm local = LocalTime(system_clock::to_time_t(seconds));
    std::string out = Strftime("%Y-%m-%dT%H:%M:%S", local);
    char ms[8];
    const auto res = std::to_chars(ms, ms + sizeof ms, 1000 + millis); // "1123": leading zeros
    out += '.';
    out.append(ms + 1, res.ptr);
    // The offset is the local calendar time minus the UTC one, both counted as if they were
    // UTC. (strftime's %z would say it on POSIX, but the Windows C runtime gives the zone's
    // name there.) ISO 8601's extended format: "+02:00".
    const long offset =
        duration_cast<minutes>(CalendarSeconds(local) -
                               CalendarSeconds(UtcTime(system_clock::to_time_t(seconds))))
            .count();
    const long magnitude = offset < 0 ? -offset : offset;
    out += offset < 0 ? '-' : '+';
    out += static_cast<char>('0' + magnitude / 600 % 10);
    out += static_cast<char>('0' + magnitude / 60 % 10);
    out += ':';
    out += static_cast<char>('0' + magnitude % 60 / 10);
    out += static_cast<char>('0' + magnitude % 10);
    return out;
}

std::string DefaultFileName(std::chrono::system_clock::time_point time, std::string_view extension)
{
    const std::tm local = LocalTime(std::chrono::system_clock::to_time_t(time));
    std::string name = Strftime("mtq2718-%Y%m%d-%H%M%S", local);
    name += extension;
    return name;
}

void AppendReadingCsv(std::string& out, const CReadingView& reading)
{
    static constexpr std::string_view kRangeKeys[2] = {"ch1_range_V", "ch2_range_V"};
    static constexpr std::string_view kColumns[2] = {",ch1_V", ",ch2_V"};
    const std::int32_t n = reading.count > 0 ? reading.count : 0;
    // About 24 characters per number is the longest a double needs.
    out.reserve(out.size() + 400 + static_cast<std::size_t>(n) * 75);

    AppendKey(out, "resource");
    out += reading.resource;
    out += '\n';
    AppendKey(out, "time");
    out += IsoLocalTime(reading.time);
    out += '\n';
    AppendKey(out, "sample_count");
    AppendInt(out, n);
    out += '\n';
    AppendKey(out, "sample_period_s");
    AppendNumber(out, reading.period);
    out += '\n';
    for (int c = 0; c < 2; ++c) {
        if (reading.channel[c].codes == nullptr) continue;
        AppendKey(out, kRangeKeys[c]);
        AppendNumber(out, reading.channel[c].range);
        out += '\n';
    }

    out += "time_s";
    for (int c = 0; c < 2; ++c) {
        if (reading.channel[c].codes != nullptr) out += kColumns[c];
    }
    out += '\n';
    for (std::int32_t i = 0; i < n; ++i) {
        AppendNumber(out, i * reading.period);
        for (const CReadingView::Channel& ch : reading.channel) {
            if (ch.codes == nullptr) continue;
            out += ',';
            AppendNumber(out, CodeToVolts(ch.codes[i], ch.range));
        }
        out += '\n';
    }
}
