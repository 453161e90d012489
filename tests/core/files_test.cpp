/*
 * Tests the directory, lock-file and file-query helpers in core/files on a real file system. The
 * fixture gives each test a fresh directory from mkdtemp, fixes the umask for the test's duration
 * and removes the whole tree afterwards. Its helpers use lstat, so they report a link itself
 * rather than its target. The tests cover recursive directory creation and the prefix it reports
 * on failure, the writable-directory check and its probe file 'xx-rw-test.qqq', a lock file held
 * against a forked child, and the simple query calls.
 */
#include "core/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/text_buffer.h"

namespace
{

class FilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place and creates the directory, so 'pattern' then holds
        // the real path.
        char pattern[] = "/tmp/files_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // A fixed umask of 022 makes the mode checks independent of the environment; TearDown
        // restores the previous one.
        old_umask = umask(022);
    }
    void TearDown() override
    {
        umask(old_umask);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string path(const std::string& rel) const { return dir + "/" + rel; }
    static bool is_dir(const std::string& p)
    {
        struct stat st;
        // lstat does not follow links, so a link to a directory is not counted as one.
        return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    static bool exists(const std::string& p)
    {
        struct stat st;
        return lstat(p.c_str(), &st) == 0;
    }
    static int mode_of(const std::string& p)
    {
        struct stat st;
        // Keeps only the permission and special bits; -1 marks a missing entry.
        return lstat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }
    void write_file(const std::string& p, const std::string& content)
    {
        FILE* f = fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
    }
    std::string read_file(const std::string& p)
    {
        std::string s;
        FILE* f = fopen(p.c_str(), "rb");
        if (!f)
            return "<missing>";
        int c;
        while ((c = fgetc(f)) != EOF)
            s += static_cast<char>(c);
        fclose(f);
        return s;
    }

    std::string dir;
    mode_t old_umask = 0;
};

} // namespace

TEST_F(FilesTest, RecursiveMkdirCreatesComponentsFollowedByASeparator)
{
    struct
    {
        const char* rel;
        std::vector<const char*> made;
        std::vector<const char*> not_made;
    } cases[] = {
        {"a/b/c", {"a", "a/b"}, {"a/b/c"}},
        {"d/e/f/", {"d", "d/e", "d/e/f"}, {}},
        {"g//h///i/", {"g", "g/h", "g/h/i"}, {}},
        {"a/b/c/", {"a", "a/b", "a/b/c"}, {}}, // existing components are no error
        // A backslash is an ordinary character: no climbing out through "..".
        {"j\\..\\..\\k/", {"j\\..\\..\\k"}, {"k", "../k"}},
    };
    for (const auto& c : cases)
    {
        kelv_text_buffer failed;
        // Success returns 1 and leaves the failure buffer empty.
        EXPECT_EQ(kelv_recursive_mkdir(path(c.rel).c_str(), 0700, &failed), 1) << c.rel;
        EXPECT_STREQ(failed.c_str(), "") << c.rel;
        for (const char* m : c.made)
            EXPECT_TRUE(is_dir(path(m))) << c.rel << ": " << m;
        for (const char* m : c.not_made)
            EXPECT_FALSE(exists(path(m))) << c.rel << ": " << m;
    }
    // Asked for 0700 under a umask of 022, the directory gets exactly 0700.
    EXPECT_EQ(mode_of(path("d/e/f")), 0700);

    // A relative path starts from the working directory.
    char old_cwd[4096];
    // The working directory is saved and restored so that later tests and TearDown see the
    // original one.
    ASSERT_NE(kelv_getcwd(old_cwd, sizeof(old_cwd)), nullptr);
    ASSERT_EQ(kelv_chdir(dir.c_str()), 0);
    EXPECT_EQ(kelv_recursive_mkdir("rel/one/", 0700, nullptr), 1);
    ASSERT_EQ(kelv_chdir(old_cwd), 0);
    EXPECT_TRUE(is_dir(path("rel/one")));

    // A null path fails with 0.
    EXPECT_EQ(kelv_recursive_mkdir(nullptr, 0700, nullptr), 0);
}

TEST_F(FilesTest, OverlongPathsFailInsteadOfBeingCut)
{
    // Refused before anything is made: cut at the buffer's 5999 characters it would
    // create "long" and then try a different, shortened name.
    std::string rel = "long/" + std::string(6000, 'x') + "/";
    EXPECT_EQ(kelv_recursive_mkdir(path(rel).c_str(), 0700, nullptr), 0);
    EXPECT_EQ(kelv_create_and_check_writeable_directory(path(rel).c_str(), 0700, nullptr), 0);
    EXPECT_FALSE(exists(path("long")));
}

