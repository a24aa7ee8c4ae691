// CModule_Diag: the pixel diagnostics of the display modules, organised in surfaces (a sign face
// and a reading type, each with a description). Provisional: the geometry given to Create and the
// surface list that the configuration reader fills exist; not there yet: the FIFO reading, the
// error maps and the reports.
//
// Calling context: the configuration reader at start-up; Status and Info from any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "platform/base/text_field.h"

class CModule_Diag {
public:
    static constexpr int kStatusNone = 0;
    static constexpr int kStatusCreated = 2;
    static constexpr int kMaxSurfaces = 4;
    static constexpr size_t kDescriptionSize = 32;

    struct Surface {
        uint8_t m_nFace;
        uint8_t m_nType;
        char m_szFace[kDescriptionSize];
        char m_szType[kDescriptionSize];
    };

    CModule_Diag() = default;
    CModule_Diag(const CModule_Diag&) = delete;
    CModule_Diag& operator=(const CModule_Diag&) = delete;
    virtual ~CModule_Diag() = default;

    int Status(void) const { return m_nStatus; }
    // Sets the geometry the surfaces are divided by. Returns 1, or 0 when a module size is 0
    // (the surfaces could not be divided into modules; nothing is created).
    [[nodiscard]] int Create(uint32_t nRows, uint32_t nColumns, uint32_t nModuleRows, uint32_t nModuleColumns)
    {
        if (nModuleRows == 0 || nModuleColumns == 0)
            return 0;
        m_nRows = nRows;
        m_nColumns = nColumns;
        m_nModuleRows = nModuleRows;
        m_nModuleColumns = nModuleColumns;
        m_nStatus = kStatusCreated;
        return 1;
    }
    // Adds a surface (descriptions cut to fit). Returns 1, or 0 before Create, for a face and
    // type already listed, or when the list is full.
    [[nodiscard]] int Add(uint8_t nFace, const char* pFace, uint8_t nType, const char* pType)
    {
        if (m_nStatus != kStatusCreated || m_nSurfaces >= kMaxSurfaces)
            return 0;
        for (int i = 0; i < m_nSurfaces; ++i)
            if (m_aSurfaces[i].m_nFace == nFace && m_aSurfaces[i].m_nType == nType)
                return 0;
        Surface& surface = m_aSurfaces[m_nSurfaces++];
        surface = Surface{nFace, nType, {}, {}};
        (void)CopyTextField(surface.m_szFace, pFace);
        (void)CopyTextField(surface.m_szType, pType);
        return 1;
    }
    int GetSurfaceCount(void) const { return m_nSurfaces; }
    const Surface* GetSurface(int nIndex) const
    {
        return nIndex >= 0 && nIndex < m_nSurfaces ? &m_aSurfaces[nIndex] : nullptr;
    }
    uint32_t GetModuleRows(void) const { return m_nModuleRows; }
    uint32_t GetModuleColumns(void) const { return m_nModuleColumns; }

private:
    int m_nStatus = kStatusNone;
    uint32_t m_nRows = 0, m_nColumns = 0, m_nModuleRows = 0, m_nModuleColumns = 0;
    Surface m_aSurfaces[kMaxSurfaces] = {};
    int m_nSurfaces = 0;
};
