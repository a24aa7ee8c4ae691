// tests/support/append_field.h: how the tests build wire bytes: a field appended to a byte
// vector through one of platform/base/byte_order.h's writers, so one form serves either byte order.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/base/byte_order.h"

namespace testbytes {

// Appends n as fnPut (PutBe16, PutLe32 ...) writes it.
template <typename T>
void AppendField(std::vector<uint8_t>& a, void (*fnPut)(uint8_t*, T), T n)
{
    uint8_t aField[sizeof(T)];
    fnPut(aField, n);
    a.insert(a.end(), aField, aField + sizeof aField);
}

}  // namespace testbytes
