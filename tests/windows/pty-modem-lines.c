/* Preloaded into Wine for the Windows tests only. Pseudo-terminals have no modem lines, and Wine's
 * serial code gives up when their ioctls fail; on a pty they are answered here instead, with the
 * lines that were last set remembered (one set for the process: the tests drive one port). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>

/* Linux numbers the slaves of /dev/ptmx from this major on. */
enum { PtySlaveMajorFirst = 136, PtySlaveMajorLast = 143 };

/* As a real port after open: DTR and RTS raised, the far side's lines up. */
static int lines = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CD;

static int IsPtySlave(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return 0;
    const unsigned int major = major(status.st_rdev);
    return major >= PtySlaveMajorFirst && major <= PtySlaveMajorLast;
}

static int Answer(unsigned long request, int* value) {
    switch (request) {
    case TIOCMGET:
        *value = __atomic_load_n(&lines, __ATOMIC_SEQ_CST);
        return 0;
    case TIOCMSET:
        __atomic_store_n(&lines, *value, __ATOMIC_SEQ_CST);
        return 0;
    case TIOCMBIS:
        __atomic_fetch_or(&lines, *value, __ATOMIC_SEQ_CST);
        return 0;
    case TIOCMBIC:
        __atomic_fetch_and(&lines, ~*value, __ATOMIC_SEQ_CST);
        return 0;
    case TIOCMIWAIT: {
        /* The lines of a pty never change; a short nap keeps a waiting loop from spinning. */
        const struct timespec nap = {0, 10 * 1000 * 1000};
        nanosleep(&nap, NULL);
        return 0;
    }
    default:
        return -1;
    }
}

int ioctl(int fd, unsigned long request, ...) {
    static int (*real)(int, unsigned long, ...);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "ioctl");
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);

    const int result = real(fd, request, argument);
    if (result == 0 || !IsPtySlave(fd)) return result;
    const int answered = Answer(request, argument);
    return answered == 0 ? 0 : result;
}
