// platform/net/nx_packet.cpp: packet pools and packets (see nx_api.h). A pool carves its memory
// into slots of one packet header and one buffer of the payload size; free packets form a list.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/net/nx_internal.h"

namespace {

constexpr size_t kAlign = alignof(std::max_align_t);
// Rounds up to a multiple of kAlign; with an alignment of 16, 1 gives 16, 16 stays 16 and 17 gives
// 32.
size_t RoundUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

NxPoolHost* PoolOf(NX_PACKET_POOL* pPool) { return NxState().m_pools.Find(pPool); }

// Unlinks the head of the free list and wipes what its last use left behind. The data pointers are
// still stale afterwards, so callers follow with SetRoom. It does not wait: callers check the
// available count first.
NX_PACKET* TakeFree(NxPoolHost* pHost)
{
    NX_PACKET* p = pHost->m_pFree;
    if (p == nullptr)
        return nullptr;
    pHost->m_pFree = p->m_pQueueNext;
    // The count must match the list's length, because waiting and allocating decide by the count
    // and then take packets without testing for null.
    --pHost->m_pBlock->nx_packet_pool_available;
    p->m_pQueueNext = nullptr;
    p->nx_packet_next = nullptr;
    p->nx_packet_length = 0;
    p->m_nSourceAddress = 0;
    p->m_nSourcePort = 0;
    p->m_bAllocated = true;
    return p;
}

// Returns one packet, not its chain, and clears its chain link, so the caller must read the next
// packet beforehand. Clearing m_bAllocated lets nx_packet_release recognise a second release.
void GiveBack(NX_PACKET* p)
{
    NxPoolHost* pHost = PoolOf(p->nx_packet_pool_owner);
    p->m_bAllocated = false;
    p->nx_packet_next = nullptr;
    if (pHost == nullptr)
        return;   // its pool is gone (a previous bring-up): the slot is simply dropped
    p->m_pQueueNext = pHost->m_pFree;
    pHost->m_pFree = p;
    ++pHost->m_pBlock->nx_packet_pool_available;
}

void SetRoom(NX_PACKET* p, ULONG nRoom)
{
    // Both pointers start behind nRoom bytes, which makes the packet empty and leaves space for
    // headers in front. That space comes out of the payload size.
    p->nx_packet_prepend_ptr = p->nx_packet_data_start + nRoom;
    p->nx_packet_append_ptr = p->nx_packet_prepend_ptr;
}

// Copies the chain's bytes, at most the first packet's nx_packet_length, to pOut; returns how
// many were copied.
ULONG CopyChain(const NX_PACKET* pPacket, uint8_t* pOut)
{
    ULONG nCopied = 0;
    for (const NX_PACKET* p = pPacket; p != nullptr && nCopied < pPacket->nx_packet_length; p = p->nx_packet_next) {
        // The first packet's length covers the whole chain and caps the copy: with a length of 150
        // and two packets of 100 bytes, the chunks are 100 and 50.
        const ULONG nChunk = std::min(ULONG(p->nx_packet_append_ptr - p->nx_packet_prepend_ptr),
                                      pPacket->nx_packet_length - nCopied);
        std::memcpy(pOut + nCopied, p->nx_packet_prepend_ptr, nChunk);
        nCopied += nChunk;
    }
    return nCopied;
}

// Packets until the pool has nCount free ones or the wait ends.
UINT WaitForFree(NxPoolHost* pHost, ULONG nCount, ULONG nWait)
{
    const ULONG nStart = tx_time_get();
    // A release signals nobody, so the wait looks again every tick. Success reserves nothing, and
    // the callers take their packets right after it. A count of 0 succeeds at once.
    while (pHost->m_pBlock->nx_packet_pool_available < nCount) {
        // Counts failed looks, not calls: a request satisfied after three ticks adds 3.
        ++pHost->m_pBlock->nx_packet_pool_empty_requests;
        if (nWait == NX_NO_WAIT || (nWait != NX_WAIT_FOREVER && tx_time_get() - nStart >= nWait))
            return NX_NO_PACKET;
        const UINT nSlept = NxSleepTick();
        if (nSlept != NX_SUCCESS)
            return nSlept;
    }
    return NX_SUCCESS;
}

}  // namespace

// The queue link is the same field the free list uses, so a packet can be in one list at a time.
// The byte total uses nx_packet_length, which must not change while the packet is queued, as Pop
// subtracts it again.
void CNxQueue::Push(NX_PACKET* p)
{
    p->m_pQueueNext = nullptr;
    if (m_pTail != nullptr)
        m_pTail->m_pQueueNext = p;
    else
        m_pHead = p;
    m_pTail = p;
    ++m_nCount;
    m_nBytes += p->nx_packet_length;
}

NX_PACKET* CNxQueue::Pop(void)
{
    NX_PACKET* p = m_pHead;
    if (p == nullptr)
        return nullptr;
    m_pHead = p->m_pQueueNext;
    // Without this, the next Push would link its packet behind one that has already left the
    // queue.
    if (m_pHead == nullptr)
        m_pTail = nullptr;
    p->m_pQueueNext = nullptr;
    --m_nCount;
    m_nBytes -= p->nx_packet_length;
    return p;
}

