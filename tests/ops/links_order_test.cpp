// Link files and Order on temporary drives: the link's name (numbered when taken), its
// content with or without the drive, its extra name, link files copied rather than linked;
// Order's result on the disk for marks and cursor positions, and no entry lost when a move
// fails or the work directories hold something already.
#include "ops/links_order.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "app/key_dispatch.h"
#include "ops/builtin.h"
#include "ops/command_fixture.h"

namespace {

class Links : public CommandFixture {
  protected:
    std::string read(const std::string &relative) const {
        std::ifstream in(host(relative), std::ios::binary);
        if (!in) return "<missing>";
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The extra-name file of a host directory in either letter case.
    std::string names_in(const std::string &relative) const {
        std::string text = read(relative + "/_.kvn");
        return text == "<missing>" ? read(relative + "/_.KVN") : text;
    }
    // Runs the Link template for one entry as the command runner would.
    static int link(const char *name, const char *directory, uint8_t attributes,
                    const char *extra = "") {
        std::strcpy(command_request.title, "Link");
        std::strcpy(command_request.options, "dfl");
        return run_template("%!l", name, directory, attributes, extra);
    }
    // Host file names are lower case; this finds one in any case.
    std::string read_any(const std::string &dir, const std::string &name) const {
        for (const auto &entry : std::filesystem::directory_iterator(host(dir)))
            if (strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0)
                return read(dir + "/" + entry.path().filename().string());
        return "<missing>";
    }
};

// The content names the entry's path, less the drive when the link is on the entry's drive
// (and less "*" and the drive on the same remote drive); the extra name is the entry's, or
// its name, with "#" and the name for a file.
TEST_F(Links, ContentAndExtraName) {
    make_dir("c/DOCS");
    write_file("c/DOCS/README.TXT", "r");
    make_dir("d/TOOLS");
    write_file("d/PACK.ZIP", "PK");
    struct Case {
        const char *name, *directory;
        uint8_t attributes;
        const char *extra;
        uint8_t upper_case_names;
        const char *link_name, *content, *line;
    } cases[] = {
        {"README.TXT", "C:\\DOCS", 0x20, "", 0, "README.KVF", "\\DOCS\\README.TXT",
         "README.KVF readme.txt#README.TXT"},
        {"README.TXT", "C:\\DOCS", 0x20, "", 1, "READM_00.KVF", "\\DOCS\\README.TXT",
         "READM_00.KVF README.TXT#README.TXT"},
        {"README.TXT", "C:\\DOCS", 0x20, "Read me", 0, "READM_01.KVF", "\\DOCS\\README.TXT",
         "READM_01.KVF Read me#README.TXT"},
        {"README.TXT", "C:\\DOCS", 0x20, "Read me#book", 0, "READM_02.KVF", "\\DOCS\\README.TXT",
         "READM_02.KVF Read me#book"},
        {"TOOLS", "D:\\", 0x10, "", 0, "TOOLS.KVD", "D:\\TOOLS", "TOOLS.KVD TOOLS"},
        {"PACK.ZIP", "D:\\", 0x20, "Packed", 0, "PACK.KVD", "D:\\PACK.ZIP", "PACK.KVD Packed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link_name);
        list_settings.upper_case_names = c.upper_case_names;
        EXPECT_EQ(link(c.name, c.directory, c.attributes, c.extra), 0);
        EXPECT_EQ(read_any("c/DOC", c.link_name), c.content);
        EXPECT_NE(names_in("c/DOC").find(std::string(c.line) + "\r\n"), std::string::npos)
            << names_in("c/DOC");
    }
    EXPECT_EQ(app.run_state, 1);
    EXPECT_EQ(runner.report_failure, 1);
}

// A name the window lists is passed over: AB gives AB____00.KVF; README.TXT's numbered
// names begin with READM_.
TEST_F(Links, TakenNamesAreNumbered) {
    make_dir("c/OTHER");
    write_file("c/OTHER/AB", "a");
    write_file("c/DOC/AB.KVF", "listed");
    write_file("c/DOC/AB____00.KVF", "listed");
    navigation.full_redraw = 1;
    refresh_windows(0);
    EXPECT_EQ(link("AB", "C:\\OTHER", 0x20), 0);
    EXPECT_EQ(read_any("c/DOC", "AB____01.KVF"), "\\OTHER\\AB");
    EXPECT_EQ(read("c/DOC/AB.KVF"), "listed");
}

// A link file is copied into the active directory, not linked.
TEST_F(Links, ALinkFileIsCopied) {
    make_dir("c/OTHER");
    write_file("c/OTHER/NOTES.KVF", "\\DOC\\NOTES.TXT");
    EXPECT_EQ(link("NOTES.KVF", "C:\\OTHER", 0x20), 0);
    EXPECT_EQ(read_any("c/DOC", "NOTES.KVF"), "\\DOC\\NOTES.TXT");
    EXPECT_EQ(read("c/OTHER/NOTES.KVF"), "\\DOC\\NOTES.TXT"); // a copy: the link stays
    EXPECT_EQ(names_in("c/DOC"), "<missing>");                // no extra name to carry
}

// A link that cannot be created, here because every name is taken, fails.
TEST_F(Links, NoFreeNameFails) {
    make_dir("c/OTHER");
    write_file("c/OTHER/X.TXT", "x");
    write_file("c/DOC/X.KVF", "");
    for (int n = 0; n < 99; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "X_____%02d.KVF", n);
        write_file(std::string("c/DOC/") + name, "");
    }
    EXPECT_EQ(link("X.TXT", "C:\\OTHER", 0x20), -1);
    EXPECT_EQ(read("c/DOC/X_____98.KVF"), "");
}

// --- Order ------------------------------------------------------------------------------------

// A directory C:\ORD with A.TXT B.TXT C.TXT D.TXT, a directory E with a file, and F.TXT, in
// the active window.
class Order : public Links {
  protected:
    void SetUp() override {
        Links::SetUp();
        make_dir("c/ORD/E");
        for (const char *name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "F.TXT"})
            write_file(std::string("c/ORD/") + name, name);
        write_file("c/ORD/E/INSIDE.TXT", "inside");
        enter("C:\\ORD");
        navigation.full_redraw = 1;
        refresh_windows(0);
        ASSERT_STREQ(resolved_path, "C:\\ORD");
        before = tree("c/ORD");
    }
    // Every file below a host directory with its content, names in upper case.
    std::map<std::string, std::string> tree(const std::string &relative) const {
        std::map<std::string, std::string> files;
        for (const auto &item : std::filesystem::recursive_directory_iterator(host(relative))) {
            std::string name = std::filesystem::relative(item.path(), host(relative)).string();
            std::string content = item.is_directory() ? "<dir>" : read(relative + "/" + name);
            std::transform(name.begin(), name.end(), name.begin(), ::toupper);
            files[name] = content;
        }
        return files;
    }
    // Runs Order as its key would, recording the names that arrive in C:\ORD in the order
    // they arrive: the order the directory holds them in afterwards.
    int run_order(std::vector<std::string> *arrivals) {
        int fd = inotify_init1(IN_NONBLOCK);
        EXPECT_GE(fd, 0);
        inotify_add_watch(fd, host("c/ORD").c_str(), IN_MOVED_TO | IN_CREATE);
        std::strcpy(command_request.title, "Order");
        std::strcpy(command_request.template_text, "%!o");
        std::strcpy(command_request.options, "dfl");
        command_request.prompt_kind = PROMPT_GENERAL;
        command_request.confirmed = 1;
        int marked = marked_list.count;
        run_command();
        alignas(inotify_event) char buffer[16384];
        ssize_t length;
        while ((length = ::read(fd, buffer, sizeof buffer)) > 0)
            for (char *p = buffer; p < buffer + length;) {
                auto *event = reinterpret_cast<inotify_event *>(p);
                std::string name = event->len ? event->name : "";
                std::transform(name.begin(), name.end(), name.begin(), ::toupper);
                arrivals->push_back(name);
                p += sizeof(inotify_event) + event->len;
            }
        close(fd);
        return marked;
    }
    bool work_dirs_gone() const { return !present("c/KV0.$") && !present("c/KV1.$"); }
    std::map<std::string, std::string> before;
};

// The unmarked entries above the cursor, then the marked ones, then the others, each group
// in list order; every entry arrives once, whole.
TEST_F(Order, RewritesTheOrderToMatchTheWindow) {
    struct Case {
        std::vector<const char *> marks;
        const char *cursor;
        std::vector<std::string> order;
    } cases[] = {
        {{"C.TXT", "F.TXT"}, "B.TXT", {"E", "A.TXT", "C.TXT", "F.TXT", "B.TXT", "D.TXT"}},
        // The cursor on the first entry: the marked entries come first.
        {{"B.TXT", "E"}, "E", {"E", "B.TXT", "A.TXT", "C.TXT", "D.TXT", "F.TXT"}},
        // The cursor on the end entry: the marked entries come last.
        {{"A.TXT"}, "", {"E", "B.TXT", "C.TXT", "D.TXT", "F.TXT", "A.TXT"}},
        {{"D.TXT"}, "D.TXT", {"E", "A.TXT", "B.TXT", "C.TXT", "D.TXT", "F.TXT"}},
    };
    // The window lists the directory before the files.
    ASSERT_EQ(names(active_window.first_slot, active_window.end_slot),
              (std::vector<std::string>{"E", "A.TXT", "B.TXT", "C.TXT", "D.TXT", "F.TXT", ""}));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("cursor ") + c.cursor);
        navigation.full_redraw = 1;
        refresh_windows(0);
        mark(c.marks);
        cursor_on(c.cursor);
        std::vector<std::string> arrivals;
        run_order(&arrivals);
        EXPECT_EQ(arrivals, c.order);
        EXPECT_EQ(tree("c/ORD"), before);
        EXPECT_TRUE(work_dirs_gone());
        EXPECT_EQ(marked_list.count, 0);
        EXPECT_STRNE(command_request.title, "Cannot Order");
    }
}

