/*
 * Runs a child program by fork and execv, with one pipe to its input and another carrying its
 * output and error merged. The child's output is read only while a caller waits for a pattern or
 * for the end, and gathers in one buffer that is never cut. A descriptor or process id of -1 means
 * closed or already collected, so the calls can be repeated. RunProgram chains the steps: start,
 * write, close the input, wait. A temporary directory that removes itself completes the set.
 */
#include "tests/support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

// Steady time, so that setting the system clock cannot stretch or cut a wait.
int64_t NowMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

CSimProcess::~CSimProcess() { Kill(); }

bool CSimProcess::Start(const std::string& sProgram, const std::vector<std::string>& aArgs,
                        const std::string& sWorkDir)
{
    int aIn[2], aOut[2];
    if (pipe(aIn) != 0 || pipe(aOut) != 0)
        return false;
    m_nPid = fork();
    if (m_nPid < 0)
        return false;
    if (m_nPid == 0) {
        dup2(aIn[0], 0);
        dup2(aOut[1], 1);
        dup2(aOut[1], 2);
        close(aIn[0]); close(aIn[1]); close(aOut[0]); close(aOut[1]);
        if (chdir(sWorkDir.c_str()) != 0)
            _exit(126);
        std::vector<char*> aArgv;
        aArgv.push_back(const_cast<char*>(sProgram.c_str()));
        for (const std::string& s : aArgs)
            aArgv.push_back(const_cast<char*>(s.c_str()));
        aArgv.push_back(nullptr);
        execv(sProgram.c_str(), aArgv.data());
        // Reached only when execv fails. Start has returned true by then, so the failure shows up
        // as exit code 127 from Wait.
        _exit(127);
    }
    close(aIn[0]);
    // While the parent held this write end, reading would never meet the end of file after the
    // child ends.
    close(aOut[1]);
    m_nIn = aIn[1];
    m_nOut = aOut[0];
    // Holds for the whole test process: writing to a child that has ended then returns an error,
    // not a fatal signal.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

void CSimProcess::Write(const std::string& sText)
{
    size_t nDone = 0;
    while (m_nIn >= 0 && nDone < sText.size()) {
        ssize_t n = write(m_nIn, sText.data() + nDone, sText.size() - nDone);
        if (n <= 0)
            return;
        nDone += size_t(n);
    }
}

void CSimProcess::CloseInput()
{
    if (m_nIn >= 0)
        close(m_nIn);
    m_nIn = -1;
}

void CSimProcess::Drain(int nMillis)
{
    if (m_nOut < 0)
        return;
    pollfd pfd{m_nOut, POLLIN, 0};
    if (poll(&pfd, 1, nMillis) <= 0)
        return;
    char aBuf[4096];
    ssize_t n = read(m_nOut, aBuf, sizeof aBuf);
    // End of file or an error; the -1 ends the loops in WaitForOutput and Wait.
    if (n <= 0) {
        close(m_nOut);
        m_nOut = -1;
        return;
    }
    m_sOutput.append(aBuf, size_t(n));
}

bool CSimProcess::WaitForOutput(const std::string& sPattern, int nMillis)
{
    const int64_t nEnd = NowMillis() + nMillis;
    while (m_sOutput.find(sPattern) == std::string::npos) {
        const int64_t nLeft = nEnd - NowMillis();
        if (nLeft <= 0 || m_nOut < 0)
            return false;
        Drain(int(nLeft));
    }
    return true;
}

int CSimProcess::Kill()
{
    int nStatus = 0;
    if (m_nPid > 0) {
        kill(m_nPid, SIGKILL);
        waitpid(m_nPid, &nStatus, 0);
        m_nPid = -1;
    }
    CloseInput();
    if (m_nOut >= 0)
        close(m_nOut);
    m_nOut = -1;
    return nStatus;
}

int CSimProcess::Wait(int nMillis)
{
    const int64_t nEnd = NowMillis() + nMillis;
    while (m_nPid > 0 && NowMillis() < nEnd) {
        int nStatus = 0;
        const pid_t r = waitpid(m_nPid, &nStatus, WNOHANG);
        if (r == m_nPid) {
            m_nPid = -1;
            // What the child wrote just before ending is still in the pipe; it is read up to the
            // end of file.
            while (m_nOut >= 0)
                Drain(100);
            return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
        }
        // Reading while waiting keeps a talkative child from blocking on a full pipe and never
        // ending.
        Drain(20);
    }
    return -1;
}

int RunProgram(const std::string& sProgram, const std::vector<std::string>& aArgs, std::string& sOutput,
               const std::string& sInput, const std::string& sWorkDir)
{
    CSimProcess process;
    if (!process.Start(sProgram, aArgs, sWorkDir))
        return -1;
    process.Write(sInput);
    process.CloseInput();
    const int nCode = process.Wait(60000);
    sOutput = process.Output();
    return nCode;
}

CTempDir::CTempDir()
{
    std::string sTemplate = (std::filesystem::temp_directory_path() / "j4test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, hence the writable string. On failure the path stays
    // empty and the destructor removes nothing.
    char* pPath = mkdtemp(&sTemplate[0]);
    m_sPath = pPath ? pPath : "";
}

CTempDir::~CTempDir()
{
    // The error_code form keeps remove_all from throwing file system errors out of a destructor.
    std::error_code ec;
    if (!m_sPath.empty())
        std::filesystem::remove_all(m_sPath, ec);
}
