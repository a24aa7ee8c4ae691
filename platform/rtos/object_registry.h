// The live host parts of caller-owned control blocks of one kind (RTOS objects, network
// objects), by address. A control block names its host part; a lookup checks that the part is
// live and names the block back, so a stale block from a stopped kernel is never followed.
#pragma once
#include <memory>
#include <unordered_map>
#include <utility>

// The live objects of one kind: host parts by address, each knowing its block.
template <class THost, class TBlock>
class CObjectRegistry {
public:
    // The host part of pBlock, or null when pBlock is not a live object of this kind.
    THost* Find(const TBlock* pBlock) const
    {
        if (pBlock == nullptr)
            return nullptr;
        const auto it = m_aLive.find(pBlock->m_pHost);
        return it != m_aLive.end() && it->second->m_pBlock == pBlock ? it->second.get() : nullptr;
    }
    THost* Add(TBlock* pBlock)
    {
        std::unique_ptr<THost> pHost(new THost);
        THost* p = pHost.get();
        p->m_pBlock = pBlock;
        pBlock->m_pHost = p;
        m_aLive.emplace(p, std::move(pHost));
        return p;
    }
    // Forgets p (its block no longer names it) and hands over its ownership.
    std::unique_ptr<THost> Take(THost* p)
    {
        const auto it = m_aLive.find(p);
        std::unique_ptr<THost> pHost = std::move(it->second);
        m_aLive.erase(it);
        p->m_pBlock->m_pHost = nullptr;
        return pHost;
    }
    // Forgets p and destroys it.
    void Remove(THost* p) { (void)Take(p); }
    template <class F>
    void ForEach(F f) const
    {
        for (const auto& entry : m_aLive)
            f(entry.second.get());
    }
    void Clear() { m_aLive.clear(); }

private:
    std::unordered_map<const THost*, std::unique_ptr<THost>> m_aLive;
};
