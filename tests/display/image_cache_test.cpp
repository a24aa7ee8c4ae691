// display/ImageCache.cpp and the parser's image handling: unpack tables, the rewritten section,
// records that lie about their size, the cache's fill order and eviction, and .OGR pictures
// (decoding, and loading from flash for control-code messages).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/ImageCache.h"
#include "tests/core/store_fixture.h"
#include "tests/display/recording_parser.h"
#include "tests/support/log_reader.h"

namespace {

// The len attribute is taken from the real size of the data, so this helper can only build honest
// records. Cases that need a false length spell out their <IM> tag by hand.
std::string Record(const std::string& sAttributes, const std::string& sData)
{
    return "<IM " + sAttributes + " len=\"" + std::to_string(sData.size()) + "\">" + sData;
}

// Taking ints lets a test list zeros and values above 0x7F directly. A plain literal turned into a
// string would end at its first zero byte.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += char(b);
    return s;
}

// ---- Unpacking ----
TEST(ImageUnpack, EachDepthUnpacksItsBitsInOrder)
{
    // The size of pixels doubles as the expected return value, so a depth that cannot be unpacked
    // is written as an empty list.
    struct Case { uint8_t bits; std::vector<uint8_t> packed; std::vector<uint8_t> pixels; };
    // The highest bits come first: 0xE4 is 11 10 01 00 and gives 3, 2, 1, 0. At depth 3 a byte
    // holds two pixels, in bits 6 to 4 and 2 to 0, so 0x75 (0111 0101) gives 7 and 5. Depths 0 and
    // 4 give no pixels.
    const Case kCases[] = {
        {1, {0xA5}, {1, 0, 1, 0, 0, 1, 0, 1}},
        {1, {0xFF, 0x01}, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1}},
        {2, {0xE4}, {3, 2, 1, 0}},
        {3, {0x75}, {7, 5}},
        {3, {0x88, 0x13}, {0, 0, 1, 3}},   // bits 7 and 3 are not used
        {0, {0xFF}, {}},
        {4, {0xFF}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.bits));
        // The filler 0xEE is larger than any pixel of these depths, so a stray write shows. 32 is
        // above the longest case of 16 pixels, which keeps out[n] inside the vector.
        std::vector<uint8_t> out(32, 0xEE);
        const uint32_t n = UncompressNoShaded(c.packed.data(), uint32_t(c.packed.size()), out.data(), 32, c.bits);
        ASSERT_EQ(c.pixels.size(), n);
        EXPECT_EQ(c.pixels, std::vector<uint8_t>(out.begin(), out.begin() + n));
        EXPECT_EQ(0xEE, out[n]);   // nothing past the pixels
    }
    // At one bit per pixel the byte would give eight pixels. The vector has three entries but the
    // call is told two, so the third shows whether the stated capacity is respected.
    std::vector<uint8_t> out(3, 0xEE);
    const uint8_t nPacked = 0xFF;
    EXPECT_EQ(2u, UncompressNoShaded(&nPacked, 1, out.data(), 2, 1));   // the capacity holds
    EXPECT_EQ(0xEE, out[2]);
}

