// strftime2 (see strftime2.h): one pass over the format, writing through a bounded writer so that
// an overflow anywhere, also inside a composite conversion, fails the whole text.
#include "peripherals/strftime2.h"

#include <cctype>

namespace {

const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr int kDays = int(sizeof kDayNames / sizeof kDayNames[0]);
constexpr int kMonths = int(sizeof kMonthNames / sizeof kMonthNames[0]);
constexpr int kAbbreviation = 3;
constexpr int kTmYearBase = 1900;
constexpr int kHoursPerHalfDay = 12;
constexpr int kDaysPerWeek = 7;
constexpr int kCentury = 100;
constexpr int kMaxDigits = 20;   // any 64-bit magnitude

enum class ECase { Keep, Upper, Lower };

// Collects the text within the caller's buffer. An overflow is only remembered while formatting
// runs on, and Finish then turns the whole text into an empty one, so callers need no check after
// each Put.
class CWriter {
public:
    CWriter(char* pOut, uint32_t nSize) : m_pOut(pOut), m_nSize(nSize) {}

    void Put(char c)
    {
        // One byte is always kept for the NUL.
        if (m_nLength + 1 >= m_nSize) {
            // The length no longer moves once the buffer is full, so every later Put ends here
            // too. With nSize 4, three characters fit and a fourth sets the flag.
            m_bOverflow = true;
            return;
        }
        m_pOut[m_nLength++] = c;
    }

    void PutName(const char* pName, int nMax, ECase eCase)
    {
        for (int i = 0; pName[i] != '\0' && (nMax < 0 || i < nMax); ++i) {
            // toupper and tolower are undefined for negative arguments other than EOF, which a
            // plain char may hold.
            const unsigned char c = static_cast<unsigned char>(pName[i]);
            if (eCase == ECase::Upper)
                Put(char(std::toupper(c)));
            else if (eCase == ECase::Lower)
                Put(char(std::tolower(c)));
            else
                Put(char(c));
        }
    }

    // nValue with at least nWidth digits, padded with zeros; a negative value gets its minus first.
    void PutNumber(int64_t nValue, int nWidth)
    {
        // The negation is done unsigned because the lowest int64_t has no positive counterpart.
        uint64_t nMagnitude = nValue < 0 ? uint64_t(0) - uint64_t(nValue) : uint64_t(nValue);
        if (nValue < 0)
            Put('-');
        char aDigits[kMaxDigits];
        int n = 0;
        // The body runs at least once, so zero still yields a digit.
        do {
            aDigits[n++] = char('0' + nMagnitude % 10);
            nMagnitude /= 10;
        } while (nMagnitude != 0);
        // Digits were gathered lowest first, so the padding goes out before they are written in
        // reverse: 7 at width 2 gives "07". The minus does not count towards the width: -5 gives
        // "-05".
        for (int i = n; i < nWidth; ++i)
            Put('0');
        while (n > 0)
            Put(aDigits[--n]);
    }

