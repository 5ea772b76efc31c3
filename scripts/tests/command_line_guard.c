// Preloaded (LD_PRELOAD) into a program whose command line is under test. A
// program that only reads its arguments, prints and exits touches nothing
// outside itself; anything else ends it at once with status 86 and one line
// on standard error naming the call:
//   - any socket, connection or host name lookup (the network, a display
//     server, a sound server);
//   - opening a sound or GPU device;
//   - creating or writing a file, or making a folder.
// Reading files stays allowed: the dynamic loader and the C library read
// their own files at start-up.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

static void refuse(const char* call, const char* detail) {
    char line[512];
    const int length = snprintf(line, sizeof line, "command-line guard: %s %s\n", call, detail ? detail : "");
    if (length > 0) {
        ssize_t ignored = write(STDERR_FILENO, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
        (void)ignored;
    }
    _exit(86);
}

static int is_device(const char* path) {
    return path != NULL && (strncmp(path, "/dev/snd", 8) == 0 || strncmp(path, "/dev/dri", 8) == 0);
}

static int writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0; }

// /dev/null and the terminal are where a program may legitimately send output.
static int harmless(const char* path) {
    return path != NULL && (strcmp(path, "/dev/null") == 0 || strcmp(path, "/dev/tty") == 0);
}

static void check_open(const char* call, const char* path, int flags) {
    if (is_device(path) || (writes(flags) && !harmless(path))) refuse(call, path);
}

typedef int (*OpenCall)(const char*, int, ...);
typedef int (*OpenAtCall)(int, const char*, int, ...);

// The mode argument exists only when the flags ask for it, as in the C library.
static int needs_mode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

#define READ_MODE(mode, flags)                   \
    mode_t mode = 0;                             \
    if (needs_mode(flags)) {                     \
        va_list list;                            \
        va_start(list, flags);                   \
        mode = (mode_t)va_arg(list, int);        \
        va_end(list);                            \
    }

int open(const char* path, int flags, ...) {
    check_open("open", path, flags);
    READ_MODE(mode, flags)
    return ((OpenCall)dlsym(RTLD_NEXT, "open"))(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    check_open("open64", path, flags);
    READ_MODE(mode, flags)
    return ((OpenCall)dlsym(RTLD_NEXT, "open64"))(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    check_open("openat", path, flags);
    READ_MODE(mode, flags)
    return ((OpenAtCall)dlsym(RTLD_NEXT, "openat"))(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    check_open("openat64", path, flags);
    READ_MODE(mode, flags)
    return ((OpenAtCall)dlsym(RTLD_NEXT, "openat64"))(folder, path, flags, mode);
}

// What fortified builds call instead of open when the flags are not constant.
int __open_2(const char* path, int flags) {
    check_open("__open_2", path, flags);
    return ((int (*)(const char*, int))dlsym(RTLD_NEXT, "__open_2"))(path, flags);
}

int __open64_2(const char* path, int flags) {
    check_open("__open64_2", path, flags);
    return ((int (*)(const char*, int))dlsym(RTLD_NEXT, "__open64_2"))(path, flags);
}

int creat(const char* path, mode_t mode) {
    (void)mode;
    refuse("creat", path);
    return -1;
}

static void check_fopen(const char* call, const char* path, const char* mode) {
    if (is_device(path) || (mode != NULL && strpbrk(mode, "wa+") != NULL && !harmless(path))) refuse(call, path);
}

FILE* fopen(const char* path, const char* mode) {
    check_fopen("fopen", path, mode);
    return ((FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen"))(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    check_fopen("fopen64", path, mode);
    return ((FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen64"))(path, mode);
}

int mkdir(const char* path, mode_t mode) {
    (void)mode;
    refuse("mkdir", path);
    return -1;
}

int socket(int domain, int type, int protocol) {
    (void)domain;
    (void)type;
    (void)protocol;
    refuse("socket", "");
    return -1;
}

int connect(int descriptor, const struct sockaddr* address, socklen_t length) {
    (void)descriptor;
    (void)address;
    (void)length;
    refuse("connect", "");
    return -1;
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result) {
    (void)service;
    (void)hints;
    (void)result;
    refuse("getaddrinfo", node);
    return EAI_FAIL;
}

struct hostent* gethostbyname(const char* name) {
    refuse("gethostbyname", name);
    return NULL;
}
