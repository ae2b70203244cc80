// A small file system of a test's own: a child process with private mount (and, when not root,
// user) namespaces mounts a tmpfs on a folder and runs the test's body there, so the mount goes
// away with the child in every case.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace testmounts {

inline constexpr int NotPermitted = 77;

inline bool WriteText(const char* Path, const std::string& Text) {
    const int Fd = ::open(Path, O_WRONLY);
    if (Fd < 0)
        return false;
    const bool Ok = ::write(Fd, Text.data(), Text.size()) == ssize_t(Text.size());
    ::close(Fd);
    return Ok;
}

// Enters mount and, when not root, user namespaces of its own; empty when that worked.
inline std::string PrivateMounts() {
    const uid_t Uid = geteuid();
    const gid_t Gid = getegid();
    if (unshare(Uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return std::string("unshare: ") + std::strerror(errno);
    if (Uid != 0 && !(WriteText("/proc/self/setgroups", "deny") &&
                      WriteText("/proc/self/uid_map", "0 " + std::to_string(Uid) + " 1") &&
                      WriteText("/proc/self/gid_map", "0 " + std::to_string(Gid) + " 1")))
        return "cannot map the user into its namespace";
    // Nothing mounted here may reach the rest of the machine.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    return {};
}

struct ChildResult {
    int Status = -1;   // exit status; NotPermitted when mounting was refused
    QStringList Lines; // what the child reported, or why it could not mount
};

// What the child writes until it closes the pipe; a child silent for two minutes is killed, so
// a hung child fails the test instead of holding up the run.
inline QByteArray ReadUntilEnd(int Fd, pid_t Pid) {
    QByteArray Out;
    char Buffer[4096];
    pollfd Wait{Fd, POLLIN, 0};
    for (;;) {
        const int Ready = ::poll(&Wait, 1, 120000);
        if (Ready < 0 && errno == EINTR)
            continue;
        if (Ready <= 0) {
            if (Pid > 0)
                ::kill(Pid, SIGKILL);
            return Out;
        }
        const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
        if (N <= 0)
            return Out;
        Out.append(Buffer, N);
    }
}

// Runs Body in a child with a tmpfs of the given options mounted on Dir; Body's lines come back.
inline ChildResult WithTmpfs(const QString& Dir, const char* Options,
                             const std::function<QStringList()>& Body) {
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return {};
    const pid_t Pid = fork();
    if (Pid == 0) {
        ::close(Pipe[0]);
        std::string Why = PrivateMounts();
        if (Why.empty() && mount("tmpfs", Dir.toLocal8Bit().constData(), "tmpfs", 0, Options) != 0)
            Why = std::string("mount -t tmpfs: ") + std::strerror(errno);
        const QByteArray Out =
            Why.empty() ? Body().join('\n').toUtf8() : QByteArray::fromStdString(Why);
        for (qsizetype Done = 0; Done < Out.size();) {
            const ssize_t N =
                ::write(Pipe[1], Out.constData() + Done, std::size_t(Out.size() - Done));
            if (N <= 0)
                break;
            Done += N;
        }
        _exit(Why.empty() ? 0 : NotPermitted);
    }
    ::close(Pipe[1]);
    const QByteArray Out = ReadUntilEnd(Pipe[0], Pid);
    ::close(Pipe[0]);
    int Status = 0;
    if (Pid < 0 || waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status))
        return {-1, {QString::fromUtf8(Out), "the child did not end by itself"}};
    return {WEXITSTATUS(Status), QString::fromUtf8(Out).split('\n')};
}

// Fills the device under Dir until a write is refused; false when it never was.
inline bool FillDevice(const QString& Dir) {
    const int Fd = ::open(QDir(Dir).filePath("filler").toLocal8Bit().constData(),
                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (Fd < 0)
        return false;
    const std::string Block(4096, 'x');
    bool Full = false;
    for (int I = 0; I < 1 << 16 && !Full; ++I)
        Full = ::write(Fd, Block.data(), Block.size()) < ssize_t(Block.size());
    ::close(Fd);
    return Full;
}

} // namespace testmounts
