// The writer every file of the player's goes through: it replaces the file only when the
// new text is whole on disk, never writes through a file or link it did not create, and
// keeps the permissions the replaced file had.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/replacing_file.h"
#include "tests/core/test_files.h"

namespace
{
// Gives each test a fresh folder under /tmp with the path options.xml inside it; TearDown removes
// the folder and everything in it.
class replacing_file_test : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/replacing_file.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/options.xml";
    }
    void TearDown() override { EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }

    // One whole save. It returns commit's result, 1 when the file was replaced, or 0 when open
    // gave no file.
    int save(const std::string& text)
    {
        kelv_replacing_file out(path.c_str());
        FILE* f = out.open();
        if (!f)
            return 0;
        fputs(text.c_str(), f);
        return out.commit();
    }
    // lstat reports a link itself rather than its target. The mode is cut to the permission bits,
    // and -1 means nothing is at the path.
    static int mode_of(const std::string& p)
    {
        struct stat st;
        return lstat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    std::string dir, path;
};

TEST_F(replacing_file_test, a_file_of_the_temporary_name_is_left_alone)
{
    write_file(path, "old\n");
    // A file already named like the temporary one must survive untouched, and the save must leave
    // no other file behind.
    write_file(path + ".tmp", "the player's own file\n");
    ASSERT_EQ(save("new\n"), 1);
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(read_file(path + ".tmp"), "the player's own file\n");
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"options.xml", "options.xml.tmp"}));
}

TEST_F(replacing_file_test, a_link_of_the_temporary_name_is_not_followed)
{
    std::string victim = dir + "/victim.txt";
    write_file(victim, "precious\n");
    write_file(path, "old\n");
    // The temporary name is taken by a link to another file, and the save must succeed without
    // writing through it.
    ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
    ASSERT_EQ(save("new\n"), 1);
    EXPECT_EQ(read_file(victim), "precious\n");
    EXPECT_EQ(read_file(path), "new\n");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the saved file is no link";
    char target[512];
    ssize_t n = readlink((path + ".tmp").c_str(), target, sizeof target);
    ASSERT_GT(n, 0) << "the link is still there";
    EXPECT_EQ(std::string(target, n), victim);
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"options.xml", "options.xml.tmp", "victim.txt"}));

    // A dangling link is not followed to create its target either.
    std::string nowhere = dir + "/made_through_link.txt";
    ASSERT_EQ(unlink((path + ".tmp").c_str()), 0);
    ASSERT_EQ(symlink(nowhere.c_str(), (path + ".tmp").c_str()), 0);
    ASSERT_EQ(save("newer\n"), 1);
    EXPECT_EQ(access(nowhere.c_str(), F_OK), -1);
    EXPECT_EQ(read_file(path), "newer\n");
}

TEST_F(replacing_file_test, the_replaced_file_keeps_its_permissions)
{
    // Permissions are copied from the old file, not derived from the umask. The umask is
    // process-wide, so the old one is restored afterwards.
    mode_t old_mask = umask(022);
    // 0400 leaves the old file unwritable even by its owner, yet the save still succeeds.
    for (int mode : {0600, 0640, 0604, 0755, 0400})
    {
        write_file(path, "old\n");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_EQ(save("new\n"), 1) << std::oct << mode;
        EXPECT_EQ(read_file(path), "new\n");
        EXPECT_EQ(mode_of(path), mode) << std::oct << mode;
    }
    umask(old_mask);
}

TEST_F(replacing_file_test, a_new_file_gets_the_permissions_of_any_new_file)
{
    mode_t old_mask = umask(0);
    for (mode_t mask : {022, 077, 002, 0})
    {
        unlink(path.c_str());
        umask(mask);
        ASSERT_EQ(save("new\n"), 1);
        // Example: mask 022 gives 0644, 077 gives 0600, 002 gives 0664 and 0 gives 0666.
        EXPECT_EQ(mode_of(path), int(0666 & ~mask)) << std::oct << mask;
        // The same as a file the C library makes.
        std::string other = dir + "/fopen.txt";
        unlink(other.c_str());
        fclose(fopen(other.c_str(), "w"));
        EXPECT_EQ(mode_of(path), mode_of(other));
    }
    umask(old_mask);
}

TEST_F(replacing_file_test, two_saves_at_once_use_two_temporary_files)
{
    write_file(path, "old\n");
    // Two writers on one path are open at the same time. Each gets its own temporary file, and the
    // later commit wins.
    kelv_replacing_file first(path.c_str()), second(path.c_str());
    FILE* a = first.open();
    FILE* b = second.open();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STRNE(first.temporary_path(), second.temporary_path());
    fputs("first\n", a);
    fputs("second\n", b);
    ASSERT_EQ(first.commit(), 1);
    EXPECT_EQ(read_file(path), "first\n");
    ASSERT_EQ(second.commit(), 1);
    EXPECT_EQ(read_file(path), "second\n");
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"options.xml"}));
}

TEST_F(replacing_file_test, a_failed_or_abandoned_save_leaves_the_old_file_and_no_temporary_one)
{
    write_file(path, "old\n");
    write_file(path + ".tmp", "mine\n");
    {
        kelv_replacing_file out(path.c_str());
        ASSERT_NE(out.open(), nullptr);
        // Writes to the file, and the writer is then dropped without a commit, so destruction must
        // remove its temporary file.
        fputs("half", out.open());
    }  // dropped uncommitted
    {
        kelv_replacing_file out(path.c_str());
        ASSERT_NE(out.open(), nullptr);
        // A second abandon after the first must do nothing.
        out.abandon();
        out.abandon();
    }
    {
        // Never opened: abandoning removes nothing of the player's.
        kelv_replacing_file out(path.c_str());
        out.abandon();
        // A commit without a successful open fails.
        EXPECT_EQ(out.commit(), 0);
    }
    {
        // With no descriptor free, open returns nullptr instead of a file.
        no_free_descriptors limit;
        kelv_replacing_file out(path.c_str());
        EXPECT_EQ(out.open(), nullptr);
    }
    EXPECT_EQ(read_file(path), "old\n");
    EXPECT_EQ(read_file(path + ".tmp"), "mine\n");
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"options.xml", "options.xml.tmp"}));

    // A folder that does not exist, and the rename refused (a folder in the file's place).
    kelv_replacing_file missing((dir + "/missing/x.xml").c_str());
    // open fails when the folder that would hold the temporary file does not exist.
    EXPECT_EQ(missing.open(), nullptr);
    std::string folder = dir + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    write_file(folder + "/inside", "x");
    kelv_replacing_file over_folder(folder.c_str());
    ASSERT_NE(over_folder.open(), nullptr);
    // The temporary file opens beside the folder, but replacing a non-empty folder fails. The
    // entries show the temporary file was still removed.
    EXPECT_EQ(over_folder.commit(), 0);
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"folder", "options.xml", "options.xml.tmp"}));
}
}  // namespace
