// tests/display/playlist_fixture.h: a mounted flash with an empty playlist before and after each
// test, and the playlist calls the display tests share.
#pragma once
#include <string>
#include <vector>

#include "core/globals.h"
#include "tests/core/store_fixture.h"

class CPlaylistStoreTest : public CStoreTest {
protected:
    void SetUp() override
    {
        CStoreTest::SetUp();
        (void)g_PlaylistManager.RemoveAllEntries();
    }
    void TearDown() override
    {
        (void)g_PlaylistManager.RemoveAllEntries();
        CStoreTest::TearDown();
    }
    static uint32_t Append(const char* pName)
    {
        return g_PlaylistManager.InsertEntry(pName, 0, 0, 0, kInsertAppend, 0, 0, 0, 0, nullptr);
    }
    // The names of the playlist's table, in order.
    static std::vector<std::string> Playlist(void)
    {
        std::vector<std::string> names;
        for (int i = 0; const CPlaylistEntry* pEntry = g_PlaylistManager.GetEntry(i); ++i)
            names.push_back(pEntry->m_szName);
        return names;
    }
};
