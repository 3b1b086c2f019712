/*
 * The examples' one output format: what each reader returns for a file, as
 * its length and its bytes in hex, 32 to a line. Every host prints the same
 * text for the same files, whichever way it reached the library.
 */
#ifndef QUORVANE_EXAMPLE_PRINT_RESULT_H
#define QUORVANE_EXAMPLE_PRINT_RESULT_H

#include <Quorvane.h>

#include <stdio.h>

/* The three readers have one type; PFN_GetLadderData stands for all of them. */
static void PrintResult(const char* name, PFN_GetLadderData read, PFN_FreeLadderData release, const char* path) {
    int32_t len = -12345;
    unsigned char* block = (unsigned char*)read(path, &len);
    int32_t i;
    printf("%s %s: ", name, path);
    if (block == NULL) {
        printf("null, length %ld\n", (long)len);
        return;
    }
    printf("%ld bytes\n", (long)len);
    for (i = 0; i < len; ++i) printf("%02X%s", block[i], (i % 32 == 31 || i == len - 1) ? "\n" : " ");
    release(block);
}

#endif
