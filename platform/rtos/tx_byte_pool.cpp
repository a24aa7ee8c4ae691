// platform/rtos/tx_byte_pool.cpp: byte pools, a first-fit allocator inside the caller's memory.
//
// The pool is a chain of blocks, each a header of two pointers (the next block; the owning pool,
// or null while free) followed by its bytes, ended by a header that is always "allocated" so
// merging stops there. Sizes are rounded up to kAlign, so every block handed out is aligned for
// any type. An allocation takes the first free block that fits and splits off the rest when the
// rest can hold a header and kAlign bytes; a release merges the block with free neighbours.
// tx_byte_pool_available is the sum of the free blocks' bytes after their headers (an
// unfragmented pool can hand all of it out at once); tx_byte_pool_fragments counts every block
// and the end header, as the board's RTOS does. Allocations that must wait are served first come
// first served, each release serving waiters until the first that does not fit.
//
// Headers are checked as they are walked, so a pool whose headers were overwritten fails its
// calls (TX_PTR_ERROR, TX_NO_MEMORY) instead of straying outside the pool.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/rtos/tx_internal.h"

namespace {

struct CBlock {
    uint8_t* m_pNext;
    TxBytePoolHost* m_pOwner;   // null: free
};

constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t kHeaderBytes = (sizeof(CBlock) + kAlign - 1) / kAlign * kAlign;
constexpr ULONG kMinimumPoolBytes = 100;   // as the board's RTOS
constexpr ULONG kNewPoolFragments = 2;     // one free block and the end header

size_t RoundUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

CBlock ReadBlock(const uint8_t* pHeader)
{
    CBlock block;
    std::memcpy(&block, pHeader, sizeof block);
    return block;
}

void WriteBlock(uint8_t* pHeader, const CBlock& block) { std::memcpy(pHeader, &block, sizeof block); }

// A header read from the pool is believed only if it points forward, inside, on the grid.
bool IsSane(const TxBytePoolHost* p, const uint8_t* pHeader, const CBlock& block)
{
    return block.m_pNext > pHeader && block.m_pNext <= p->m_pEnd &&
           size_t(block.m_pNext - p->m_pStart) % kAlign == 0;
}

size_t BytesOf(const uint8_t* pHeader, const CBlock& block) { return size_t(block.m_pNext - pHeader) - kHeaderBytes; }

void Mirror(const TxBytePoolHost* p)
{
    p->m_pBlock->tx_byte_pool_available = p->m_nAvailable;
    p->m_pBlock->tx_byte_pool_fragments = p->m_nFragments;
}

// First fit for nBytes (a multiple of kAlign); returns the memory, or null.
void* Allocate(TxBytePoolHost* p, size_t nBytes)
{
    for (uint8_t* pHeader = p->m_pStart; pHeader < p->m_pEnd;) {
        CBlock block = ReadBlock(pHeader);
        if (!IsSane(p, pHeader, block))
            return nullptr;
        if (block.m_pOwner == nullptr && BytesOf(pHeader, block) >= nBytes) {
            if (BytesOf(pHeader, block) - nBytes >= kHeaderBytes + kAlign) {
                uint8_t* pRest = pHeader + kHeaderBytes + nBytes;
                WriteBlock(pRest, CBlock{block.m_pNext, nullptr});
                block.m_pNext = pRest;
                ++p->m_nFragments;
                p->m_nAvailable -= ULONG(kHeaderBytes);
            }
            block.m_pOwner = p;
            WriteBlock(pHeader, block);
            p->m_nAvailable -= ULONG(BytesOf(pHeader, block));
            Mirror(p);
            return pHeader + kHeaderBytes;
        }
        pHeader = block.m_pNext;
    }
    return nullptr;
}

// Frees the block whose memory is pMemory. Returns 1, or 0 when pMemory is no allocated block.
int Release(TxBytePoolHost* p, const uint8_t* pMemory)
{
    uint8_t* pPrevious = nullptr;
    for (uint8_t* pHeader = p->m_pStart; pHeader < p->m_pEnd;) {
        CBlock block = ReadBlock(pHeader);
        if (!IsSane(p, pHeader, block))
            return 0;
        if (pHeader + kHeaderBytes != pMemory) {
            pPrevious = pHeader;
            pHeader = block.m_pNext;
            continue;
        }
        if (block.m_pOwner != p)
            return 0;   // already free
        block.m_pOwner = nullptr;
        p->m_nAvailable += ULONG(BytesOf(pHeader, block));
        const CBlock next = ReadBlock(block.m_pNext);
        if (next.m_pOwner == nullptr && IsSane(p, block.m_pNext, next)) {
            block.m_pNext = next.m_pNext;
            --p->m_nFragments;
            p->m_nAvailable += ULONG(kHeaderBytes);
        }
        WriteBlock(pHeader, block);
        if (pPrevious != nullptr) {
            CBlock previous = ReadBlock(pPrevious);
            if (previous.m_pOwner == nullptr) {
                previous.m_pNext = block.m_pNext;
                WriteBlock(pPrevious, previous);
                --p->m_nFragments;
                p->m_nAvailable += ULONG(kHeaderBytes);
            }
        }
        Mirror(p);
        return 1;
    }
    return 0;
}

TxBytePoolHost* PoolHolding(const CKernel& kernel, const void* pMemory)
{
    TxBytePoolHost* pFound = nullptr;
    kernel.m_bytePools.ForEach([pMemory, &pFound](TxBytePoolHost* p) {
        if (pMemory > static_cast<const void*>(p->m_pStart) && pMemory < static_cast<const void*>(p->m_pEnd))
            pFound = p;
    });
    return pFound;
}

}  // namespace

