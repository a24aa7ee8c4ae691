// The boot monitor's printf formatter (see mon_format.h): one pass over the format, each
// conversion parsed into a field description and then written with its padding.
#include "platform/monitor/mon_format.h"

#include <algorithm>

namespace {

// MonFormat checks its arguments and runs a CFormatter that lives for that one call. Run copies
// plain text and, at each '%', has ParseField fill a CField and WriteField fetch and print the
// value. Values are taken strictly left to right through one index, so a '*' width comes first,
// then a '*' precision, then the value itself. All output passes through Put, which keeps the
// returned count equal to what the sink received. A missing value ends the run with -1, and what
// was already written stays in the sink.
enum class ELength { Char, Short, Word, Whole };   // hh, h, none or l, ll

// The defaults describe a bare conversion. Precision needs -1 for "none" because 0 has a meaning
// of its own: "%d" of 0 prints 0, while "%.0d" of 0 prints nothing.
struct CField {
    bool m_bLeft = false;     // '-'
    bool m_bZero = false;     // '0'
    bool m_bSpace = false;    // ' '
    bool m_bPlus = false;     // '+'
    bool m_bAlternate = false;// '#'
    int m_nWidth = 0;
    int m_nPrecision = -1;    // -1: none given
    ELength m_eLength = ELength::Word;
    char m_cConversion = '\0';
};

// Only the value's own digits are stored. Sign, prefix and the zeros from precision or width are
// written separately, so a large field needs no larger buffer.
constexpr int kMaxDigits = 24;   // 64 bits in octal take 22

// Keeps a reference to the sink and a pointer to the values, not copies, so both must outlive the
// call to Run.
class CFormatter {
public:
    CFormatter(CFormatSink& sink, int nValues, const intptr_t* pValues)
        : m_sink(sink), m_nValues(nValues), m_pValues(pValues) {}
    CFormatter(const CFormatter&) = delete;
    CFormatter& operator=(const CFormatter&) = delete;

    int Run(const char* pFormat);

private:
    // Each returns false when the format asks for a value that was not given.
    bool NextValue(intptr_t& nValue);
    bool ParseField(const char*& p, CField& field);
    bool ParseNumber(const char*& p, int& nNumber);
    // Unknown lets Run write the text out and go on, while MissingValue ends the whole run.
    enum class EField { Written, MissingValue, Unknown };
    EField WriteField(const CField& field);

    void Put(char c) { m_sink.Put(c); ++m_nWritten; }
    void PutRepeated(char c, int nCount);
    void PutPadded(const CField& field, const char* pText, int nLen);
    void PutInteger(const CField& field, intptr_t nValue);

