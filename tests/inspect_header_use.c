/*
 * Uses the inspection header as a tool does; compiled as C and as C++ of
 * every version by check_header.sh, with warnings as errors.
 */
#include <QuorvaneInspect.h>

#ifdef QUORVANE_WRONG_LAYOUT
/* A layout check that must stop the compile, static_assert or not. */
QV_STATIC_ASSERT(sizeof(QV_RECORD) == 29, "wrong on purpose");
#endif

static int32_t quorvane_inspect_sink(void* context, const QV_RECORD* records, uint32_t count) {
    (void)context;
    return count > 0 && records[0].Use == QV_USE_INDEXED;
}

int quorvane_inspect_use(const unsigned char* bytes, size_t size);
int quorvane_inspect_use(const unsigned char* bytes, size_t size) {
    QV_FILE* file = QvOpen(bytes, size, QV_KIND_AUTO, "MAIN.PRG");
    QV_REFUSAL why;
    QV_RECORD batch[16];
    QV_RECORDS_END end;
    char words[200];
    int32_t length = 0;
    int n = 0;
    QvRefusal(file, &why);
    n += (int)QvRefusalWords(&why, words, sizeof words);
    n += QvResult(file, &length) != NULL ? (int)length : 0;
    n += QvRecords(file, quorvane_inspect_sink, NULL, batch, 16, &end);
    n += QvFileKind(file) + QvKindCount() + (QvKindName(QV_KIND_PROGRAM) != NULL);
    QvClose(file);
    return n + QUORVANE_INSPECT_VERSION_MAJOR;
}
