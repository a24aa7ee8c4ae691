// tests/platform/monitor/can_node_model_fixture.h: one simulated CAN node on a powered-on bus
// whose controller is set up, for the tests of each node model.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/board/board.h"
#include "platform/monitor/can_bus.h"
#include "platform/monitor/monitor.h"

template <class TNode>
class CCanNodeModelTest : public ::testing::Test {
protected:
    template <class... TArgs>
    explicit CCanNodeModelTest(TArgs... args) : m_Node(args...) {}
    void SetUp() override
    {
        BoardReset();
        CanBusReset();
        ASSERT_EQ(0, MonCanInit(0, 125000, 16, m_aWorkArea));
        ASSERT_EQ(1, CanBusAttach(&m_Node));
    }
    void TearDown() override
    {
        CanBusDetach(&m_Node);
        CanBusReset();
    }

    uint8_t m_aWorkArea[256] = {};
    TNode m_Node;
};