// A move that fails half-way (an entry gone since the listing) ends Order with Cannot
// Order, and every entry moved out so far is back.
TEST_F(Order, AFailedMoveBringsEverythingBack) {
    mark({"B.TXT", "F.TXT"});
    cursor_on("A.TXT");
    std::filesystem::remove(host("c/ORD/D.TXT"));
    before.erase("D.TXT");
    std::vector<std::string> arrivals;
    run_order(&arrivals);
    EXPECT_STREQ(command_request.title, "Cannot Order");
    EXPECT_EQ(tree("c/ORD"), before);
    EXPECT_TRUE(work_dirs_gone());
    EXPECT_EQ(marked_list.count, 2); // the marks stay
}

// Work directories that hold something already are not used: nothing moves, and what they
// hold stays where it is.
TEST_F(Order, LeftoverWorkDirectoriesAreNotTouched) {
    make_dir("c/kv1.$");
    write_file("c/kv1.$/OLD.TXT", "old");
    mark({"C.TXT"});
    std::vector<std::string> arrivals;
    run_order(&arrivals);
    EXPECT_STREQ(command_request.title, "Cannot Order");
    EXPECT_TRUE(arrivals.empty());
    EXPECT_EQ(tree("c/ORD"), before);
    EXPECT_EQ(read("c/kv1.$/OLD.TXT"), "old");
    EXPECT_FALSE(present("c/KV0.$"));
}

} // namespace
