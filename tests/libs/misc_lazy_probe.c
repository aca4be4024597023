/* Loads the misc library in a process without the host library. "lazy": the load
   must succeed (the log-stream functions bind at first call). "now": binding every
   symbol at load must fail, which shows misc really leaves them to the host. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    int now = strcmp(argv[2], "now") == 0;
    void* h = dlopen(argv[1], now ? RTLD_NOW : RTLD_LAZY);
    if (now) {
        if (h) { fprintf(stderr, "misc bound every symbol without the host library\n"); return 1; }
        printf("refused as expected: %s\n", dlerror());
        return 0;
    }
    if (!h) { fprintf(stderr, "lazy load failed: %s\n", dlerror()); return 1; }
    return 0;
}
