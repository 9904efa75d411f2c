// Things put where the recorder expects a plain file, and a child process that fails instead of hanging on them.
#pragma once
#include <QFile>
#include <QString>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zel::test {

enum class Hostile {
    Fifo,       // a named pipe nobody writes to: an open or read that waits never returns
    EndlessDev, // a link to a zero device: a read without a bound never ends and fills the memory
    Directory,
};

inline const char* hostile_name(Hostile h) {
    switch (h) {
    case Hostile::Fifo:
        return "named pipe";
    case Hostile::EndlessDev:
        return "link to a zero device";
    case Hostile::Directory:
        return "directory";
    }
    return "?";
}

// Whether what path leads to is still what plant made (a pipe, a character device, a directory): a writer that
// replaced it with a file made the test's hostile file harmless and, through a link, may have hit the system.
inline bool still_planted(Hostile h, const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    switch (h) {
    case Hostile::Fifo:
        return S_ISFIFO(st.st_mode);
    case Hostile::EndlessDev:
        return S_ISCHR(st.st_mode);
    case Hostile::Directory:
        return S_ISDIR(st.st_mode);
    }
    return false;
}

inline bool plant(Hostile h, const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    switch (h) {
    case Hostile::Fifo:
        return ::mkfifo(native.constData(), 0666) == 0;
    case Hostile::EndlessDev: {
        // A zero device of its own beside the link where the system allows it: should a writer ever replace the
        // file behind the link, it replaces this node and not the machine's /dev/zero.
        const QByteArray node = native + ".zero-device";
        const bool own = ::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
        return ::symlink(own ? node.constData() : "/dev/zero", native.constData()) == 0;
    }
    case Hostile::Directory:
        return ::mkdir(native.constData(), 0777) == 0;
    }
    return false;
}

// The address space this process holds now, in bytes (a sanitizer's reservations included).
inline rlim_t address_space_in_use() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            unsigned long long kib = 0;
            status >> kib;
            return rlim_t(kib) * 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// Runs work in a forked child that may grow its memory by 256 MiB at most and is killed after 10 s: a read that
// waits or never ends fails the test instead of holding it. Returns work's exit code, or 128 + the signal that
// ended the child (SIGALRM for a hang, SIGABRT for memory running out).
inline int run_bounded(const std::function<int()>& work) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(10);
        const rlim_t in_use = address_space_in_use();
        if (in_use > 0) {
            const rlimit limit{in_use + (rlim_t(256) << 20), RLIM_INFINITY};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        _exit(work());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace zel::test
