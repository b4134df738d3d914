// Another program holding a serial device: a child process that opens and locks it exclusively,
// under a name of its own, until it is destroyed. Between fork and exit the child makes only
// system calls, so it is safe from a process with threads.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class PortHolderProcess {
public:
    PortHolderProcess(const std::string& path, const char* name) {
        int ready[2], release[2];
        if (::pipe(ready) != 0) return;
        if (::pipe(release) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            ::prctl(PR_SET_NAME, name);
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &held, 1);
            char end;
            [[maybe_unused]] const ssize_t released = ::read(release[0], &end, 1); // until the parent closes it
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char held = 0;
        holding_ = pid_ > 0 && ::read(ready[0], &held, 1) == 1 && held;
        ::close(ready[0]);
    }

    ~PortHolderProcess() {
        if (release_ >= 0) ::close(release_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }

    PortHolderProcess(const PortHolderProcess&) = delete;
    PortHolderProcess& operator=(const PortHolderProcess&) = delete;

    // True once the child has the device open and locked.
    bool Holding() const { return holding_; }
    int Pid() const { return pid_; }

private:
    int pid_ = -1;
    int release_ = -1;
    bool holding_ = false;
};
