// The flash tool's actions, straight on the monitor's flash services. ls and cat only look: they
// mount the image read-only, so an image a crash left unrepaired stays byte for byte as it is
// (the controller repairs it when it boots). Standard output carries only the listing or the
// file; the mount's notices go to standard error with the errors.
#include "platform/host/flash_tool.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host_files.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/tfs.h"

namespace {

// Prints the message and returns 1, so a caller can report the error and set the exit code in a
// single return statement.
int Fail(const std::string& sWhy)
{
    std::fprintf(stderr, "j4sim flash: %s\n", sWhy.c_str());
    return 1;
}

// Handed to TfsMount as its notice callback; fputs adds no newline, so the text goes out just as
// it comes.
void NoticeOnStderr(const char* pLine) { (void)std::fputs(pLine, stderr); }

// Turns the codes that MonTfsOpen, MonTfsAdd and MonTfsUnlink hand back into text; a code without
// a case keeps its number, so it can still be told apart.
std::string TfsErrorText(int nCode)
{
    switch (nCode) {
    case TFSERR_NOFILE: return "no such file";
    case TFSERR_FLASHFULL: return "the flash is full";
    case TFSERR_NAMETOOBIG: return "the name is longer than " + std::to_string(TFSNAMESIZE) + " characters";
    case TFSERR_BADFLAG: return "unknown flag letter";
    case TFSERR_BADARG: return "bad name or size";
    default: return "flash error " + std::to_string(nCode);
    }
}

int List(void)
{
    // A null argument asks for the first header, and each header is then passed back to get the
    // next. An image without files prints nothing and still exits with 0.
    for (TFILE* pHdr = MonTfsNext(nullptr); pHdr != nullptr; pHdr = MonTfsNext(pHdr))
        std::printf("%-40s %10u  flags 0x%08X  time %u\n", pHdr->name, unsigned(TfsDataSize(pHdr)),
                    unsigned(pHdr->flags), unsigned(pHdr->modtime));
    return 0;
}

int Show(const char* pName)
{
    const TFILE* pHdr = MonTfsStat(pName);
    if (pHdr == nullptr)
        return Fail(std::string(pName) + ": no such file");
    // The stored bytes, as the file system holds them (compressed files stay compressed).
    const int nFd = MonTfsOpen(pName, TFS_RDONLY, nullptr);
    if (nFd < 0)
        return Fail(std::string(pName) + ": " + TfsErrorText(nFd));
    // Each read asks for up to 64 KiB, and fwrite takes the count that came back, not the buffer
    // size. If the reads fill the buffer, a file of 150000 bytes goes out as 65536, 65536 and
    // 18928.
    std::vector<char> aChunk(65536);
    int nRead;
    while ((nRead = MonTfsRead(nFd, aChunk.data(), int(aChunk.size()))) > 0)
        std::fwrite(aChunk.data(), 1, size_t(nRead), stdout);
    (void)MonTfsClose(nFd, nullptr);
    return 0;
}

// Receives the arguments after the action, so argv[0] is the file's name here. The first plain
// argument is the name in flash, the second the host file, and --flags may stand before, between
// or after them. Without a host file pHostFile stays null, which makes HostReadWholeFile read
// standard input.
int Put(int argc, char** argv)
{
    const char* pName = nullptr;
    const char* pHostFile = nullptr;
    const char* pFlags = "";
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--flags") == 0) {
            // Steps onto the letters so that the next round does not take them for a name; the
            // test comes before argv[i] is used.
            if (++i == argc)
                return Fail("--flags needs the flag letters");
            pFlags = argv[i];
        } else if (pName == nullptr) {
            pName = argv[i];
        } else if (pHostFile == nullptr) {
            pHostFile = argv[i];
        } else {
            return Fail(std::string("unexpected argument: ") + argv[i]);
        }
    }
    // RunFlashTool's count check does not cover this: "put --flags LETTERS" has enough arguments
    // but no name.
    if (pName == nullptr)
        return Fail("put needs a file name");
    std::vector<uint8_t> aData;
    std::string sError;
    if (!HostReadWholeFile(pHostFile, aData, sError))
        return Fail(sError);
    // data() of an empty vector may be null, so a file of no bytes is passed as a valid pointer
    // with size 0.
    const int nResult = MonTfsAdd(pName, nullptr, pFlags, aData.empty() ? reinterpret_cast<const uint8_t*>("") : aData.data(),
                                  int(aData.size()));
    return nResult == TFS_OKAY ? 0 : Fail(std::string(pName) + ": " + TfsErrorText(nResult));
}

int Remove(const char* pName)
{
    const int nResult = MonTfsUnlink(pName);
    return nResult == TFS_OKAY ? 0 : Fail(std::string(pName) + ": " + TfsErrorText(nResult));
}

}  // namespace

int RunFlashTool(int argc, char** argv)
{
    if (argc < 2)
        return Fail("usage: j4sim flash FILE ls | cat NAME | put NAME [HOSTFILE] [--flags LETTERS] | rm NAME");
    const std::string sAction = argv[1];
    TfsMountOptions options;
    // The access must be settled before the mount, so the action is compared here and again below
    // to choose the function.
    options.m_eAccess = sAction == "ls" || sAction == "cat" ? ETfsAccess::kReadOnly : ETfsAccess::kReadWrite;
    options.m_pfnNotice = &NoticeOnStderr;
    const int nMount = TfsMount(argv[0], options);
    if (nMount != kTfsMountOk)
        return Fail(std::string("cannot use flash image ") + argv[0] + ": " + TfsMountErrorText(nMount));
    // argc counts the image path and the action too: 2 means no operand, 3 means one.
    if (sAction == "ls" && argc == 2)
        return List();
    if (sAction == "cat" && argc == 3)
        return Show(argv[2]);
    if (sAction == "put" && argc >= 3)
        return Put(argc - 2, argv + 2);
    if (sAction == "rm" && argc == 3)
        return Remove(argv[2]);
    return Fail("unknown action or wrong arguments: " + sAction + " (see j4sim --help)");
}
