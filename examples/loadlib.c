/*
 * A host that links nothing of the library: it loads it at run time
 * (LoadLibrary and GetProcAddress on Windows, dlopen and dlsym elsewhere)
 * and calls the four functions through the header's function-pointer types,
 * which carry the calling convention.
 *
 *   loadlib LIBRARY FILE...   prints what each reader returns for each file,
 *                             in the same text as the linked host
 *
 * On Windows it also checks that each export sits at its ordinal.
 */
#include <Quorvane.h>

#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "print_result.h"

/* The address of an export as an untyped function, or NULL (void (*)(void)
 * is the type any function pointer may be cast to and back). */
typedef void (*AnyFunction)(void);

#ifdef _WIN32
static void* Open(const char* name) { return (void*)LoadLibraryA(name); }
static AnyFunction Find(void* lib, const char* name) {
    return (AnyFunction)GetProcAddress((HMODULE)lib, name);
}
static AnyFunction FindOrdinal(void* lib, int ordinal) {
    return (AnyFunction)GetProcAddress((HMODULE)lib, MAKEINTRESOURCEA(ordinal));
}
#else
static void* Open(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }
static AnyFunction Find(void* lib, const char* name) {
    /* dlsym returns an object pointer; copy its bits into a function pointer. */
    void* p = dlsym(lib, name);
    AnyFunction f;
    memcpy(&f, &p, sizeof f);
    return f;
}
#endif

int main(int argc, char** argv) {
    static const char* const names[4] = {"FreeLadderData", "GetLadderAddressData", "GetLadderCommentData",
                                         "GetLadderData"};
    AnyFunction found[4];
    PFN_GetLadderData getLadderData;
    PFN_GetLadderCommentData getLadderCommentData;
    PFN_GetLadderAddressData getLadderAddressData;
    PFN_FreeLadderData freeLadderData;
    void* lib;
    int i;
#ifdef _WIN32
    static const int ordinals[4] = {QUORVANE_ORDINAL_FreeLadderData, QUORVANE_ORDINAL_GetLadderAddressData,
                                    QUORVANE_ORDINAL_GetLadderCommentData, QUORVANE_ORDINAL_GetLadderData};
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc < 2) {
        fprintf(stderr, "usage: loadlib LIBRARY FILE...\n");
        return 2;
    }
    lib = Open(argv[1]);
    if (lib == NULL) {
        fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    for (i = 0; i < 4; ++i) {
        found[i] = Find(lib, names[i]);
        if (found[i] == NULL) {
            fprintf(stderr, "%s is not exported\n", names[i]);
            return 1;
        }
#ifdef _WIN32
        if (FindOrdinal(lib, ordinals[i]) != found[i]) {
            fprintf(stderr, "%s is not at ordinal %d\n", names[i], ordinals[i]);
            return 1;
        }
#endif
    }
    freeLadderData = (PFN_FreeLadderData)found[0];
    getLadderAddressData = (PFN_GetLadderAddressData)found[1];
    getLadderCommentData = (PFN_GetLadderCommentData)found[2];
    getLadderData = (PFN_GetLadderData)found[3];

    for (i = 2; i < argc; ++i) {
        PrintResult("GetLadderData", getLadderData, freeLadderData, argv[i]);
        PrintResult("GetLadderCommentData", getLadderCommentData, freeLadderData, argv[i]);
        PrintResult("GetLadderAddressData", getLadderAddressData, freeLadderData, argv[i]);
    }
    freeLadderData(NULL);
    return 0;
}
