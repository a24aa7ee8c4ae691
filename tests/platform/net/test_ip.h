// tests/platform/net/test_ip.h: the packet pool and IP instance every network test starts from,
// made the way the firmware's bring-up makes them.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "platform/net/nx_api.h"

namespace nettest {

constexpr ULONG kTestPayload = 1540;   // an Ethernet frame's packets
constexpr UINT kTestIpPriority = 1;    // the IP thread before every test body

// In the kernel's initialisation: forgets the layer's objects of an earlier test, then makes the
// pool in aPoolMemory and "NetX IP Instance 0" on nAddress/nMask with its stack in aIpStack.
template <size_t nPoolBytes, size_t nStackBytes>
void CreateIp(NX_PACKET_POOL& pool, uint8_t (&aPoolMemory)[nPoolBytes], NX_IP& ip, uint8_t (&aIpStack)[nStackBytes],
              ULONG nAddress, ULONG nMask)
{
    nx_system_initialize();
    ASSERT_EQ(NX_SUCCESS, nx_packet_pool_create(&pool, "NetX Main Packet Pool", kTestPayload, aPoolMemory, nPoolBytes));
    ASSERT_EQ(NX_SUCCESS, nx_ip_create(&ip, "NetX IP Instance 0", nAddress, nMask, &pool, nullptr, aIpStack,
                                       nStackBytes, kTestIpPriority));
}

// The pool, the IP instance and their memory, for a test program that keeps one network.
template <size_t nPoolBytes>
struct CTestIp {
    static constexpr size_t kIpStackBytes = 2048;
    void Create(ULONG nAddress, ULONG nMask) { CreateIp(m_Pool, m_aPoolMemory, m_Ip, m_aIpStack, nAddress, nMask); }

    alignas(16) uint8_t m_aPoolMemory[nPoolBytes];
    alignas(16) uint8_t m_aIpStack[kIpStackBytes];
    NX_PACKET_POOL m_Pool;
    NX_IP m_Ip;
};

}  // namespace nettest