UINT tx_byte_pool_create(TX_BYTE_POOL* pool_ptr, const CHAR* name_ptr, VOID* pool_start, ULONG pool_size)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    if (pool_ptr == nullptr || kernel.m_bytePools.Find(pool_ptr) != nullptr)
        return TX_POOL_ERROR;
    if (pool_start == nullptr)
        return TX_PTR_ERROR;
    if (pool_size < kMinimumPoolBytes)
        return TX_SIZE_ERROR;
    uint8_t* pRaw = static_cast<uint8_t*>(pool_start);
    uint8_t* pStart = pRaw + (RoundUp(reinterpret_cast<uintptr_t>(pRaw)) - reinterpret_cast<uintptr_t>(pRaw));
    uint8_t* pEnd = pRaw + pool_size;
    if (pEnd - pStart < std::ptrdiff_t(2 * kHeaderBytes + kAlign))
        return TX_SIZE_ERROR;
    pEnd = pStart + (size_t(pEnd - pStart) / kAlign * kAlign - kHeaderBytes);
    bool bOverlaps = false;
    kernel.m_bytePools.ForEach([pStart, pEnd, &bOverlaps](TxBytePoolHost* p) {
        bOverlaps = bOverlaps || (pStart < p->m_pEnd + kHeaderBytes && p->m_pStart < pEnd + kHeaderBytes);
    });
    if (bOverlaps)
        return TX_PTR_ERROR;   // two pools in one memory would corrupt each other
    TxBytePoolHost* p = kernel.m_bytePools.Add(pool_ptr);
    p->m_pStart = pStart;
    p->m_pEnd = pEnd;
    WriteBlock(pStart, CBlock{pEnd, nullptr});
    WriteBlock(pEnd, CBlock{nullptr, p});
    p->m_nAvailable = ULONG(BytesOf(pStart, CBlock{pEnd, nullptr}));
    p->m_nFragments = kNewPoolFragments;
    pool_ptr->tx_byte_pool_name = name_ptr;
    Mirror(p);
    return call.Done(TX_SUCCESS);
}

UINT tx_byte_pool_delete(TX_BYTE_POOL* pool_ptr)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    TxBytePoolHost* p = kernel.m_bytePools.Find(pool_ptr);
    if (p == nullptr)
        return TX_POOL_ERROR;
    while (!p->m_waiters.Empty())
        kernel.Wake(p->m_waiters.Front(), TX_DELETED);
    (void)kernel.m_bytePools.Take(p);
    return call.Done(TX_SUCCESS);
}

UINT tx_byte_allocate(TX_BYTE_POOL* pool_ptr, VOID** memory_ptr, ULONG memory_size, ULONG wait_option)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    TxBytePoolHost* p = call.Kernel().m_bytePools.Find(pool_ptr);
    if (p == nullptr)
        return TX_POOL_ERROR;
    if (memory_ptr == nullptr)
        return TX_PTR_ERROR;
    if (memory_size == 0 || RoundUp(memory_size) > size_t(p->m_pEnd - p->m_pStart) - kHeaderBytes)
        return TX_SIZE_ERROR;
    if (wait_option != TX_NO_WAIT && !call.InThread())
        return TX_WAIT_ERROR;
    if (void* pMemory = Allocate(p, RoundUp(memory_size))) {
        *memory_ptr = pMemory;
        return call.Done(TX_SUCCESS);
    }
    if (wait_option == TX_NO_WAIT)
        return call.Done(TX_NO_MEMORY);
    TxThreadHost* pSelf = call.Self();
    pSelf->m_nPoolRequest = memory_size;
    const UINT nStatus = call.Wait(EWait::BytePool, TX_BYTE_MEMORY, &p->m_waiters, wait_option, TX_NO_MEMORY);
    if (nStatus == TX_SUCCESS)
        *memory_ptr = pSelf->m_pPoolMemory;
    return nStatus;
}

UINT tx_byte_release(VOID* memory_ptr)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    TxBytePoolHost* p = PoolHolding(kernel, memory_ptr);
    if (p == nullptr || !Release(p, static_cast<const uint8_t*>(memory_ptr)))
        return TX_PTR_ERROR;
    while (!p->m_waiters.Empty()) {
        TxThreadHost* pWaiter = p->m_waiters.Front();
        void* pMemory = Allocate(p, RoundUp(pWaiter->m_nPoolRequest));
        if (pMemory == nullptr)
            break;
        pWaiter->m_pPoolMemory = pMemory;
        kernel.Wake(pWaiter, TX_SUCCESS);
    }
    return call.Done(TX_SUCCESS);
}