    CFormatSink& m_sink;
    int m_nValues;
    const intptr_t* m_pValues;
    int m_nNext = 0;
    int m_nWritten = 0;
};

// Limits only the upper end; ParseField deals with negative numbers before calling it.
int ClampField(int n) { return std::min(n, kMonFormatMaxField); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// On failure neither the index nor nValue changes.
bool CFormatter::NextValue(intptr_t& nValue)
{
    if (m_nNext >= m_nValues)
        return false;
    nValue = m_pValues[m_nNext++];
    return true;
}

void CFormatter::PutRepeated(char c, int nCount)
{
    for (int i = 0; i < nCount; ++i)
        Put(c);
}

// Digits, or '*' for the next value. A '*' value is cut to an int, as the board's varargs would.
bool CFormatter::ParseNumber(const char*& p, int& nNumber)
{
    if (*p == '*') {
        ++p;
        intptr_t nValue = 0;
        if (!NextValue(nValue))
            return false;
        nNumber = int(int32_t(uint32_t(nValue)));
        return true;
    }
    // With no digits the result is 0, which gives "%d" width 0 and "%.d" precision 0.
    nNumber = 0;
    // The cap applies at every digit, yet all digits are consumed: "99999" goes 9, 99, 257, 257,
    // 257, and ClampField makes it 256.
    for (; IsDigit(*p); ++p)
        nNumber = std::min(nNumber * 10 + (*p - '0'), kMonFormatMaxField + 1);   // no overflow
    return true;
}

// p points after the '%'; on return it points at the conversion character (or the final NUL).
bool CFormatter::ParseField(const char*& p, CField& field)
{
    // Flags may come in any order and repeat. A leading zero is taken here and never as part of
    // the width: "%08d" sets m_bZero, then reads width 8.
    for (;; ++p) {
        if (*p == '-') field.m_bLeft = true;
        else if (*p == '0') field.m_bZero = true;
        else if (*p == ' ') field.m_bSpace = true;
        else if (*p == '+') field.m_bPlus = true;
        else if (*p == '#') field.m_bAlternate = true;
        else break;
    }
    int nWidth = 0;
    if (!ParseNumber(p, nWidth))
        return false;
    if (nWidth < 0) {   // only a '*' gives a negative width
        field.m_bLeft = true;
        // Compared before negating, because the most negative int has no positive counterpart. -5
        // becomes width 5 on the left, -300 becomes 256.
        nWidth = nWidth < -kMonFormatMaxField ? kMonFormatMaxField : -nWidth;
    }
    field.m_nWidth = ClampField(nWidth);
    if (*p == '.') {
        ++p;
        int nPrecision = 0;
        if (!ParseNumber(p, nPrecision))
            return false;
        field.m_nPrecision = nPrecision < 0 ? -1 : ClampField(nPrecision);
    }
    if (*p == 'h') {
        ++p;
        field.m_eLength = ELength::Short;
        if (*p == 'h') {
            ++p;
            field.m_eLength = ELength::Char;
        }
    } else if (*p == 'l') {
        ++p;
        // A single 'l' keeps the default Word, so "%ld" takes 32 bits even where long has 64.
        if (*p == 'l') {
            ++p;
            field.m_eLength = ELength::Whole;
        }
    }
    field.m_cConversion = *p;
    return true;
}

// Pads with spaces only, so the '0' flag has no effect on %c and %s. The length is passed in,
// which lets %c write a zero character.
void CFormatter::PutPadded(const CField& field, const char* pText, int nLen)
{
    const int nPad = std::max(0, field.m_nWidth - nLen);
    if (!field.m_bLeft)
        PutRepeated(' ', nPad);
    for (int i = 0; i < nLen; ++i)
        Put(pText[i]);
    if (field.m_bLeft)
        PutRepeated(' ', nPad);
}

// The value cut to the conversion's size: as a two's-complement number when bSigned.
uint64_t CutToLength(intptr_t nValue, ELength eLength, bool bSigned, bool& bNegative)
{
    // Widened with its sign first, so that ll prints a negative word correctly where intptr_t has
    // 32 bits.
    const uint64_t nRaw = uint64_t(int64_t(nValue));
    int64_t nSigned = 0;
    uint64_t nUnsigned = 0;
    switch (eLength) {
    // The same low bits are read both ways: 0x1FF with hh is -1 signed and 255 unsigned.
    case ELength::Char:  nSigned = int8_t(uint8_t(nRaw));   nUnsigned = uint8_t(nRaw);  break;
    case ELength::Short: nSigned = int16_t(uint16_t(nRaw)); nUnsigned = uint16_t(nRaw); break;
    case ELength::Word:  nSigned = int32_t(uint32_t(nRaw)); nUnsigned = uint32_t(nRaw); break;
    case ELength::Whole: nSigned = int64_t(nRaw);           nUnsigned = nRaw;           break;
    }
    bNegative = bSigned && nSigned < 0;
    if (!bSigned)
        return nUnsigned;
    // Negating in unsigned arithmetic also works for the most negative 64-bit value, whose
    // magnitude does not fit in int64_t.
    return bNegative ? 0 - uint64_t(nSigned) : uint64_t(nSigned);
}

// Collects digits, zeros and prefix first, because the padding depends on their total length.
// "%+06d" of 42 has prefix "+" and two digits, a body of 3; three zeros fill the width, giving
// "+00042".
void CFormatter::PutInteger(const CField& field, intptr_t nValue)
{
    const char c = field.m_cConversion;
    const bool bSigned = c == 'd' || c == 'i';
    const bool bPointer = c == 'p';
    const unsigned nBase = (c == 'o') ? 8 : (c == 'x' || c == 'X' || bPointer) ? 16 : 10;
    const char* pDigitSet = (c == 'X') ? "0123456789ABCDEF" : "0123456789abcdef";

    bool bNegative = false;
    // %p takes the whole word whatever length modifier was given.
    uint64_t nMagnitude = CutToLength(nValue, bPointer ? ELength::Whole : field.m_eLength, bSigned, bNegative);
    const bool bNonZero = nMagnitude != 0;

    char aDigits[kMaxDigits];   // least significant first
    int nDigits = 0;
    if (bNonZero || field.m_nPrecision != 0) {   // C: precision 0 prints no digit for 0
        do {
            aDigits[nDigits++] = pDigitSet[nMagnitude % nBase];
            nMagnitude /= nBase;
        } while (nMagnitude != 0);
    }

    int nZeros = std::max(0, field.m_nPrecision - nDigits);
    // "%#o" of 8 gives 010, while 0 already prints as 0 and gets no second one. With "%#.0o" of 0
    // there is no digit at all; testing nDigits first keeps the index from going below the array,
    // and the zero is added.
    if (c == 'o' && field.m_bAlternate && nZeros == 0 && (nDigits == 0 || aDigits[nDigits - 1] != '0'))
        nZeros = 1;   // '#' octal always begins with 0

    char aPrefix[2];
    int nPrefix = 0;
    // A minus sign wins over '+', and '+' over the space, so at most one sign is written.
    if (bSigned && (bNegative || field.m_bPlus || field.m_bSpace))
        aPrefix[nPrefix++] = bNegative ? '-' : field.m_bPlus ? '+' : ' ';
    // %p has its prefix even for null ("0x0"), while "%#x" of 0 prints just 0.
    if (bPointer || (field.m_bAlternate && nBase == 16 && bNonZero)) {
        aPrefix[nPrefix++] = '0';
        aPrefix[nPrefix++] = (c == 'X') ? 'X' : 'x';
    }

    int nBody = nPrefix + nZeros + nDigits;
    // Zeros from the width go between prefix and digits, as in "0x002a" for "%#06x" of 42. A '-'
    // flag or a given precision turns this off, and the width is then filled with spaces.
    if (field.m_bZero && !field.m_bLeft && field.m_nPrecision < 0 && nBody < field.m_nWidth) {
        nZeros += field.m_nWidth - nBody;
        nBody = field.m_nWidth;
    }
    const int nPad = std::max(0, field.m_nWidth - nBody);
    if (!field.m_bLeft)
        PutRepeated(' ', nPad);
    for (int i = 0; i < nPrefix; ++i)
        Put(aPrefix[i]);
    PutRepeated('0', nZeros);
    while (nDigits > 0)
        Put(aDigits[--nDigits]);
    if (field.m_bLeft)
        PutRepeated(' ', nPad);
}

CFormatter::EField CFormatter::WriteField(const CField& field)
{
    const char c = field.m_cConversion;
    const bool bInteger = c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o' || c == 'p';
    // Decided before a value is fetched, so an unknown conversion uses none: "%q %d" with the
    // single value 7 prints "%q 7".
    if (!bInteger && c != 'c' && c != 's')
        return EField::Unknown;
    intptr_t nValue = 0;
    if (!NextValue(nValue))
        return EField::MissingValue;
    if (bInteger) {
        PutInteger(field, nValue);
    } else if (c == 'c') {
        const char cValue = char(uint8_t(nValue));
        PutPadded(field, &cValue, 1);
    } else {
        const char* pText = reinterpret_cast<const char*>(nValue);
        if (pText == nullptr)
            pText = "(null)";
        int nLen = 0;   // never reads past the precision: the text need not end within it
        while ((field.m_nPrecision < 0 || nLen < field.m_nPrecision) && pText[nLen] != '\0')
            ++nLen;
        PutPadded(field, pText, nLen);
    }
    return EField::Written;
}

int CFormatter::Run(const char* pFormat)
{
    const char* p = pFormat;
    while (*p != '\0') {
        if (*p != '%') {
            Put(*p++);
            continue;
        }
        const char* pStart = p++;
        // Only a '%' directly after the first is the escape. "%5%" goes through ParseField, counts
        // as unknown and appears unchanged.
        if (*p == '%') {
            Put(*p++);
            continue;
        }
        CField field;
        if (!ParseField(p, field))
            return -1;
        const EField eField = WriteField(field);
        if (eField == EField::MissingValue)
            return -1;
        if (eField == EField::Written) {
            ++p;
            continue;
        }
        // At the end of the format p already stands on the terminator and must not pass it: "50%"
        // writes its '%' and the outer loop then stops.
        if (*p != '\0')
            ++p;   // the unknown conversion character is written with the rest
        for (const char* q = pStart; q < p; ++q)
            Put(*q);
    }
    return m_nWritten;
}

}  // namespace

int MonFormat(CFormatSink& sink, const char* pFormat, int nValues, const intptr_t* pValues)
{
    if (pFormat == nullptr || nValues < 0 || (nValues > 0 && pValues == nullptr))
        return -1;
    // The formatter is a local object, so a sink or another thread may call MonFormat again
    // without disturbing this run.
    CFormatter formatter(sink, nValues, pValues);
    return formatter.Run(pFormat);
}
