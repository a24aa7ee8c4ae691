// Reading a whole host file (or standard input) for the program's tools.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads pPath, or standard input when pPath is null. Returns true, or false with sError set.
bool HostReadWholeFile(const char* pPath, std::vector<uint8_t>& aData, std::string& sError);