TEST_F(FilesTest, RecursiveMkdirReportsTheFailingPrefix)
{
    write_file(path("plain"), "x");
    ASSERT_EQ(mkdir(path("ok").c_str(), 0700), 0);
    write_file(path("ok/plain2"), "x");
    struct
    {
        const char* rel;
        const char* failing;
    } cases[] = {
        {"plain/", "plain"},           // a file where a directory should be
        {"plain/sub/x/", "plain"},     // a file in the middle of the path
        {"ok/plain2/", "ok/plain2"},   // ... and further down
    };
    for (const auto& c : cases)
    {
        // The buffer starts with '[' to show that the failing prefix is appended to its contents,
        // not written over them.
        kelv_text_buffer failed("[");
        EXPECT_EQ(kelv_recursive_mkdir(path(c.rel).c_str(), 0700, &failed), 0) << c.rel;
        EXPECT_EQ(std::string(failed.c_str()), "[" + path(c.failing)) << c.rel;
        // A second attempt fails the same way, since nothing was changed by the first.
        EXPECT_EQ(kelv_recursive_mkdir(path(c.rel).c_str(), 0700, nullptr), 0) << c.rel;
    }
}

TEST_F(FilesTest, WritableDirectoryIsCreatedPrivateAndLeavesNoTestFile)
{
    std::string target = path("conf/.Game");
    // Both the directory and its missing parent end up 0700, even though 0755 was asked for.
    EXPECT_EQ(kelv_create_and_check_writeable_directory(target.c_str(), 0755, nullptr), 1);
    EXPECT_TRUE(is_dir(target));
    EXPECT_EQ(mode_of(target), 0700);
    EXPECT_EQ(mode_of(path("conf")), 0700);
    EXPECT_FALSE(exists(target + "/xx-rw-test.qqq"));

    // Again, with a trailing separator: the existing directory passes.
    EXPECT_EQ(kelv_create_and_check_writeable_directory((target + "/").c_str(), 0700, nullptr), 1);

    // The empty path tests the working directory.
    char old_cwd[4096];
    ASSERT_NE(kelv_getcwd(old_cwd, sizeof(old_cwd)), nullptr);
    ASSERT_EQ(kelv_chdir(target.c_str()), 0);
    // The probe runs in the working directory and is removed again afterwards.
    EXPECT_EQ(kelv_create_and_check_writeable_directory("", 0700, nullptr), 1);
    ASSERT_EQ(kelv_chdir(old_cwd), 0);
    EXPECT_FALSE(exists(target + "/xx-rw-test.qqq"));

    // A null path fails with 0.
    EXPECT_EQ(kelv_create_and_check_writeable_directory(nullptr, 0700, nullptr), 0);
}

TEST_F(FilesTest, WriteTestNeverWritesThroughAPlantedFileOrLink)
{
    std::string target = path("shared");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    write_file(path("victim"), "precious");
    // A link to another file is planted at the probe's name inside the directory under test.
    ASSERT_EQ(symlink(path("victim").c_str(), (target + "/xx-rw-test.qqq").c_str()), 0);

    // The check succeeds without writing through the link: the target keeps its content, and the
    // planted link is gone afterwards.
    EXPECT_EQ(kelv_create_and_check_writeable_directory(target.c_str(), 0700, nullptr), 1);
    EXPECT_EQ(read_file(path("victim")), "precious");
    EXPECT_FALSE(exists(target + "/xx-rw-test.qqq"));

    // A stale test file from an interrupted run does not make the directory look read-only.
    write_file(target + "/xx-rw-test.qqq", "stale");
    // A leftover probe file is replaced and removed, and the directory still passes.
    EXPECT_EQ(kelv_create_and_check_writeable_directory(target.c_str(), 0700, nullptr), 1);
    EXPECT_FALSE(exists(target + "/xx-rw-test.qqq"));
}

TEST_F(FilesTest, UnusableDirectoryFails)
{
    write_file(path("afile"), "x");
    kelv_text_buffer failed;
    // A regular file in place of the directory fails, and its path is reported in the buffer.
    EXPECT_EQ(kelv_create_and_check_writeable_directory(path("afile").c_str(), 0700, &failed), 0);
    EXPECT_EQ(std::string(failed.c_str()), path("afile"));
    EXPECT_EQ(read_file(path("afile")), "x");
}

