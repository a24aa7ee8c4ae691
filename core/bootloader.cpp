// Bootloader installation and the flash file system's zlib callbacks.
#include "core/bootloader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/bootloader_image.h"
#include "core/filebuffers.h"
#include "core/monlib.h"

uint32_t gdwCmprSize = 0;

namespace {

constexpr int kBootloaderCutOffDays = 2446;          // 8 September 2006 in the day count
constexpr char kBootloaderName[] = "QN40114.BIN";
constexpr uint32_t kProtectFlag = 0x00400000;

// One stream of each kind. An explicit open flag: a first call may well produce no output yet,
// which must not make the next call open a second stream.
struct ZStream {
    z_stream m_Stream{};
    bool m_bOpen = false;
    uint32_t m_nPreviousTotal = 0;
};
ZStream s_Compress;
ZStream s_Decompress;

// Runs one step of an open stream and returns the bytes it produced at pOut, or -1 when zlib
// fails or a finishing step does not end the stream (its output room is spent): the stream is
// closed then, so the next file's data never continues it.
int Step(ZStream& z, const uint8_t* pIn, int nInLen, uint8_t* pOut, int nFlush,
         int (*pfnStep)(z_streamp, int), int (*pfnEnd)(z_streamp), const char* pStepError)
{
    z.m_Stream.next_in = const_cast<Bytef*>(pIn);
    z.m_Stream.avail_in = uInt(nInLen);
    z.m_Stream.next_out = pOut;
    z.m_Stream.avail_out = uInt(kTfsStreamRoom - std::min<uLong>(z.m_Stream.total_out, kTfsStreamRoom));
    const int nResult = pfnStep(&z.m_Stream, nFlush);
    const bool bFailed = nResult != Z_STREAM_END && (nResult != Z_OK || nFlush == Z_FINISH);
    if (bFailed)
        mon_printf(pStepError, nResult);
    const uint32_t nTotal = uint32_t(z.m_Stream.total_out);
    const int nProduced = int(nTotal - z.m_nPreviousTotal);
    z.m_nPreviousTotal = nTotal;
    if (nResult == Z_STREAM_END || bFailed) {
        const int nEnd = pfnEnd(&z.m_Stream);
        if (nEnd != Z_OK && !bFailed)
            mon_printf("CDE error = %d\n\r", nEnd);
        if (!bFailed)
            gdwCmprSize = nTotal;
        z = ZStream();
    }
    return bFailed ? -1 : nProduced;
}

int DeflateStep(z_streamp p, int nFlush) { return deflate(p, nFlush); }
int InflateStep(z_streamp p, int nFlush) { return inflate(p, nFlush); }

int MonthNumber(const char* pText)
{
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(pText, &kMonths[i * 3], 3) == 0)
            return i + 1;
    return 0;
}

int WriteBootloader(void)
{
    static uint8_t s_aImage[kBootloaderInflatedSize];
    uLongf nSize = sizeof s_aImage;
    (void)uncompress(s_aImage, &nSize, kBootloaderImage, kBootloaderImageSize);
    return mon_tfsadd(kBootloaderName, nullptr, "", s_aImage, int(nSize)) == TFS_OKAY ? 1 : 0;
}

// Stores a file again with its protect flag: the same data and size under the given letters.
void Protect(const char* pName, const char* pFlags)
{
    const TFILE* pHdr = mon_tfsstat(pName);
    if (pHdr == nullptr || (pHdr->flags & kProtectFlag) || TfsUncompressedSize(pHdr) > kBuffer1Size)
        return;
    const int nSize = mon_tfsopen(pName, TFS_COPY, reinterpret_cast<char*>(gpbuffer1));
    if (nSize < 0)
        return;
    (void)mon_tfsunlink(pName);
    (void)mon_tfsadd(pName, nullptr, pFlags, gpbuffer1, nSize);
}

}  // namespace

int MonitorBuildDayCount(const char* pVersion)
{
    if (pVersion == nullptr || std::strlen(pVersion) < 11)
        return -1;
    const int nMonth = MonthNumber(pVersion);
    if (nMonth == 0)
        return -1;
    const int nDay = pVersion[4] == ' ' ? pVersion[5] - '0' : std::atoi(&pVersion[4]);
    const int nYear = std::atoi(&pVersion[7]);
    return (nYear - 2000) * 365 + 31 * (nMonth - 1) + nDay;
}

int tfs_compress_callback(const uint8_t* pIn, int nInLen, uint8_t* pOut, int bFinish)
{
    if (!s_Compress.m_bOpen) {
        const int nResult = deflateInit(&s_Compress.m_Stream, Z_BEST_SPEED);
        if (nResult != Z_OK) {
            mon_printf("C error = %d\n\r", nResult);
            return -1;
        }
        s_Compress.m_bOpen = true;
    }
    return Step(s_Compress, pIn, nInLen, pOut, bFinish ? Z_FINISH : Z_NO_FLUSH, DeflateStep, deflateEnd,
                "CD error = %d\n\r");
}

int tfs_decompress_callback(const uint8_t* pIn, int nInLen, uint8_t* pOut)
{
    if (nInLen == 0) {
        // The end of the file: a stream still open there was cut short.
        const bool bCut = s_Decompress.m_bOpen;
        if (bCut)
            (void)inflateEnd(&s_Decompress.m_Stream);
        s_Decompress = ZStream();
        return bCut ? -1 : 0;
    }
    if (!s_Decompress.m_bOpen) {
        const int nResult = inflateInit(&s_Decompress.m_Stream);
        if (nResult != Z_OK) {
            mon_printf("D error = %d\n\r", nResult);
            return -1;
        }
        s_Decompress.m_bOpen = true;
    }
    return Step(s_Decompress, pIn, nInLen, pOut, Z_NO_FLUSH, InflateStep, inflateEnd, "DI error = %d\n\r");
}

int program_bootloader(void)
{
    (void)mon_tfsctrl(TFS_CPRSFUNCS, reinterpret_cast<long>(&tfs_decompress_callback),
                      reinterpret_cast<long>(&tfs_compress_callback));
    // A version text without a build date is taken as a current monitor: nothing is rewritten.
    const int nDays = MonitorBuildDayCount(mon_version());
    if (nDays >= 0 && nDays < kBootloaderCutOffDays)
        return WriteBootloader();
    Protect("QN40110.EXE", "bEp");
    Protect("CONFIG.XML", "p");
    return 0;
}
