// The shared form of the sensor fields of messages (the temperature and humidity fields): a
// format text whose '%' conversions a node replaces with its reading. Scanning the format:
// "%%" gives one '%'; '%' and a letter the node knows give the node's text for it; '%' and any
// other character are both dropped; a '%' that ends the format is copied; anything else is copied.
//
// Size rule: the output takes at most nSize bytes with its terminating NUL. Text past that is
// cut; a reading is written whole or not at all, and one that does not fit ends the text there,
// because a number cut short would show a wrong value on the sign.
//
// Calling context: any thread (the display's, for message fields); pure apart from the readings.
#pragma once
#include <cstddef>

// What a node puts in place of its conversions.
class CSensorFieldSource {
public:
    // Room a conversion's text may take, with its NUL: any int, with a sign.
    static constexpr size_t kTextSize = 16;

    // Writes the text of conversion cLetter into pText (kTextSize bytes with the NUL) and returns
    // its length, or -1 when cLetter is none of the node's (the '%' and the letter are dropped).
    virtual int Convert(char cLetter, char* pText) = 0;

protected:
    ~CSensorFieldSource() = default;
};

// Expands pFormat into pOut (nSize bytes with the NUL) by the rules above. Returns the length
// written; 0 with nothing written for a null output or an nSize below 1; a null format gives "".
int ExpandSensorField(const char* pFormat, char* pOut, int nSize, CSensorFieldSource& source);
