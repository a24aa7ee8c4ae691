// Tests of the PNG image of the sign: each LED becomes a round-ish dot of its colour on black.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/frame_png.h"

namespace {

// Writes small sign images with WriteFramePng, reads the file back through libpng and compares
// single pixels with the expected colours. The fixture's Read must succeed before At or Led is
// used, since it fills the pixel buffer and sets the row width they index with. A second test
// passes input that must be refused and checks that no file appears.
struct SRgb {
    int m_nRed, m_nGreen, m_nBlue;
    bool operator==(const SRgb& o) const { return m_nRed == o.m_nRed && m_nGreen == o.m_nGreen && m_nBlue == o.m_nBlue; }
};
std::ostream& operator<<(std::ostream& os, const SRgb& c)
{
    return os << "(" << c.m_nRed << "," << c.m_nGreen << "," << c.m_nBlue << ")";
}

class DisplayPngTest : public ::testing::Test {
protected:
    void TearDown() override { std::remove(m_sPath.c_str()); }
    // Reads the file back; fails the test when it is no PNG of the expected size.
    void Read(int nHeight, int nWidth)
    {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_NE(0, png_image_begin_read_from_file(&image, m_sPath.c_str()));
        // Set after the header is read, which fills in the file's own format, and before the
        // buffer is sized. It makes libpng convert to three bytes a pixel, the step At multiplies
        // by.
        image.format = PNG_FORMAT_RGB;
        ASSERT_EQ(png_uint_32(nWidth * kFramePngCell), image.width);
        ASSERT_EQ(png_uint_32(nHeight * kFramePngCell), image.height);
        m_aRgb.resize(PNG_IMAGE_SIZE(image));
        ASSERT_NE(0, png_image_finish_read(&image, nullptr, m_aRgb.data(), 0, nullptr));
        m_nWidth = int(image.width);
    }
    SRgb At(int x, int y) const
    {
        // No bounds check: x and y must lie inside the picture last read.
        const png_byte* p = &m_aRgb[size_t((y * m_nWidth + x) * 3)];
        return {p[0], p[1], p[2]};
    }
    // The middle of an LED's dot.
    SRgb Led(int nRow, int nColumn) const { return At(nColumn * kFramePngCell + 1, nRow * kFramePngCell + 1); }

    // Each test process its own file: the tests run side by side.
    std::string m_sPath = ::testing::TempDir() + "display_png_test_" + std::to_string(getpid()) + ".png";
    std::vector<png_byte> m_aRgb;
    int m_nWidth = 0;
};

TEST_F(DisplayPngTest, EachLedIsADotOfItsColourOnBlack)
{
    const struct {
        const char* m_szDepth;
        uint8_t m_nBits;
        // At 15 bits a pixel takes two bytes, so 0x00, 0x7C is 0x7C00, the top five bits full:
        // red. At 8 bits 0x88 has 8 of 15 in each nibble, and 8 * 255 / 15 = 136.
        std::vector<uint8_t> m_Pixels;   // 1 x 3, least significant byte first
        SRgb m_Leds[3];
    } cases[] = {
        {"red and green", 8, {0xF0, 0x0F, 0x88}, {{255, 0, 0}, {0, 255, 0}, {136, 136, 0}}},
        {"RGB 5:5:5", 15, {0x00, 0x7C, 0x1F, 0x00, 0x00, 0x00}, {{255, 0, 0}, {0, 0, 255}, {0, 0, 0}}},
        {"mono", 6, {0x3F, 0x00, 0x20}, {{255, 191, 0}, {0, 0, 0}, {129, 96, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szDepth);
        SFpgaImage image;
        image.m_nHeight = 1;
        image.m_nWidth = 3;
        image.m_nBitsPerPixel = c.m_nBits;
        image.m_aPixels = c.m_Pixels;
        ASSERT_EQ(1, WriteFramePng(m_sPath.c_str(), image));
        EXPECT_EQ(nullptr, std::fopen((m_sPath + ".tmp").c_str(), "rb")) << "temporary left behind";
        Read(1, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.m_Leds[i], Led(0, i)) << "LED " << i;
        const SRgb black{0, 0, 0};
        // LED 0 is lit in every case, so black here comes from the dot's shape and not from a dark
        // LED.
        EXPECT_EQ(black, At(0, 0)) << "the dot's corner is cut";
        EXPECT_EQ(black, At(kFramePngCell - 1, 1)) << "the gap between LEDs is black";
        EXPECT_EQ(black, At(1, kFramePngCell - 1));
    }
}

TEST_F(DisplayPngTest, AnEmptyImageOrAnUnwritablePathWritesNothing)
{
    SFpgaImage image;
    image.m_nHeight = 1;
    image.m_nWidth = 1;
    image.m_aPixels = {1};
    EXPECT_EQ(0, WriteFramePng("/nonexistent-dir/x.png", image));
    // The path is writable from here on, so the image alone must cause the refusal.
    image.m_nHeight = 0;
    EXPECT_EQ(0, WriteFramePng(m_sPath.c_str(), image));
    image.m_nHeight = 2;   // pixels for one row only
    EXPECT_EQ(0, WriteFramePng(m_sPath.c_str(), image));
    EXPECT_EQ(nullptr, std::fopen(m_sPath.c_str(), "rb"));
}

}  // namespace
