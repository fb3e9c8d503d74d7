#include "common/HeapLimits.h"

#include <malloc.h>

void KeepHeapsSmall() {
    // By default every thread that allocates may get a heap of its own (up to eight per core),
    // and the free memory at the top of such a heap goes back to the system only past a
    // threshold that the library raises, up to 64 MiB, each time a large block is freed; even
    // malloc_trim leaves those tops alone. libmpv's threads come and go with every stream: the
    // player ended up holding nine heaps of about 10 MB each, where its live data was under
    // 20 MB. Two heaps and fixed thresholds hand freed memory back.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}
