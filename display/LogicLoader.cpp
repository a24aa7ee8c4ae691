// display/LogicLoader.cpp: installing and programming the display FPGA's logic image.
#include "display/LogicLoader.h"

#include <zlib.h>

#include <cstring>

#include "core/BoardRevision.h"
#include "core/filebuffers.h"
#include "core/monlib.h"
#include "display/LogicImages.h"
#include "platform/board/bus.h"
#include "platform/board/fpga_regs.h"

uint8_t gbyJ4Revision = 0;

namespace {

// The logic files the program knows, and the revision below which the image it carries is
// installed (the stand-in images carry exactly that revision).
struct SLogicFile {
    const char* m_szName;
    uint8_t m_nInstallBelow;
};
constexpr SLogicFile kLogicFiles[] = {
    {"QN40112.RBF", 6},    {"QN40126.RBF", 6},    {"QN40131.RBF", 9},    {"QN40137.RBF", 6},
    {"QN40142.RBF", 12},   {"QN40144.RBF", 6},    {"QN40150.RBF", 10},   {"QN40153.RBF", 6},
    {"QN40158.RBF", 6},    {"QN40162.RBF", 10},   {"QN40166.RBF", 9},    {"QN40171.RBF", 5},
    {"QN40178.RBF", 5},    {"QN40174.RBF", 5},    {"QN40176.RBF", 5},    {"QN40183.RBF", 7},
    {"QM7040211.RBF", 10}, {"QM7040238.RBF", 6},  {"QM7040236.RBF", 2},  {"QM7040241.RBF", 1},
    {"QM7040255.RBF", 7},
};
constexpr char kFallbackName[] = "QN40155.RBF";
constexpr uint8_t kFallbackInstallBelow = 5;
constexpr uint8_t kFallbackBoardRevision = 2;
constexpr uint32_t kLogicImageMax = 1024 * 1024;   // a bitstream inflates to at most 1 MB

// The revision of the logic pName in flash once programmed: 0 when there is no such file or it
// cannot be programmed.
uint8_t ProgrammedRevision(const char* pName)
{
    if (mon_tfsstat(pName) == nullptr || mon_progepld(pName) != 0)
        return 0;
    return uint8_t(reg16(fpga::kBase + fpga::kRevision) & fpga::kRevisionLogic);
}

const SLogicImage* ImageOf(const char* pName)
{
    for (size_t i = 0; i < kLogicImageCount; ++i)
        if (std::strcmp(kLogicImages[i].m_szName, pName) == 0)
            return &kLogicImages[i];
    return nullptr;
}

// Writes the carried image of pName into flash and programs it. Returns 1 programmed, 0 when
// the image cannot be inflated, written or programmed (then bOlderProgrammed tells whether the
// FPGA still holds an older logic of that name).
int Install(const char* pName, bool bOlderProgrammed)
{
    const SLogicImage* pImage = ImageOf(pName);
    uLongf nSize = kLogicImageMax;
    if (pImage == nullptr || uncompress(gpbuffer1, &nSize, pImage->m_pData, pImage->m_nSize) != Z_OK)
        return bOlderProgrammed ? 1 : 0;
    // A flash too full for the image leaves the logic that was programmed, if any.
    if (mon_tfsadd(pName, nullptr, "", gpbuffer1, int(nSize)) != 0)
        return bOlderProgrammed ? 1 : 0;
    return mon_progepld(pName) == 0 ? 1 : 0;
}

}  // namespace

int get_logic(char* pName)
{
    gbyJ4Revision = BoardRevision();
    if (pName == nullptr || pName[0] == '\0')
        return 0;
    const uint8_t nRevision = ProgrammedRevision(pName);
    for (const SLogicFile& file : kLogicFiles) {
        if (std::strcmp(file.m_szName, pName) != 0)
            continue;
        // The two video logics need the video clock first; the video chip set-up is not built
        // yet, and the simulated FPGA needs no clock.
        if (nRevision < file.m_nInstallBelow)
            return Install(pName, nRevision != 0);
        return 1;
    }
    if (gbyJ4Revision >= kFallbackBoardRevision && nRevision < kFallbackInstallBelow) {
        std::strcpy(pName, kFallbackName);
        (void)Install(pName, false);
        return 0;
    }
    return nRevision != 0 ? 1 : 0;
}