TEST(ImageUnpack, SectionIsRewrittenRecordByRecord)
{
    struct Case { const char* name; std::string section; int result; std::string unpacked; };
    // Each rewritten record has one byte per pixel, a new len and a tag closed with "/>": 0xF0
    // 0x0F grows from 2 bytes to 16. The line break between records is dropped. The scratch case
    // needs 1250 * 8 = 10000 pixels against 4096 bytes. The record with the huge length is left
    // out, yet the call still succeeds.
    const Case kCases[] = {
        {"a 1-bit 8 x 2 record", Record("h=\"2\" w=\"8\" bc=\"1\" id=\"a\"", Bytes({0xF0, 0x0F})), kUnpackOk,
         "<IM h=\"2\" w=\"8\" bc=\"1\" id=\"a\" len=\"16\"/>" + Bytes({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1})},
        {"an option and omitted attributes kept from the previous record",
         Record("h=\"1\" w=\"2\" bc=\"3\" opt=\"4\" id=\"a\"", Bytes({0x75})) + "\r\n" + Record("id=\"b\"", Bytes({0x12})),
         kUnpackOk,
         "<IM h=\"1\" w=\"2\" bc=\"3\" opt=\"4\" id=\"a\" len=\"2\"/>" + Bytes({7, 5}) +
             "<IM h=\"1\" w=\"2\" bc=\"3\" opt=\"4\" id=\"b\" len=\"2\"/>" + Bytes({1, 2})},
        {"a long id is cut to 20", Record("h=\"1\" w=\"4\" bc=\"2\" id=\"" + std::string(30, 'i') + "\"", Bytes({0x1B})),
         kUnpackOk, "<IM h=\"1\" w=\"4\" bc=\"2\" id=\"" + std::string(20, 'i') + "\" len=\"4\"/>" + Bytes({0, 1, 2, 3})},
        {"no records", "\r\n", kUnpackOk, ""},
        {"a depth above 5", Record("h=\"1\" w=\"1\" bc=\"8\" id=\"a\"", "x"), kUnpackBadDepth, ""},
        {"depth 4", Record("h=\"1\" w=\"1\" bc=\"4\" id=\"a\"", "x"), kUnpackBadDepth, ""},
        {"depth 0", Record("h=\"1\" w=\"1\" id=\"a\"", "x"), kUnpackBadDepth, ""},
        {"more than the scratch holds", Record("h=\"100\" w=\"100\" bc=\"1\" id=\"a\"", std::string(1250, '\xff')),
         kUnpackNoRoom, ""},
        {"a huge length", "<IM h=\"1\" w=\"1\" bc=\"1\" id=\"a\" len=\"999999999999\">x", kUnpackOk, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<char> scratch(4096, '#');
        // Starts at a wrong value on purpose: the cases that succeed with an empty result pass
        // only if the call itself sets the length to 0.
        uint32_t nLength = 12345;
        CUnpackReport report;
        ASSERT_EQ(c.result, UnpackImageSection(c.section.data(), c.section.data() + c.section.size(), scratch.data(),
                                               uint32_t(scratch.size()), &nLength, &report));
        // After a failure only the result code is checked, so nothing here fixes what the scratch
        // buffer and the length then hold.
        if (c.result == kUnpackOk) {
            EXPECT_EQ(c.unpacked, std::string(scratch.data(), nLength));
        }
    }
}

TEST(ImageUnpack, LyingRecordsAreReported)
{
    // The second record says it has more data than the section holds.
    const std::string sSection = Record("h=\"1\" w=\"8\" bc=\"1\" id=\"a\"", "\xff") +
                                 "<IM h=\"4\" w=\"8\" bc=\"1\" id=\"b\" len=\"40\">\xff";
    std::vector<char> scratch(4096);
    uint32_t nLength = 0;
    CUnpackReport report;
    ASSERT_EQ(kUnpackOk, UnpackImageSection(sSection.data(), sSection.data() + sSection.size(), scratch.data(),
                                            uint32_t(scratch.size()), &nLength, &report));
    // The record that runs past the end is counted as truncated and not as a record, which is why
    // both counters are 1 for a section with two tags.
    EXPECT_EQ(1u, report.m_nRecords);
    EXPECT_EQ(1u, report.m_nTruncated);
    // A record whose data cannot fill width x height is counted and found with no pixels.
    const std::string sShort = Record("h=\"8\" w=\"8\" bc=\"1\" id=\"s\"", "\xff");
    // 8 x 8 pixels at one bit need 8 packed bytes, and this record brings 1. Its own length is
    // true, so it is short rather than truncated.
    ASSERT_EQ(kUnpackOk, UnpackImageSection(sShort.data(), sShort.data() + sShort.size(), scratch.data(),
                                            uint32_t(scratch.size()), &nLength, &report));
    EXPECT_EQ(1u, report.m_nShortImages);
    CImage image;
    // The lookup succeeds and m_bEmpty is 0, but the size is 0 x 0. Code that loops over width and
    // height then reads no pixels, while the id still counts as found.
    ASSERT_EQ(1, FindImageRecord(scratch.data(), scratch.data() + nLength, "s", &image));
    EXPECT_EQ(0, image.m_bEmpty);
    EXPECT_EQ(0, image.m_nWidth);
    EXPECT_EQ(0, image.m_nHeight);
}

// ---- The parser's image section ----
const std::string kMarkup = "<MS><FR im=\"a\"><WD h=\"8\" w=\"8\" im=\"b\">x</WD></FR></MS>";
// The two records hold 2 and 1 packed bytes, which become 16 and 2 pixels. 0x81 is 1000 0001 and
// 0x7E is 0111 1110, the two rows expected of image "a".
const std::string kImages = Record("h=\"2\" w=\"8\" bc=\"1\" id=\"a\"", Bytes({0x81, 0x7E})) +
                            Record("h=\"1\" w=\"2\" bc=\"3\" id=\"b\"", Bytes({0x75}));

class ParserImageTest : public CStoreTest {};   // a flash image for the log

TEST_F(ParserImageTest, SectionIsUnpackedInPlaceAndFramesPointIntoIt)
{
    CRecordingParser parser;
    CMessageBuffers buffers;
    ASSERT_EQ(1, buffers.Attach(parser, kMarkup + kImages));
    // One call fills both the frame and its window, so both image pointers can be checked after
    // it.
    ASSERT_EQ(1, parser.ParseNextFrame());
    const CImage* pFrameImage = parser.Message().m_Frame.m_pBackgroundImage;
    const CImage* pWindowImage = parser.Message().m_Window.m_pBackgroundImage;
    ASSERT_NE(nullptr, pFrameImage);
    ASSERT_NE(nullptr, pWindowImage);
    EXPECT_EQ(8, pFrameImage->m_nWidth);
    EXPECT_EQ(2, pFrameImage->m_nHeight);
    EXPECT_EQ(1, pFrameImage->m_nBitsPerPixel);
    // The length counts unpacked pixels, 8 * 2, while m_nBitsPerPixel still gives the depth of the
    // packed data.
    EXPECT_EQ(16u, pFrameImage->m_nDataLength);
    const std::vector<uint8_t> kPixels = {1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0};
    EXPECT_EQ(kPixels, std::vector<uint8_t>(pFrameImage->m_pPixels, pFrameImage->m_pPixels + 16));
    const char* pBuffer = buffers.Data();
    // The pixels lie in the message buffer behind the markup and are not a copy, so an image is
    // usable only as long as that buffer keeps its contents.
    EXPECT_GE(reinterpret_cast<const char*>(pFrameImage->m_pPixels), pBuffer + kMarkup.size());
    EXPECT_EQ(7, pWindowImage->m_pPixels[0]);
    EXPECT_EQ(5, pWindowImage->m_pPixels[1]);
    EXPECT_EQ("", ReadLogText());   // nothing to report
}

TEST_F(ParserImageTest, SectionTooBigForTheBufferStaysPackedAndDrawsNothing)
{
    CRecordingParser parser;
    const std::string sFile = kMarkup + kImages;
    // Unpacking makes the section 18 bytes longer: record "a" gains 14 pixel bytes, one digit in
    // len and a slash, and record "b" gains one pixel byte and a slash. Ten spare bytes are
    // therefore too few.
    CMessageBuffers buffers(sFile.size() + 10);   // room for the file, not for the unpacked pixels
    ASSERT_EQ(1, buffers.Attach(parser, sFile));
    // A failed unpack must leave the buffer byte for byte as it was. A half-written section would
    // lose the records that the parser still searches.
    EXPECT_EQ(sFile, std::string(buffers.Data(), sFile.size()));
    ASSERT_EQ(1, parser.ParseNextFrame());
    const CImage* pImage = parser.Message().m_Frame.m_pBackgroundImage;
    EXPECT_EQ(0, pImage->m_nWidth);   // 2 packed bytes cannot fill 8 x 2 pixels
    EXPECT_EQ(1, CountLogEntries(logcode::kUnreadableFile,
                                 "IMAGE SECTION KEPT PACKED-2 LEN " + std::to_string(kImages.size())));
}

TEST_F(ParserImageTest, CacheFillsInTurnAndEvictsTheOldest)
{
    // Eleven images are one more than the ten cache entries, so the last one has to replace
    // another.
    std::string sMarkup = "<MS>", sImages;
    for (int i = 0; i < 11; ++i) {
        const std::string sId = "i" + std::to_string(i);
        sMarkup += "<FR im=\"" + sId + "\" bg=\"1\"/>";
        sImages += Record("h=\"1\" w=\"8\" bc=\"1\" id=\"" + sId + "\"", Bytes({i}));
    }
    // "i1" sits in entry 1, the next in turn after "i10" took entry 0. If a hit or an unknown id
    // used up an entry, this is the one that would be overwritten.
    sMarkup += "<FR im=\"i1\"/><FR im=\"nothing\"/><FR im=\"i1\"/></MS>";
    CRecordingParser parser;
    CMessageBuffers buffers;
    ASSERT_EQ(1, buffers.Attach(parser, sMarkup + sImages));
    // The pointer is taken once and used for all frames, which works because the cache is part of
    // the frame record and parsing a frame does not clear it.
    CImage* aCache = parser.Message().m_Frame.m_aImageCache;
    for (int i = 0; i < 11; ++i) {
        ASSERT_EQ(1, parser.ParseNextFrame());
        // Entries are used in a ring: frame 9 gets entry 9, and frame 10 gets 10 % 10 = entry 0.
        EXPECT_EQ(&aCache[i % kImageCacheSize], parser.Message().m_Frame.m_pBackgroundImage);
    }
    EXPECT_STREQ("i10", aCache[0].m_szId);   // the eleventh replaced the first filled
    ASSERT_EQ(1, parser.ParseNextFrame());
    EXPECT_EQ(&aCache[1], parser.Message().m_Frame.m_pBackgroundImage);   // a hit uses no entry
    ASSERT_EQ(1, parser.ParseNextFrame());
    // An unknown id still gives a pointer that can be read, to an image of size 0 x 0. Here
    // m_bEmpty is 1, unlike a record that was found but is too short.
    const CImage* pMissing = parser.Message().m_Frame.m_pBackgroundImage;
    EXPECT_EQ(0, pMissing->m_nWidth);
    EXPECT_EQ(0, pMissing->m_nHeight);
    EXPECT_EQ(1, pMissing->m_bEmpty);
    for (int i = 1; i < kImageCacheSize; ++i)   // an unknown id evicts nothing
        EXPECT_STREQ(("i" + std::to_string(i)).c_str(), aCache[i].m_szId);
    ASSERT_EQ(1, parser.ParseNextFrame());
    EXPECT_EQ(&aCache[1], parser.Message().m_Frame.m_pBackgroundImage);
}

TEST_F(ParserImageTest, CacheIsEmptiedByANewBufferAndANewSelection)
{
    // The second frame names no image, so parsing it cannot fill the cache again and hide whether
    // the cache was emptied.
    const std::string sFile = "<MS><FR im=\"a\"/><FR/></MS>" + Record("h=\"1\" w=\"8\" bc=\"1\" id=\"a\"", "\x01");
    CRecordingParser parser;
    CMessageBuffers buffers;
    ASSERT_EQ(1, buffers.Attach(parser, sFile));
    ASSERT_EQ(1, parser.ParseNextFrame());
    CImage* aCache = parser.Message().m_Frame.m_aImageCache;
    ASSERT_EQ(0, aCache[0].m_bEmpty);
    ASSERT_EQ(1, parser.ParseNextFrame());
    EXPECT_EQ(0, aCache[0].m_bEmpty);   // the frame reset keeps it
    // Selecting frame 2 empties the cache. The frame parsed next uses no image, so entry 0 is
    // still empty when it is checked.
    ASSERT_EQ(1, parser.SetFrame(sFile.data(), sFile.size(), 2));
    ASSERT_EQ(1, parser.ParseNextFrame());
    EXPECT_EQ(1, aCache[0].m_bEmpty);
    // Drops the selection, so that the buffer attached next is read from its first frame and its
    // image fills the cache again.
    ASSERT_EQ(1, parser.SetFrame(nullptr, 0, 0));
    ASSERT_EQ(1, buffers.Attach(parser, sFile));
    ASSERT_EQ(1, parser.ParseNextFrame());
    const CImage* pImage = parser.Message().m_Frame.m_pBackgroundImage;
    ASSERT_EQ(0, pImage->m_bEmpty);
    // No frame is parsed after this call, so the new buffer alone must empty the entry. Its pixels
    // pointed into the contents that were just replaced.
    ASSERT_EQ(1, buffers.Attach(parser, sFile));
    EXPECT_EQ(1, pImage->m_bEmpty);
}

// ---- Pictures ----
TEST(PictureDecode, PlanesBandsAndOrientation)
{
    // A 4 x 8 sign: one band of 4 bytes per plane, the first byte the rightmost column.
    struct Case { const char* name; std::vector<uint8_t> file; std::vector<uint8_t> topRow; std::vector<uint8_t> row7; };
    // Each byte is a column from the right and its bit 0 is the top row. In the first case byte 0
    // = 0x01 lights the top right pixel, and byte 3 = 0x80 lights row 7 at the left. Planes add 1,
    // 2 and 4, so a pixel set in the first two is 3 and in all three 7. Six bytes hold one whole
    // plane of four, and the other two are ignored.
    const Case kCases[] = {
        {"one plane", {0x01, 0x00, 0x00, 0x80}, {0, 0, 0, 1}, {1, 0, 0, 0}},
        {"two planes", {0x01, 0, 0, 0x01, 0x01, 0, 0, 0}, {1, 0, 0, 3}, {0, 0, 0, 0}},
        {"three planes", {0, 0, 0, 0x81, 0, 0, 0, 0x01, 0, 0, 0, 0x01}, {7, 0, 0, 0}, {1, 0, 0, 0}},
        {"a plane not whole is absent", {0x01, 0, 0, 0, 0x01, 0x01}, {0, 0, 0, 1}, {0, 0, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // 4 x 8 pixels at one byte each fill the 32 bytes exactly, and row 7 starts at 7 * 4 = 28.
        std::vector<uint8_t> out(32, 0xEE);
        ASSERT_EQ(1, DecodePicture(c.file.data(), uint32_t(c.file.size()), 4, 8, out.data(), 32));
        EXPECT_EQ(c.topRow, std::vector<uint8_t>(out.begin(), out.begin() + 4));
        EXPECT_EQ(c.row7, std::vector<uint8_t>(out.begin() + 28, out.begin() + 32));
    }
}

TEST(PictureDecode, SevenRowSignsAndRefusals)
{
    EXPECT_EQ(4u, PicturePlaneSize(4, 7));   // one band, not 7 x 4 / 8 bytes
    // Nine rows need a second band, so the size is 2 * 4 bytes.
    EXPECT_EQ(8u, PicturePlaneSize(4, 9));
    // 0x40 has only bit 6 set, and the first byte is the rightmost column, so the lit pixel is 6 *
    // 4 + 3 = 27, the last of the 28.
    const std::vector<uint8_t> file = {0x40, 0, 0, 0};
    std::vector<uint8_t> out(28, 0xEE);
    ASSERT_EQ(1, DecodePicture(file.data(), 4, 4, 7, out.data(), 28));
    EXPECT_EQ(1, out[6 * 4 + 3]);   // bit 6 is row 6
    // Each refused call differs from the accepted one in a single number: the file size, the
    // capacity or the width.
    EXPECT_EQ(0, DecodePicture(file.data(), 3, 4, 7, out.data(), 28));    // not even plane 0
    EXPECT_EQ(0, DecodePicture(file.data(), 4, 4, 7, out.data(), 27));    // does not fit
    EXPECT_EQ(0, DecodePicture(file.data(), 4, 0, 7, out.data(), 28));
}

class PictureLoadTest : public CStoreTest {};

TEST_F(PictureLoadTest, ControlCodeMessagesLoadPicturesFromFlash)
{
    CRecordingParser parser;
    // The picture files hold plane bytes and no size, so the rows and columns set here decide how
    // their bytes are split. They must be set before the first lookup.
    parser.m_nRows = 8;
    parser.m_nColumns = 4;
    CMessageBuffers buffers;
    PutFile("ARROW.OGR", Bytes({0x01, 0, 0, 0x80}));
    PutFile("SHORT.OGR", Bytes({0x01}));
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the digits 050 would become part of the escape.
    ASSERT_EQ(1, buffers.Attach(parser, "\x0c" "050", true));
    // The top hex digit is the colour mode, here 4, whose depth is 3 bits, and the value below it
    // is 1.
    EXPECT_EQ(0x40000001u, parser.Message().m_TextFormat.m_nColor);

    // The lookup takes the name without its extension: "ARROW" finds ARROW.OGR.
    CImage* pImage = parser.FindImage("ARROW");
    ASSERT_EQ(&parser.Message().m_Frame.m_aImageCache[0], pImage);
    EXPECT_STREQ("ARROW", pImage->m_szId);
    // The depth is 3 even though the file brings only one plane. The missing planes count as zero
    // bits.
    EXPECT_EQ(3, pImage->m_nBitsPerPixel);
    EXPECT_EQ(4, pImage->m_nWidth);
    EXPECT_EQ(8, pImage->m_nHeight);
    // Pixel 3 is the right end of the top row, from bit 0 of the first byte. Pixel 28 is the left
    // end of row 7, from bit 7 of the last.
    EXPECT_EQ(1, pImage->m_pPixels[3]);
    EXPECT_EQ(1, pImage->m_pPixels[28]);
    // A missing or unusable picture leaves the previous one in place.
    EXPECT_STREQ("ARROW", parser.FindImage("NONE")->m_szId);
    // This file is found but has 1 byte where the first plane needs 4, so it must not disturb the
    // picture loaded before.
    EXPECT_STREQ("ARROW", parser.FindImage("SHORT")->m_szId);
    EXPECT_EQ(1, CountLogEntries(logcode::kUnreadableFile, "PICTURE FILE ERROR-0 1"));
    parser.m_nColumns = 20000;   // larger than the picture buffer
    EXPECT_STREQ("ARROW", parser.FindImage("OTHER")->m_szId);
}

}  // namespace
