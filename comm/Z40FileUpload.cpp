// The Z40 file upload: J4 commands 1 and 20 (send file, the latter compressed) announce a file
// and 5 (send file block) brings its blocks into the 2 MB receive buffer; the last block hands
// the whole file to the storage rules of Z40FileStore.cpp.
//
// Send file [0] 0x80 [1] 1 or 20 [2] option 0 [3..112] name [113..116] time stamp, UTC seconds
//   [117..118] block count [119..120] block size [121..124] transfer size (20: compressed)
//   [125..128] 20 only: size before compression. All little-endian.
// Send file block [0] 0x80 [1] 5 [2] option 0 [3..4] block number 1..count [5..8] unused
//   [9..] data: the block size, the last block the rest of the transfer.
// Replies: 0x80, the command, the result code, five zero bytes.
//
// The announced name must be a file name (no control character: the monitor would list it as
// several lines), the announced geometry must describe the transfer (count x size covers it, the
// last block is not empty past its end) and a transfer holds at most 2 MB, so every block lies
// inside the buffer; a block is taken only whole. The store runs before the reply, so the reply tells what
// really happened; a firmware image's restart follows the reply.
#include <cstring>

#include "comm/Z40ApplicationLayer.h"
#include "comm/Z40FileStore.h"
#include "core/J4XMLParser.h"
#include "platform/base/byte_order.h"
#include "core/filebuffers.h"
#include "core/globals.h"
#include "core/monlib.h"

CZ40ApplicationLayer* CZ40ApplicationLayer::s_pUploadOwner = nullptr;

namespace {

namespace send_file {
constexpr uint32_t kOption = 2, kName = 3, kTimeStamp = 113, kBlockCount = 117, kBlockSize = 119;
constexpr uint32_t kTransferSize = 121, kUncompressedSize = 125;
constexpr uint32_t kCompressedBytes = 129;   // the compressed form's last field included
}  // namespace send_file
namespace send_block {
constexpr uint32_t kOption = 2, kNumber = 3, kData = 9;
}  // namespace send_block

constexpr uint32_t kMaxTransfer = kBuffer1Size;
constexpr uint32_t kMaxVolatileFiles = 1000;
constexpr long kVolatileCountMask = 0xFFFF;
constexpr int kFlashChangeClient = 2;   // the upload's view of the flash's free space

// Whether count blocks of nBlockSize bytes carry exactly nSize bytes: every block but the last
// full, the last holding the rest (an empty file is one empty block).
bool IsBlockGeometry(uint32_t nCount, uint32_t nBlockSize, uint32_t nSize)
{
    if (nCount == 0 || nBlockSize == 0)
        return false;
    const uint64_t nBeforeLast = uint64_t(nCount - 1) * nBlockSize;
    return nBeforeLast <= nSize && nSize <= nBeforeLast + nBlockSize && (nSize > nBeforeLast || nCount == 1);
}

}  // namespace

using App = CZ40ApplicationLayer;

uint8_t CZ40ApplicationLayer::CheckSendFile(const uint8_t* pPayload, const char* pName, uint32_t nSize,
                                            uint32_t nUncompressed)
{
    using namespace send_file;
    uint32_t nFree = 0;
    long nVolatileFiles = 0;
    const bool bVolatile = IsVolatileName(pName);
    if (bVolatile) {
        nFree = uint32_t(mon_tfsctrl(TFS_VOLFREE, 0, 0));
        nVolatileFiles = mon_tfsctrl(TFS_VOLCOUNT, 0, 0) & kVolatileCountMask;
    } else {
        if (mon_tfschange(kFlashChangeClient) == 1)
            m_nFileSystemAvailableMemory = uint32_t(mon_tfsctrl(TFS_AVAILSPACE, 0, 0));
        nFree = m_nFileSystemAvailableMemory;
    }
    if (g_Display.GetMode() == DEFRAG)
        return kJ4Defragmenting;
    if (pPayload[kOption] != 0)
        return kJ4BadOption;
    if (bVolatile && nVolatileFiles >= long(kMaxVolatileFiles))
        return kJ4TooManyVolatile;
    if (nUncompressed > kMaxTransfer || nSize > kMaxTransfer || nSize > nFree)
        return kJ4Refused;
    if (!IsBlockGeometry(GetLe16(&pPayload[kBlockCount]), GetLe16(&pPayload[kBlockSize]), nSize))
        return kJ4Refused;
    return kJ4Done;
}

