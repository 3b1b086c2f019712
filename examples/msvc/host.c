/*
 * A Windows host built the way a Microsoft toolchain builds one: compiled for
 * the MSVC ABI and linked by a linker that follows the Microsoft linker's
 * rules and defaults (/SAFESEH on x86) against Quorvane.lib. It needs no C
 * runtime (there is none of Microsoft's on a Linux build machine): it calls
 * only kernel32 and prints the same text as the other hosts.
 *
 *   host FILE...   prints what each reader returns for each file, in hex
 *
 * Built and linked by examples/run.sh:
 *   clang --target=i686-pc-windows-msvc -ffreestanding -c host.c
 *   lld-link /entry:start /subsystem:console /nodefaultlib host.obj Quorvane.lib kernel32.lib
 */
#include <Quorvane.h>

#include "console.h"

static void PrintResult(const char* name, PFN_GetLadderData read, const char* path) {
    static const char hex[] = "0123456789ABCDEF";
    int32_t len = -12345;
    unsigned char* block = (unsigned char*)read(path, &len);
    int32_t i;
    PutText(name);
    Put(' ');
    PutText(path);
    PutText(": ");
    if (block == 0) {
        PutText("null, length ");
        PutNumber(len);
        Put('\n');
        return;
    }
    PutNumber(len);
    PutText(" bytes\n");
    for (i = 0; i < len; ++i) {
        Put(hex[block[i] >> 4]);
        Put(hex[block[i] & 15]);
        Put((i % 32 == 31 || i == len - 1) ? '\n' : ' ');
    }
    FreeLadderData(block);
}

void start(void) {
    char* cursor = GetCommandLineA();
    char* path;
    NextArgument(&cursor); /* the program's own name */
    while ((path = NextArgument(&cursor)) != 0) {
        PrintResult("GetLadderData", GetLadderData, path);
        PrintResult("GetLadderCommentData", GetLadderCommentData, path);
        PrintResult("GetLadderAddressData", GetLadderAddressData, path);
    }
    FreeLadderData(0);
    Flush();
    ExitProcess(0);
}
