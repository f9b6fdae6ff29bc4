// Random and damaged bytes fed to every archive branch and to the extra-name reader: the
// listing never crashes, never reads or writes outside its buffers (AddressSanitizer watches)
// and always leaves a well-formed list.
#include <random>

#include "archive_builders.h"
#include "lists/read_directory_fixture.h"

namespace {

using namespace archive;

// Feeds seeded pseudo-random input to the listing code and checks the window, slot and pool
// invariants after each round. One test lists LZH, ZIP and ARJ files made from damaged seeds or
// random bytes, going through the normal list call. The other writes random extra-name files, sets
// the window state by hand and calls read_window directly. Both end a round in check_list, whose
// ASSERT macros return from that helper alone, so the callers must test HasFatalFailure
// themselves. The messages carry the round number, which leads back to the input that failed.
class ArchiveFuzzTest : public ListingTest {
  protected:
    // The list's invariants after any listing.
    void check_list(const std::string &what) {
        ASSERT_GE(active_window.end_slot, active_window.first_slot) << what;
        ASSERT_LE(active_window.end_slot, SLOT_COUNT) << what;
        // The cursor may equal end_slot here, because an empty window has no slot to stand on.
        ASSERT_GE(active_window.cursor, active_window.first_slot) << what;
        ASSERT_LE(active_window.cursor, active_window.end_slot) << what;
        ASSERT_LE(listing.pool_end, POOL_SIZE) << what;
        ASSERT_LT(std::strlen(active_window.caption), size_t(CAPTION_SIZE)) << what;
        for (int slot = active_window.first_slot; slot < active_window.end_slot; ++slot) {
            const FileEntry &e = file_entries[slot];
            // The bounded strnlen comes first: it fails on a name without a terminator, which the
            // character loop below would otherwise follow out of the entry.
            ASSERT_LT(strnlen(e.name, NAME_SIZE), size_t(NAME_SIZE)) << what;
            // The last slot is exempt because it holds the end entry, whose name is empty.
            bool last = slot == active_window.end_slot - 1;
            if (!last) {
                ASSERT_NE(e.name[0], 0) << what << ": an empty name inside the list";
            }
            // Without the cast a byte such as 0x80 would be negative where char is signed, and
            // would fail as a control character.
            for (const char *c = e.name; *c; ++c)
                ASSERT_GE(uint8_t(*c), 0x20) << what << ": a control character in a name";
            ASSERT_LT(e.extra_ref, POOL_SIZE) << what;
        }
    }

    // Works on a copy, so the seed stays whole for the next round. The loop also stops once a cut
    // leaves nothing, since the modulo by the size would then divide by zero.
    std::string mutate(std::string bytes, std::mt19937 &random) {
        int edits = 1 + int(random() % 8);
        for (int i = 0; i < edits && !bytes.empty(); ++i) {
            size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0:
                bytes[at] = char(random());
                break;
            case 1: // a size or length field made huge
                bytes[at] = char(0xFF);
                break;
            case 2:
                bytes.resize(at);
                break;
            default:
                bytes.insert(at, std::string(1 + random() % 6, char(random())));
            }
        }
        return bytes;
    }
};

