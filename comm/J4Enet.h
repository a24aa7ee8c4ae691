// The network bring-up. Provisional: the object exists; bring-up comes with the network work.
#pragma once

class CJ4Enet {
public:
    CJ4Enet() = default;
    CJ4Enet(const CJ4Enet&) = delete;
    CJ4Enet& operator=(const CJ4Enet&) = delete;
    virtual ~CJ4Enet() = default;
};
