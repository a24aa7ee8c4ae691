/*
 * Builds a null-terminated table that ties three console command names to their help texts and to
 * handlers that ignore their arguments and report success.
 */
#include "core/MonitorCommands.h"

namespace {
const char* PlaylistHelp[] = {"Show or change the playlist", "playlist [add|del|list] [name]", nullptr};
const char* ArpHelp[] = {"Show the ARP cache", "nx_arp", nullptr};
const char* J4CmdHelp[] = {"Controller commands", "j4 [command]", nullptr};

int PlaylistCommand(int, char**) { return CMD_SUCCESS; }
int ArpCommand(int, char**) { return CMD_SUCCESS; }
int J4Command(int, char**) { return CMD_SUCCESS; }
}  // namespace

// The header declares this array without a size, so the all-null row must stay last.
const monCommand J4MonitorCommands[] = {
    {"playlist", PlaylistCommand, PlaylistHelp},
    {"nx_arp", ArpCommand, ArpHelp},
    {"j4", J4Command, J4CmdHelp},
    {nullptr, nullptr, nullptr},
};
