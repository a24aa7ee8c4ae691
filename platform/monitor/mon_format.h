// The boot monitor's printf formatter: a format and a list of word values (integers, characters
// and pointers, each passed as an intptr_t, as the firmware's mon_printf hands them over). It
// writes through a sink, so the console can stream any length through a small buffer.
//
// Conversions: %d %i %u %x %X %o %c %s %p %%. Flags '-' '0' ' ' '+' '#', a width and a precision
// as digits or '*' (the next value, taken as an int; a negative '*' width means '-', a negative
// '*' precision means none). Length modifiers hh, h, l and ll are accepted.
//  - Integer size: as on the board, a plain or l conversion takes the value's low 32 bits, h 16,
//    hh 8; ll takes the whole word. So "%d" of 0xFFFFFFFFu prints -1 on every host.
//  - %s of a null pointer prints "(null)"; the precision limits the characters taken.
//  - %p prints "0x" and lower-case hex digits of the whole word.
//  - An unknown conversion (%n among them: nothing is ever stored) is written out as it stands,
//    and so is a '%' at the end of the format.
//  - Widths and precisions above kMonFormatMaxField are cut to it, so no field can flood the
//    console.
//
// Calling context: pure code, any context; the formatter keeps no state.
#pragma once
#include <cstdint>

constexpr int kMonFormatMaxField = 256;

// Where formatted characters go, one at a time.
class CFormatSink {
public:
    virtual void Put(char c) = 0;

protected:
    CFormatSink() = default;
    CFormatSink(const CFormatSink&) = delete;
    CFormatSink& operator=(const CFormatSink&) = delete;
    ~CFormatSink() = default;
};

// Formats pFormat with the nValues words at pValues into sink. Returns the characters written,
// or -1 when a conversion (or a '*') needs a value beyond nValues: the output then ends just
// before that conversion. Returns -1 without writing for a null format, a negative nValues, or
// null pValues with a positive nValues.
[[nodiscard]] int MonFormat(CFormatSink& sink, const char* pFormat, int nValues, const intptr_t* pValues);
