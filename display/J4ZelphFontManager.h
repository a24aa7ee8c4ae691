// The font manager: resolves the font names that messages give (font element "fc", the fonts
// control codes choose, the system font) into font objects. It keeps up to 200 fonts loaded from
// flash files for the life of the program and the 13 built-in fonts (display/BuiltinFonts.h),
// used in place. A member of the controller display; every font lookup of the display engine
// ends here.
//
// Lookup order: the system font for "" and "SYSTEM_FONT"; a file font already loaded under that
// name; a built-in font already handed out under it; a flash file of exactly that name (while
// fewer than 200 are loaded); the built-in font of that name; else the system font. Names are
// compared exactly (case-sensitive). A flash file named like a built-in font therefore shadows it
// when present at the first lookup of the name; fonts loaded once are not reloaded when their
// file changes later.
//
// Calling context: the display thread only; no lock. A lookup that reaches the flash blocks on
// the monitor lock.
#pragma once
#include <cstdint>

#include "display/BuiltinFonts.h"
#include "display/ZFont.h"

constexpr uint32_t kMaxFileFonts = 200;
constexpr const char* kSystemFontName = "SYSTEM_FONT";

class CJ4ZelphFontManager {
public:
    CJ4ZelphFontManager() = default;
    CJ4ZelphFontManager(const CJ4ZelphFontManager&) = delete;
    CJ4ZelphFontManager& operator=(const CJ4ZelphFontManager&) = delete;

    // The font of that name as above; never null. A null name is the system font. The object
    // stays owned by the manager for the life of the program.
    CZelphFont* GetZelphFont(const char* pName);

    uint32_t GetFileFontCount(void) const { return m_nFileFonts; }

private:
    void SetUpBuiltinFonts(void);

    // Declared in this order so that the built-in fonts are destroyed before the file fonts.
    CZelphFont m_aFileFonts[kMaxFileFonts];
    CZelphFont* m_apHandedOut[kBuiltinFontCount] = {};
    CZelphFont m_aBuiltinFonts[kBuiltinFontCount];
    uint32_t m_nHandedOut = 0;
    uint32_t m_nFileFonts = 0;
    uint8_t m_bBuiltinsReady = 0;
};
