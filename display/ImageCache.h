// Embedded message images and .OGR pictures: the image section codec, the record lookup behind
// the ten-entry image cache of a frame, and the picture-file decoder. The message parser
// (display/SimpleParser.h) calls these when a message is attached and when a frame or window
// names an image; they only read and write the ranges they are given.
//
// Image section (after the ">" that closes "/MS"): a sequence of records, each an element
// <IM h="rows" w="columns" bc="bits per pixel" opt="option" id="name" len="data bytes"> (the
// attributes in any order, "opt" optional, ">" or "/>") followed directly by exactly "len" bytes
// of data; bytes between records up to the next "<" are skipped. A record that omits an attribute
// keeps the previous record's value (none before the first: 0, empty, no option). Packed data,
// pixel k of the row-major image being element k of the stream:
//   bc 1: eight pixels a byte, bit 7 first;  bc 2: four, bits 7..6 first;
//   bc 3: two, bits 6..4 then 2..0 (bits 7 and 3 unused).
// Unpacked, each record is rewritten as <IM h="%i" w="%i" bc="%i" [opt="%i" ]id="%s" len="%i"/>
// followed by one byte per pixel.
//
// Picture file (.OGR): a whole-sign picture of H rows and W columns in one to three bit planes of
// W x ceil(H / 8) bytes; plane p is present when the file holds all of it. Within a plane, band b
// (rows 8b..8b+7) takes bytes bW .. bW + W - 1, the first holding the rightmost column; bit i of
// a byte is row 8b + i. The pixel is bit 0 from plane 0, bit 1 from plane 1, bit 2 from plane 2
// (an RGB8 colour: red, green, blue).
//
// Calling context: the display thread; pure (no lock, no allocation).
#pragma once
#include <cstddef>
#include <cstdint>

#include "display/message.h"

constexpr uint32_t kPictureBufferSize = 80002;   // bytes: one per sign pixel
constexpr uint32_t kPicturePlanes = 3;

// Results of UnpackImageSection.
constexpr int kUnpackOk = 0;
constexpr int kUnpackBadDepth = 1;   // a record with bc 0, 4, 5 or above: nothing can be unpacked
constexpr int kUnpackNoRoom = 2;     // the unpacked section does not fit where it must go

// What an unpack met besides the records it wrote (each is worth a log entry).
struct CUnpackReport {
    uint32_t m_nRecords = 0;          // records written
    uint32_t m_nTruncated = 0;        // a record whose data runs past the section: dropped, the walk ends
    uint32_t m_nShortImages = 0;      // records with fewer pixels than width x height: shown empty
};

// Unpacks one record's data: nPackedLength bytes at pPacked, at nBitsPerPixel 1, 2 or 3, into at
// most nCapacity bytes at pOut. Returns the bytes written (0 for any other depth).
uint32_t UncompressNoShaded(const uint8_t* pPacked, uint32_t nPackedLength, uint8_t* pOut, uint32_t nCapacity,
                            uint8_t nBitsPerPixel);

// Unpacks the section [pSection, pEnd) into pScratch (nCapacity bytes); *pnLength receives the
// unpacked section's length. Returns kUnpackOk, or kUnpackBadDepth / kUnpackNoRoom, after which
// the scratch content is meaningless and the section is to be kept as it was.
[[nodiscard]] int UnpackImageSection(const char* pSection, const char* pEnd, char* pScratch, uint32_t nCapacity,
                                     uint32_t* pnLength, CUnpackReport* pReport);

// Fills image from the first record of [pSection, pEnd) whose id is pId (NUL-terminated, at most
// 20 characters): depth, width, height, option, id, data length and pixels (pointing into the
// section); an image whose data is shorter than its pixels need is given width and height 0.
// Returns 1 found (image loaded, not empty), 0 no such record (image unchanged).
[[nodiscard]] int FindImageRecord(char* pSection, const char* pEnd, const char* pId, CImage* pImage);

// The cache lookup of a markup message: the first loaded entry of aCache with that id; on a miss
// the record is loaded into the entry at *pnNextSlot, which then moves on (after 9 comes 0); when
// no record has the id, pMissing (reset to an empty image of width and height 0 with that id) is
// returned and no entry is used up. Never returns null.
CImage* LookUpImage(CImage (&aCache)[kImageCacheSize], uint32_t* pnNextSlot, char* pSection, const char* pEnd,
                    const char* pId, CImage* pMissing);

// Decodes a picture file of nSize bytes for a sign of nColumns x nRows into pOut (one byte per
// pixel, row-major; nCapacity bytes). Returns 1, or 0 (pOut untouched) when the picture does not
// fit or the file does not hold even plane 0.
[[nodiscard]] int DecodePicture(const uint8_t* pFile, uint32_t nSize, uint32_t nColumns, uint32_t nRows, uint8_t* pOut,
                                uint32_t nCapacity);
// Bytes of one plane of a picture for that sign.
uint32_t PicturePlaneSize(uint32_t nColumns, uint32_t nRows);