    // Terminates the text; nSize is at least 1 here.
    uint32_t Finish(void)
    {
        if (m_bOverflow) {
            m_pOut[0] = '\0';
            return 0;
        }
        m_pOut[m_nLength] = '\0';
        return m_nLength;
    }

private:
    char* m_pOut;
    uint32_t m_nSize;
    uint32_t m_nLength = 0;
    bool m_bOverflow = false;
};

int Clamp(int nValue, int nLow, int nHigh) { return nValue < nLow ? nLow : nValue > nHigh ? nHigh : nValue; }
// The % operator keeps the sign of the dividend; adding the divisor brings the result into
// 0..nDivisor - 1, so -1 modulo 12 is 11.
int FloorMod(int64_t nValue, int nDivisor) { return int(((nValue % nDivisor) + nDivisor) % nDivisor); }

// Declared ahead because Convert and Format call each other. The recursion ends after one level,
// as the fixed formats of the composites contain no composite conversion.
void Format(CWriter& out, const char* pFormat, const MonTm& t, bool bNoDayPadding);

// One conversion. Returns false for a conversion character that is none, which ends the text.
bool Convert(CWriter& out, char cConversion, ECase eCase, bool bNoZeros, const MonTm& t, bool bNoDayPadding)
{
    // Both names are looked up for every conversion, so the clamps guard the tables even when only
    // a number is wanted; a tm_wday of 9 selects Saturday.
    const char* pDay = kDayNames[Clamp(t.tm_wday, 0, kDays - 1)];
    const char* pMonth = kMonthNames[Clamp(t.tm_mon, 0, kMonths - 1)];
    // The '#' flag works by lowering the minimum width to 1, so only padding is lost: 10 stays
    // "10" and 07 becomes "7".
    const auto Number = [&](int64_t nValue, int nWidth) { out.PutNumber(nValue, bNoZeros ? 1 : nWidth); };
    switch (cConversion) {
    case 'a': out.PutName(pDay, kAbbreviation, eCase); break;
    case 'A': out.PutName(pDay, -1, eCase); break;
    case 'b': out.PutName(pMonth, kAbbreviation, eCase); break;
    case 'B': out.PutName(pMonth, -1, eCase); break;
    // Composites start afresh: the case and '#' flags are not handed on, and false keeps the day
    // at two digits whatever the caller asked for.
    case 'c': Format(out, "%a %b %d %H:%M:%S %Y", t, false); break;
    case 'd': Number(t.tm_mday, bNoDayPadding ? 1 : 2); break;
    case 'H': Number(t.tm_hour, 2); break;
    // Shifting by 11 before the modulo and adding 1 after it maps hours to 1..12: 0 gives 11 + 1 =
    // 12, 12 gives 12, and 13 gives 0 + 1 = 1.
    case 'I': Number(FloorMod(int64_t(t.tm_hour) + kHoursPerHalfDay - 1, kHoursPerHalfDay) + 1, 2); break;
    case 'j': Number(int64_t(t.tm_yday) + 1, 3); break;
    case 'm': Number(int64_t(t.tm_mon) + 1, 2); break;
    case 'M': Number(t.tm_min, 2); break;
    case 'p': out.PutName(t.tm_hour < kHoursPerHalfDay ? "AM" : "PM", -1, eCase); break;
    case 'S': Number(t.tm_sec, 2); break;
    // Weeks start on Sunday, and days before the first Sunday are week 0. If 1 January is a
    // Wednesday, it gives (0 + 7 - 3) / 7 = 0, and Sunday, tm_yday 4, gives 11 / 7 = 1.
    case 'U': Number((int64_t(t.tm_yday) + kDaysPerWeek - t.tm_wday) / kDaysPerWeek, 2); break;
    case 'w': Number(t.tm_wday, 1); break;
    case 'W':
        // The same count for weeks starting on Monday: FloorMod renumbers the weekday so that
        // Monday is 0 and Sunday 6. A Sunday 1 January gives 1 / 7 = 0, the Monday after it 8 / 7
        // = 1.
        Number((int64_t(t.tm_yday) + kDaysPerWeek - FloorMod(int64_t(t.tm_wday) + kDaysPerWeek - 1, kDaysPerWeek)) /
                   kDaysPerWeek, 2);
        break;
    case 'x': Format(out, "%a %b %d %Y", t, false); break;
    case 'X': Format(out, "%H:%M:%S", t, false); break;
    case 'y': Number(FloorMod(int64_t(t.tm_year) + kTmYearBase, kCentury), 2); break;
    case 'Y': Number(int64_t(t.tm_year) + kTmYearBase, 1); break;
    // Accepted but writes nothing, so the text goes on after it.
    case 'Z': break;
    case '%': out.Put('%'); break;
    default: return false;
    }
    return true;
}

void Format(CWriter& out, const char* pFormat, const MonTm& t, bool bNoDayPadding)
{
    for (const char* p = pFormat; *p != '\0'; ++p) {
        if (*p != '%') {
            out.Put(*p);
            continue;
        }
        ECase eCase = ECase::Keep;
        // Stepping onto the flag makes p[1] the next character again for the '#' test. The case
        // flag must therefore come first: "%@#a" works, while "%#@a" ends the text at '@'.
        if (p[1] == '@' || p[1] == '$')
            eCase = *++p == '@' ? ECase::Upper : ECase::Lower;
        const bool bNoZeros = p[1] == '#';
        if (bNoZeros)
            ++p;
        // What was written so far is kept, unlike on overflow: at nine o'clock "%H:%Q" gives
        // "09:".
        if (!Convert(out, p[1], eCase, bNoZeros, t, bNoDayPadding))
            return;   // the NUL at the end is no conversion either
        ++p;
    }
}

}  // namespace

uint32_t strftime2(char* pOut, uint32_t nSize, const char* pFormat, const MonTm* pTime, bool bNoDayPadding)
{
    if (pOut == nullptr || nSize == 0)
        return 0;
    // The output is known to be usable by now, so a missing format or time still leaves the caller
    // a terminated, empty text.
    if (pFormat == nullptr || pTime == nullptr) {
        pOut[0] = '\0';
        return 0;
    }
    CWriter out(pOut, nSize);
    Format(out, pFormat, *pTime, bNoDayPadding);
    return out.Finish();
}