TEST_F(ArchiveFuzzTest, RandomAndDamagedArchives) {
    // With hidden entries shown, the _.KVN members take slots too and their entries are checked
    // like the others.
    set_show_hidden_flag(SHOW_HIDDEN);
    std::string lzh = lzh0(Member{"A.TXT", "aaaa"}) +
                      lzh1(Member{"B.KVD", "bb"}, {{0x01, "LONG.KVD"}}) +
                      lzh2(Member{"", "c"}, {{0x00, "xx"}, {0x01, "C.TXT"}}) +
                      lzh0(Member{"_.KVN", "A.TXT extra\r\n"}) + std::string(1, '\0');
    ZipMember streamed{"S.KVF", "streamed"};
    streamed.sizes_in_descriptor = true;
    std::string zip_bytes = zip({{"DOCS/", ""},
                                 {"DOCS/A.TXT", "aaaa", std::string(24, 'e')},
                                 streamed,
                                 {"_.KVN", "A.TXT named\r\n. title"}});
    ArjHeader main{"M.ARJ"};
    main.type = 2;
    // The 260-character comment alone pushes the basic header past 255 bytes, so its size needs
    // both bytes of the length field.
    ArjHeader wide{"W.KVD", "kv", std::string(260, 'c')};
    wide.first_size = 46;
    wide.extended = "ext";
    std::string arj_bytes = arj(main) + arj(ArjHeader{"A.TXT", "aaaa"}) + arj(wide) +
                            arj(ArjHeader{"_.KVN", "A.TXT x"}) + arj_end();

    struct Branch {
        const char *file;
        const std::string *seed;
        const char *signature;
    };
    const Branch branches[] = {
        {"F.LZH", &lzh, "\x20\x00-lh0-"},
        {"F.ZIP", &zip_bytes, "PK\x03\x04"},
        {"F.ARJ", &arj_bytes, "\x60\xEA"},
    };
    std::mt19937 random(20240315);
    for (const Branch &b : branches) {
        std::string path = std::string("C:\\") + b.file;
        // Rounds divisible by 3 use random bytes, 334 of the 1000; the other 666 damage the seed.
        for (int round = 0; round < 1000; ++round) {
            std::string bytes;
            if (round % 3 == 0) {
                // Random bytes behind the branch's signature.
                bytes = b.signature;
                size_t length = random() % 600;
                for (size_t i = 0; i < length; ++i)
                    bytes += char(random());
            } else {
                bytes = mutate(*b.seed, random);
            }
            write(b.file, bytes);
            list(path.c_str());
            check_list(std::string(b.file) + " round " + std::to_string(round));
            // Stops at the first broken listing; otherwise the later rounds would run on state
            // already known to be bad.
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(ArchiveFuzzTest, RandomExtraNameFiles) {
    for (const char *name : {"A.TXT", "B.TXT", "C"})
        write(std::string("D/") + name, "x");
    std::mt19937 random(99);
    // The modulo 8 below must match the number of pieces. They mix names of files in the folder,
    // in either case, with separators and bare or paired line ends.
    const char pieces[][16] = {"A.TXT ", "b.txt\t", ". ", "C _", "\r\n", "\n", " ", "\r"};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        size_t parts = random() % 40;
        for (size_t i = 0; i < parts; ++i) {
            if (random() % 3 == 0) {
                size_t run = random() % 200; // overlong lines and binary bytes
                for (size_t j = 0; j < run; ++j)
                    text += char(random() % 2 ? 'A' + random() % 26 : random());
            } else {
                text += pieces[random() % 8];
            }
        }
        write("D/_.KVN", text);
        // Start the pool near its end now and then, so that names run out of room.
        active_window.pool_start =
            uint16_t(round % 4 == 0 ? POOL_SIZE - 1 - random() % 60 : long(POOL_HEAD_SIZE));
        // read_window is called without list, so the test names the folder in both places and sets
        // the first slot itself. These values are written again each round, so nothing from the
        // round before carries over.
        std::strcpy(current_path, "C:\\D");
        std::strcpy(navigation.history[0].path, "C:\\D");
        active_window.first_slot = 0;
        listing.pool_full = 1;
        read_window(0);
        check_list("extra names round " + std::to_string(round));
        if (HasFatalFailure()) return;
        for (int slot = active_window.first_slot; slot < active_window.end_slot; ++slot) {
            uint16_t ref = file_entries[slot].extra_ref;
            if (ref >= POOL_HEAD_SIZE) {
                // References below POOL_HEAD_SIZE are skipped; one above it must lie in the part
                // of the pool that this window was given.
                ASSERT_GE(ref, active_window.pool_start);
                ASSERT_LE(std::strlen(extra_pool + ref), size_t(EXTRA_NAME_MAX));
                // The sum is the offset of the terminator, so the whole string, its zero included,
                // has to fit in the pool.
                ASSERT_LT(ref + std::strlen(extra_pool + ref), size_t(POOL_SIZE));
            }
        }
    }
}

} // namespace
