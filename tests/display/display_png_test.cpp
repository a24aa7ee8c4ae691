// Tests of the PNG image of the sign: LEDs become dots of their intensity on black.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/frame_png.h"

namespace {

TEST(DisplayPng, EachLedIsADotOnBlack)
{
    const std::string sPath = ::testing::TempDir() + "display_png_test.png";
    const uint8_t leds[2 * 3] = {255, 0, 128, 0, 64, 0};
    ASSERT_EQ(1, WriteFramePng(sPath.c_str(), leds, 2, 3));
    EXPECT_EQ(nullptr, std::fopen((sPath + ".tmp").c_str(), "rb")) << "temporary left behind";

    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(0, png_image_begin_read_from_file(&image, sPath.c_str()));
    image.format = PNG_FORMAT_RGB;
    ASSERT_EQ(png_uint_32(3 * kFramePngCell), image.width);
    ASSERT_EQ(png_uint_32(2 * kFramePngCell), image.height);
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_NE(0, png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    const auto Red = [&](int x, int y) { return rgb[size_t((y * int(image.width) + x) * 3)]; };
    EXPECT_EQ(255, Red(0, 0));
    EXPECT_EQ(0, Red(kFramePngCell - 1, 0)) << "the gap between LEDs is black";
    EXPECT_EQ(128, Red(2 * kFramePngCell, 0));
    EXPECT_EQ(64, Red(kFramePngCell + 1, kFramePngCell + 1));
    EXPECT_EQ(0, Red(0, kFramePngCell));
    std::remove(sPath.c_str());
}

TEST(DisplayPng, BadGeometryOrPathWritesNothing)
{
    const uint8_t led = 1;
    EXPECT_EQ(0, WriteFramePng("/nonexistent-dir/x.png", &led, 1, 1));
    const std::string sPath = ::testing::TempDir() + "display_png_bad.png";
    EXPECT_EQ(0, WriteFramePng(sPath.c_str(), &led, 0, 1));
    EXPECT_EQ(nullptr, std::fopen(sPath.c_str(), "rb"));
}

}  // namespace
