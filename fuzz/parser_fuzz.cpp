// Fuzz target of the message parser: the input is a message file. It is attached in a buffer of
// exactly its own size plus the room the controller gives for unpacked images, then every frame
// is parsed (and parsed again, as an effect step does), and a frame selection taken from the
// first byte is tried. The callbacks read every text run and image they are handed, so a run or
// an image that points outside the buffer shows up under the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/SimpleParser.h"

namespace {

constexpr size_t kMaxFrames = 64;
constexpr size_t kExtraRoom = 65536;   // room after the file for the unpacked image section

class CTouchingParser : public SimpleParser {
public:
    unsigned m_nSum = 0;

    int Attach(char* pBuffer, size_t nLength, size_t nCapacity, char* pScratch, size_t nScratch)
    {
        return SetBuffer(pBuffer, nLength, nCapacity, pScratch, nScratch, false);
    }

protected:
    void OnHorizontalJustification(void) override {}
    void OnWindowFound(void) override { Touch(m_Message.m_Window.m_pBackgroundImage); }
    void OnFrameFound(void) override { Touch(m_Message.m_Frame.m_pBackgroundImage); }
    void OnEndFrame(void) override {}
    void OnEndWindow(void) override {}
    void OnEndDimRendering(void) override {}
    void OnRenderText(bool, bool) override
    {
        const CFieldData& item = m_Message.m_Field;
        if (m_Message.m_nFieldKind == field::kText) {
            for (uint32_t i = 0; i < item.m_nTextLength; ++i)
                m_nSum += static_cast<unsigned char>(item.m_pText[i]);
        } else {
            m_nSum += unsigned(std::strlen(item.m_szFormat));
        }
    }
    void OnLineBreakFound(bool) override {}
    void OnOutputFound(void) override {}
    int GetDisplayRows(void) override { return 16; }
    int GetDisplayColumns(void) override { return 96; }
    void ClearPrevious(void) override {}
    CImage* GetTextImage(void) override { return nullptr; }

private:
    void Touch(const CImage* pImage)
    {
        if (pImage == nullptr || pImage->m_pPixels == nullptr)
            return;
        const size_t nBytes = size_t(pImage->m_nWidth) * pImage->m_nHeight * pImage->m_nBytesPerPixel;
        for (size_t i = 0; i < nBytes; ++i)
            m_nSum += pImage->m_pPixels[i];
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::vector<char> buffer(pData, pData + nSize);
    buffer.resize(nSize + kExtraRoom);
    std::vector<char> scratch(kExtraRoom);
    static CTouchingParser s_Parser;   // as in the controller: state carries from message to message
    (void)s_Parser.SetFrame(nullptr, 0, 0);
    if (!s_Parser.Attach(buffer.data(), nSize, buffer.size(), scratch.data(), scratch.size()))
        return 0;
    for (size_t i = 0; i < kMaxFrames && s_Parser.ParseNextFrame(); ++i)
        (void)s_Parser.ParseCurrentFrame();
    if (nSize > 0 && s_Parser.SetFrame(buffer.data(), nSize, pData[0] % 8)) {
        (void)s_Parser.ParseNextFrame();
        (void)s_Parser.ParseCurrentFrame();
    }
    return 0;
}