void CNxQueue::ReleaseAll(void)
{
    // Each packet leaves the queue before its release, because the release overwrites the link to
    // the next one.
    while (NX_PACKET* p = Pop())
        (void)nx_packet_release(p);
}

UINT NxSleepTick(void)
{
    switch (tx_thread_sleep(1)) {
    case TX_SUCCESS: return NX_SUCCESS;
    case TX_WAIT_ABORTED: return NX_WAIT_ABORTED;
    default: return NX_WAIT_ERROR;
    }
}

UINT nx_packet_pool_create(NX_PACKET_POOL* pool_ptr, const CHAR* name, ULONG payload_size, VOID* memory_ptr,
                           ULONG memory_size)
{
    if (pool_ptr == nullptr || memory_ptr == nullptr)
        return NX_PTR_ERROR;
    if (PoolOf(pool_ptr) != nullptr)
        return NX_POOL_ERROR;
    uint8_t* pStart = static_cast<uint8_t*>(memory_ptr);
    // Bytes skipped to reach an aligned start: memory at 0x1004 with an alignment of 16 loses 12.
    const size_t nSkip = RoundUp(reinterpret_cast<uintptr_t>(pStart)) - reinterpret_cast<uintptr_t>(pStart);
    // Rounding the header aligns the buffer behind it, and rounding the payload aligns the next
    // slot's header.
    const size_t nSlot = RoundUp(sizeof(NX_PACKET)) + RoundUp(payload_size);
    // The comparison with nSkip comes before the subtraction, which would otherwise wrap around
    // for a tiny memory area.
    if (payload_size == 0 || memory_size <= nSkip || (memory_size - nSkip) / nSlot == 0)
        return NX_SIZE_ERROR;
    // With slots of 192 bytes, 1000 usable bytes give 5 packets and the last 40 bytes stay unused.
    const ULONG nCount = ULONG((memory_size - nSkip) / nSlot);
    NxPoolHost* pHost = NxState().m_pools.Add(pool_ptr);
    pHost->m_nDataRoom = payload_size;
    pool_ptr->nx_packet_pool_name = name;
    pool_ptr->nx_packet_pool_payload_size = payload_size;
    pool_ptr->nx_packet_pool_total = nCount;
    pool_ptr->nx_packet_pool_available = 0;
    pool_ptr->nx_packet_pool_empty_requests = 0;
    // Slots are pushed on the list's head from the last to the first, so the packet at the lowest
    // address is handed out first.
    for (ULONG i = nCount; i-- > 0;) {
        uint8_t* pSlot = pStart + nSkip + i * nSlot;
        // The header is constructed inside the caller's memory, which must therefore stay in place
        // as long as the pool or its packets are used.
        NX_PACKET* p = new (pSlot) NX_PACKET;
        p->nx_packet_pool_owner = pool_ptr;
        p->nx_packet_data_start = pSlot + RoundUp(sizeof(NX_PACKET));
        // The end follows the requested payload size, so rounding bytes are not offered as room.
        p->nx_packet_data_end = p->nx_packet_data_start + payload_size;
        p->m_pQueueNext = pHost->m_pFree;
        pHost->m_pFree = p;
        ++pool_ptr->nx_packet_pool_available;
    }
    return NX_SUCCESS;
}

UINT nx_packet_allocate(NX_PACKET_POOL* pool_ptr, NX_PACKET** packet_ptr, ULONG packet_type, ULONG wait_option)
{
    NxPoolHost* pHost = PoolOf(pool_ptr);
    if (pHost == nullptr || packet_ptr == nullptr)
        return NX_PTR_ERROR;
    // packet_type is the prepend room in bytes, so it can be at most one buffer; exactly one
    // buffer leaves no room for data.
    if (packet_type > pHost->m_nDataRoom)
        return NX_OPTION_ERROR;
    const UINT nStatus = WaitForFree(pHost, 1, wait_option);
    if (nStatus != NX_SUCCESS)
        return nStatus;
    NX_PACKET* p = TakeFree(pHost);
    SetRoom(p, packet_type);
    *packet_ptr = p;
    return NX_SUCCESS;
}

UINT nx_packet_release(NX_PACKET* packet_ptr)
{
    if (packet_ptr == nullptr)
        return NX_PTR_ERROR;
    // The mark is tested on the first packet and stands for the whole chain.
    if (!packet_ptr->m_bAllocated)
        return NX_INVALID_PACKET;
    while (packet_ptr != nullptr) {
        // Read first, since GiveBack clears the link. Each packet returns to its own owner, so a
        // chain may mix pools.
        NX_PACKET* pNext = packet_ptr->nx_packet_next;
        GiveBack(packet_ptr);
        packet_ptr = pNext;
    }
    return NX_SUCCESS;
}

