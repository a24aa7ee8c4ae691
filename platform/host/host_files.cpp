/*
 * Collects a host file or standard input in 64 KiB pieces until fread returns nothing, then asks
 * ferror whether that was the end or a failure; empty input succeeds and appends nothing.
 */
#include "platform/host/host_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool HostReadWholeFile(const char* pPath, std::vector<uint8_t>& aData, std::string& sError)
{
    FILE* pFile = pPath ? std::fopen(pPath, "rb") : stdin;
    if (pFile == nullptr) {
        sError = std::string(pPath) + ": " + std::strerror(errno);
        return false;
    }
    uint8_t aChunk[65536];
    size_t nRead;
    while ((nRead = std::fread(aChunk, 1, sizeof aChunk, pFile)) > 0)
        aData.insert(aData.end(), aChunk, aChunk + nRead);
    const bool bOk = !std::ferror(pFile);
    if (!bOk)
        sError = std::string(pPath ? pPath : "standard input") + ": read error";
    if (pPath)
        std::fclose(pFile);
    return bOk;
}