TEST_F(FilesTest, ReadOnlyDirectoryFailsAndKeepsNoTestFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop the super-user";
    std::string ro = path("readonly");
    ASSERT_EQ(mkdir(ro.c_str(), 0500), 0);
    kelv_text_buffer failed_ro;
    // A 0500 directory fails the check, and the reported path is that of the probe file that could
    // not be created.
    EXPECT_EQ(kelv_create_and_check_writeable_directory(ro.c_str(), 0700, &failed_ro), 0);
    EXPECT_EQ(std::string(failed_ro.c_str()), ro + "/xx-rw-test.qqq");
    EXPECT_FALSE(exists(ro + "/xx-rw-test.qqq"));
    // Gives the owner write permission back before TearDown removes the tree.
    chmod(ro.c_str(), 0700);
}

namespace
{

// Runs lock_file_acquire in a child process; its exit status says whether it got the lock.
bool other_process_gets_lock(const std::string& file)
{
    // The child tries the lock and leaves with _exit, so the test framework's cleanup does not run
    // twice; exit status 0 means it got the lock and 3 means it did not.
    pid_t pid = fork();
    if (pid == 0)
    {
        int fd = lock_file_acquire(file.c_str());
        _exit(fd >= 0 ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    // An abnormal end of the child counts as not getting the lock.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST_F(FilesTest, LockFileExcludesASecondProcess)
{
    std::string file = path("download.lck");
    int fd = lock_file_acquire(file.c_str());
    ASSERT_GE(fd, 0);
    // The lock file is created with mode 0600.
    EXPECT_EQ(mode_of(file), 0600);
    EXPECT_FALSE(other_process_gets_lock(file));

    // Writing to the lock file moves the position; the release still frees the whole file.
    ASSERT_EQ(write(fd, "1234", 4), 4);
    // Release returns 1, and only after it can the child take the lock.
    EXPECT_EQ(lock_file_release(fd), 1);
    EXPECT_TRUE(other_process_gets_lock(file));

    // The descriptor must not leak into programs this process starts.
    fd = lock_file_acquire(file.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(lock_file_release(fd), 1);

    // Releasing -1 gives 0. A missing directory or a null name makes acquire return -1 and creates
    // nothing.
    EXPECT_EQ(lock_file_release(-1), 0);
    EXPECT_EQ(lock_file_acquire(path("no/such/dir/x.lck").c_str()), -1);
    EXPECT_EQ(lock_file_acquire(nullptr), -1);
}

TEST_F(FilesTest, FileQueries)
{
    write_file(path("hundred"), std::string(100, 'z'));
    ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink(path("hundred").c_str(), path("link").c_str()), 0);

    struct
    {
        const char* rel;
        int exists, is_dir, is_reg;
    } cases[] = {
        {"hundred", 1, 0, 1},
        {"sub", 1, 1, 0},
        {"link", 1, 0, 1}, // queries follow links
        {"missing", 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        std::string p = path(c.rel);
        EXPECT_EQ(kelv_filename_exists(p.c_str()), c.exists) << c.rel;
        EXPECT_EQ(kelv_filename_is_directory(p.c_str()), c.is_dir) << c.rel;
        EXPECT_EQ(kelv_filename_is_regular_file(p.c_str()), c.is_reg) << c.rel;
    }

    // Each field starts at 9, so the checks below prove the call overwrote it.
    kelv_file_info info = {9, 9, 9, 9};
    ASSERT_EQ(kelv_filename_get_file_info(path("hundred").c_str(), &info), 1);
    EXPECT_EQ(info.is_directory, 0);
    EXPECT_EQ(info.is_regular_file, 1);
    EXPECT_EQ(info.size, 100);
    // The modification time is a count of seconds since the epoch, well above this floor for a
    // freshly written file.
    EXPECT_GT(info.modification_time, 1500000000);
    ASSERT_EQ(kelv_filename_get_file_info(path("sub").c_str(), &info), 1);
    EXPECT_EQ(info.is_directory, 1);
    EXPECT_EQ(info.is_regular_file, 0);
    EXPECT_EQ(kelv_filename_get_file_info(path("missing").c_str(), &info), 0);
    // A null output pointer fails with 0.
    EXPECT_EQ(kelv_filename_get_file_info(path("hundred").c_str(), nullptr), 0);

    // kelv_unlink returns 0 on success and nonzero when the name is already gone.
    EXPECT_EQ(kelv_unlink(path("hundred").c_str()), 0);
    EXPECT_EQ(kelv_filename_exists(path("hundred").c_str()), 0);
    EXPECT_NE(kelv_unlink(path("hundred").c_str()), 0);
}
