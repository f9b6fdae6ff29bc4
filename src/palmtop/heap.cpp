// The application heap with its size limit, the program's data segment that moves with every
// heap call, suspension and child program, and the check of the far pointers the System
// Manager reads from the program's tables.
#include <cstdlib>
#include <unordered_map>

#include "palmtop/machine.h"
#include "palmtop/palmtop.h"
#include "palmtop/system_manager.h"

// What the palmtop leaves an application of this size: about 300 KB.
constexpr size_t DEFAULT_HEAP_LIMIT = 300 * 1024;
// DOS hands out memory in paragraphs.
constexpr size_t PARAGRAPH = 16;
// The data segment walks through this range, one step per move.
constexpr uint16_t FIRST_SEGMENT = 0x1000;
constexpr uint16_t LAST_SEGMENT = 0x8FF0;
constexpr uint16_t SEGMENT_STEP = 0x10;

struct HeapState {
    size_t limit = DEFAULT_HEAP_LIMIT;
    size_t used = 0;
    std::unordered_map<void *, size_t> blocks; // block -> bytes counted for it
    uint16_t data_segment = FIRST_SEGMENT;
    int stale_pointers = 0;
};

static HeapState heap;

uint16_t cpu_data_segment() {
    return heap.data_segment;
}

void palmtop_move_data_segment() {
    heap.data_segment = heap.data_segment >= LAST_SEGMENT
                            ? FIRST_SEGMENT
                            : uint16_t(heap.data_segment + SEGMENT_STEP);
}

void *heap_allocate(size_t bytes) {
    palmtop_move_data_segment(); // the program's memory block is resized, so it may move
    if (bytes == 0) return nullptr;
    size_t counted = (bytes + PARAGRAPH - 1) / PARAGRAPH * PARAGRAPH;
    if (counted < bytes || heap.used > heap.limit || counted > heap.limit - heap.used)
        return nullptr;
    void *block = std::malloc(bytes);
    if (!block) return nullptr;
    heap.blocks[block] = counted;
    heap.used += counted;
    return block;
}

void heap_release(void *block) {
    palmtop_move_data_segment();
    auto found = heap.blocks.find(block);
    if (found == heap.blocks.end()) return; // not ours, or released already: ignored
    heap.used -= found->second;
    heap.blocks.erase(found);
    std::free(block);
}

void palmtop_set_heap_limit(size_t bytes) {
    heap.limit = bytes ? bytes : DEFAULT_HEAP_LIMIT;
}

uint32_t heap_free_bytes() {
    return heap.used >= heap.limit ? 0 : uint32_t(heap.limit - heap.used);
}

size_t heap_used_bytes() {
    return heap.used;
}

const void *far_address(const FarPtr *pointer) {
    if (!pointer || !pointer->offset) return nullptr;
    if (pointer->segment != heap.data_segment) {
        heap.stale_pointers++;
        return nullptr;
    }
    return pointer->offset;
}

const char *far_text(const FarPtr *pointer) {
    return static_cast<const char *>(far_address(pointer));
}

int palmtop_stale_pointer_count() {
    return heap.stale_pointers;
}

void heap_reset() {
    for (auto &block : heap.blocks)
        std::free(block.first);
    heap = HeapState{};
}