void CZ40ApplicationLayer::J4CmndSendFile(uint8_t* pPayload, uint32_t nLength)
{
    using namespace send_file;
    const uint8_t nCode = pPayload[1];
    const bool bCompressed = m_bCompressedTransfer != 0;
    if (bCompressed && nLength < kCompressedBytes) {
        J4Reply(nCode, kJ4Refused);
        return;
    }
    char szName[kNameBytes + 1];
    const bool bNameTaken = ReadName(szName, &pPayload[kName], kNameBytes);
    const uint32_t nSize = GetLe32(&pPayload[kTransferSize]);
    const uint32_t nUncompressed = bCompressed ? GetLe32(&pPayload[kUncompressedSize]) : nSize;
    const uint8_t nResult = bNameTaken ? CheckSendFile(pPayload, szName, nSize, nUncompressed) : uint8_t(kJ4Refused);
    if (nResult == kJ4Done) {
        // A new announcement replaces any upload in progress, on this link or the other.
        std::memcpy(m_szSendFileName, szName, sizeof m_szSendFileName);
        m_nSendTimeStamp = GetLe32(&pPayload[kTimeStamp]);
        m_nSendBlockCount = GetLe16(&pPayload[kBlockCount]);
        m_nSendBlockSize = GetLe16(&pPayload[kBlockSize]);
        m_nSendSize = nSize;
        m_nSendUncompressedSize = nUncompressed;
        std::memset(m_aBlocksReceived, 0, sizeof m_aBlocksReceived);
        m_nBlocksReceived = 0;
        m_bSendCompressed = bCompressed ? 1 : 0;
        m_bSendActive = 1;
        s_pUploadOwner = this;
    }
    J4Reply(nCode, nResult);
}

void CZ40ApplicationLayer::MarkBlockReceived(uint16_t nBlock)
{
    uint8_t& nByte = m_aBlocksReceived[nBlock / 8];
    const uint8_t nBit = uint8_t(1u << (nBlock % 8));
    if ((nByte & nBit) == 0) {
        nByte |= nBit;
        ++m_nBlocksReceived;
    }
}

void CZ40ApplicationLayer::J4CmndSendFileBlock(uint8_t* pPayload, uint32_t nLength)
{
    using namespace send_block;
    if (g_Display.GetMode() == DEFRAG) {
        J4Reply(kSendFileBlock, kJ4Defragmenting);
        return;
    }
    if (pPayload[kOption] != 0) {
        J4Reply(kSendFileBlock, kJ4BadOption);
        return;
    }
    if (m_bSendActive == 0 || s_pUploadOwner != this) {
        J4Reply(kSendFileBlock, kJ4NoTransfer);
        return;
    }
    const uint16_t nBlock = GetLe16(&pPayload[kNumber]);
    if (nBlock == 0 || nBlock > m_nSendBlockCount) {
        J4Reply(kSendFileBlock, kJ4BadBlock);   // the upload goes on
        return;
    }
    const uint32_t nOffset = uint32_t(nBlock - 1) * m_nSendBlockSize;
    const uint32_t nBlockLength = nBlock < m_nSendBlockCount ? m_nSendBlockSize : m_nSendSize - nOffset;
    if (nLength < kData || nLength - kData < nBlockLength) {
        J4Reply(kSendFileBlock, kJ4Refused);    // a short block is not taken; it may come again
        return;
    }
    std::memcpy(m_pReceiveBuffer + nOffset, &pPayload[kData], nBlockLength);
    MarkBlockReceived(nBlock);
    if (nBlock < m_nSendBlockCount) {
        J4Reply(kSendFileBlock, kJ4Done);
        return;
    }
    if (m_nBlocksReceived != m_nSendBlockCount) {
        J4Reply(kSendFileBlock, kJ4Refused);    // blocks are missing: they and the last may come again
        return;
    }
    m_bSendActive = 0;
    Z40UploadedFile file;
    file.m_pName = m_szSendFileName;
    file.m_nTimeStamp = m_nSendTimeStamp;
    file.m_pData = m_pReceiveBuffer;
    file.m_nSize = m_nSendSize;
    file.m_nUncompressedSize = m_nSendUncompressedSize;
    file.m_bCompressed = m_bSendCompressed != 0;
    file.m_pWork = m_pWorkBuffer;
    file.m_nWorkSize = kBuffer2Size;
    const Z40StoreResult result = StoreUploadedFile(file);
    J4Reply(kSendFileBlock, result.m_nCode);
    FinishUploadedFile(result.m_eAfter);
}
