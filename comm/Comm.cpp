#include "comm/Comm.h"

int CComm::Initialize(void) { return 1; }
