// The port table and the comm thread. Provisional: Initialize exists; ports come with the
// communications spine.
#pragma once

class CComm {
public:
    CComm() = default;
    CComm(const CComm&) = delete;
    CComm& operator=(const CComm&) = delete;
    virtual ~CComm() = default;

    // Starts the comm thread; 1 ok, 0 failure.
    int Initialize(void);
};
