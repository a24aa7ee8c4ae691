// Runs j4sim (or any program) as a child process with pipes on its standard input, output and
// error, the way a technician's terminal or a script would drive it.
#pragma once
#include <string>
#include <vector>

class CSimProcess {
public:
    CSimProcess() = default;
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;
    ~CSimProcess();   // kills a child still running

    // Starts sProgram with aArgs in sWorkDir. Returns true when the child started.
    bool Start(const std::string& sProgram, const std::vector<std::string>& aArgs,
               const std::string& sWorkDir = ".");
    // Writes to the child's standard input.
    void Write(const std::string& sText);
    void CloseInput();
    // Reads standard output until it contains sPattern (true) or nMillis pass / the child closes
    // it (false). Everything read so far stays in Output().
    bool WaitForOutput(const std::string& sPattern, int nMillis = 10000);
    const std::string& Output() const { return m_sOutput; }
    // Kills the child (if running) and returns its exit status as waitpid reports it.
    int Kill();
    // Waits for the child to end by itself; returns its exit code, or -1 on a signal or time-out.
    int Wait(int nMillis = 10000);

private:
    void Drain(int nMillis);

    int m_nPid = -1;
    int m_nIn = -1, m_nOut = -1;
    std::string m_sOutput;
};

// Runs a program to its end and returns its exit code; its output goes to sOutput (stdout and
// stderr merged).
int RunProgram(const std::string& sProgram, const std::vector<std::string>& aArgs, std::string& sOutput,
               const std::string& sInput = "", const std::string& sWorkDir = ".");

// A fresh empty directory under the test temporary area, removed with its contents at exit of
// the object.
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::string& Path() const { return m_sPath; }
    std::string File(const std::string& sName) const { return m_sPath + "/" + sName; }

private:
    std::string m_sPath;
};
