// LD_PRELOAD shim standing in for an SD card: every flush (fsync, fdatasync, syncfs, sync)
// first waits 15 ms, about what one flush costs on such a card, then does the real flush.
//
//   cc -shared -fPIC -O2 -o slow_flush.so bench/slow_flush.c -ldl
//   LD_PRELOAD=$PWD/slow_flush.so korvex-cli ...
#define _GNU_SOURCE
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

static void Wait(void)
{
    const struct timespec delay = {0, 15 * 1000 * 1000};
    nanosleep(&delay, NULL);
}

#define FORWARD(name, ret, params, args)                                                           \
    ret name params                                                                                \
    {                                                                                              \
        static ret(*real) params;                                                                  \
        if (!real) {                                                                               \
            real = (ret(*) params)dlsym(RTLD_NEXT, #name);                                         \
        }                                                                                          \
        Wait();                                                                                    \
        return real args;                                                                          \
    }

FORWARD(fsync, int, (int fd), (fd))
FORWARD(fdatasync, int, (int fd), (fd))
FORWARD(syncfs, int, (int fd), (fd))

void sync(void)
{
    static void (*real)(void);
    if (!real) {
        real = (void (*)(void))dlsym(RTLD_NEXT, "sync");
    }
    Wait();
    real();
}