UINT nx_packet_data_append(NX_PACKET* packet_ptr, const VOID* data_start, ULONG data_size,
                           NX_PACKET_POOL* pool_ptr, ULONG wait_option)
{
    if (packet_ptr == nullptr || (data_start == nullptr && data_size > 0) || !packet_ptr->m_bAllocated)
        return NX_PTR_ERROR;
    NxPoolHost* pHost = PoolOf(pool_ptr);
    if (pHost == nullptr)
        return NX_PTR_ERROR;
    NX_PACKET* pLast = packet_ptr;
    while (pLast->nx_packet_next != nullptr)
        pLast = pLast->nx_packet_next;
    const ULONG nRoomInLast = ULONG(pLast->nx_packet_data_end - pLast->nx_packet_append_ptr);
    const ULONG nRest = data_size > nRoomInLast ? data_size - nRoomInLast : 0;
    // With buffers of 128 bytes, 50 free in the last packet and 300 to add, 250 remain and need 2
    // packets, filled with 128 and 122. Data that fits gives 0, so nothing is waited for.
    const ULONG nMore = (nRest + pHost->m_nDataRoom - 1) / pHost->m_nDataRoom;
    // Every packet the data needs first, so a failure leaves the chain as it was.
    const UINT nStatus = WaitForFree(pHost, nMore, wait_option);
    if (nStatus != NX_SUCCESS)
        return nStatus;
    const uint8_t* pData = static_cast<const uint8_t*>(data_start);
    ULONG nLeft = data_size;
    for (NX_PACKET* p = pLast;;) {
        const ULONG nChunk = std::min(nLeft, ULONG(p->nx_packet_data_end - p->nx_packet_append_ptr));
        // The chunk is 0 when the last packet is already full or there is no data; data_start may
        // be null in the latter case.
        if (nChunk > 0)
            std::memcpy(p->nx_packet_append_ptr, pData, nChunk);
        p->nx_packet_append_ptr += nChunk;
        pData += nChunk;
        nLeft -= nChunk;
        if (nLeft == 0)
            break;
        NX_PACKET* pNew = TakeFree(pHost);
        SetRoom(pNew, NX_RECEIVE_PACKET);
        p->nx_packet_next = pNew;
        p = pNew;
    }
    // The total is kept on the first packet; packets added here keep a length of 0.
    packet_ptr->nx_packet_length += data_size;
    return NX_SUCCESS;
}

// The buffer must hold the whole nx_packet_length, as the call takes no buffer size.
UINT nx_packet_data_retrieve(NX_PACKET* packet_ptr, VOID* buffer_start, ULONG* bytes_copied)
{
    if (packet_ptr == nullptr || buffer_start == nullptr || bytes_copied == nullptr)
        return NX_PTR_ERROR;
    *bytes_copied = CopyChain(packet_ptr, static_cast<uint8_t*>(buffer_start));
    return NX_SUCCESS;
}

UINT nx_packet_length_get(NX_PACKET* packet_ptr, ULONG* length)
{
    if (packet_ptr == nullptr || length == nullptr)
        return NX_PTR_ERROR;
    *length = packet_ptr->nx_packet_length;
    return NX_SUCCESS;
}

NX_PACKET* NxPacketsFor(NX_PACKET_POOL* pPool, ULONG nRoom, const uint8_t* pData, ULONG nLen)
{
    NxPoolHost* pHost = PoolOf(pPool);
    if (pHost == nullptr || nRoom >= pHost->m_nDataRoom)
        return nullptr;
    const ULONG nPerPacket = pHost->m_nDataRoom - nRoom;
    // No data still gives one empty packet. With 128-byte buffers and 28 bytes of room, 250 bytes
    // need 3 packets holding 100, 100 and 50.
    const ULONG nNeeded = nLen == 0 ? 1 : (nLen + nPerPacket - 1) / nPerPacket;
    // Checking the whole need up front means no partly built chain has to be given back. This path
    // never waits, unlike nx_packet_allocate.
    if (pPool->nx_packet_pool_available < nNeeded) {
        ++pPool->nx_packet_pool_empty_requests;
        return nullptr;
    }
    NX_PACKET* pFirst = nullptr;
    NX_PACKET* pPrevious = nullptr;
    ULONG nDone = 0;
    for (ULONG i = 0; i < nNeeded; ++i) {
        NX_PACKET* p = TakeFree(pHost);
        SetRoom(p, nRoom);
        const ULONG nChunk = std::min(nPerPacket, nLen - nDone);
        if (nChunk > 0)
            std::memcpy(p->nx_packet_prepend_ptr, pData + nDone, nChunk);
        p->nx_packet_append_ptr += nChunk;
        nDone += nChunk;
        if (pPrevious != nullptr)
            pPrevious->nx_packet_next = p;
        else
            pFirst = p;
        pPrevious = p;
    }
    pFirst->nx_packet_length = nLen;
    return pFirst;
}

std::vector<uint8_t> NxChainBytes(const NX_PACKET* pPacket)
{
    std::vector<uint8_t> aBytes(pPacket->nx_packet_length);
    // Trims the result when the chain holds fewer bytes than its stated length.
    aBytes.resize(CopyChain(pPacket, aBytes.data()));
    return aBytes;
}
