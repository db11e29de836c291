// Result files are written aside and renamed into place.
#include "SA_AtomicFile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "e2e.h"

namespace {

// Temporary files show up here whatever their name, as only "." and ".." are left out. A directory
// that cannot be opened gives an empty set, which fails the callers' comparisons instead of
// passing them.
std::set<std::string> Entries(const std::string& dir)
{
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    closedir(d);
    return names;
}

TEST(AtomicFileTest, TargetChangesOnlyAtCommit)
{
    e2e::TempDir dir;
    dir.Write("best.cost", "100 // old\n");
    {
        SA_AtomicFile file(dir.file("best.cost"));
        ASSERT_TRUE(file.is_open());
        file.stream() << "90 // new\n";
        // Until the commit the old content stands, complete.
        EXPECT_EQ(dir.Read("best.cost"), "100 // old\n");
        EXPECT_EQ(Entries(dir.path()).size(), 2u);  // target and temporary file
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(dir.Read("best.cost"), "90 // new\n");
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"best.cost"});
}

TEST(AtomicFileTest, AbandonedWriteLeavesOldFileAndNoLeftovers)
{
    e2e::TempDir dir;
    dir.Write("sol", "old");
    {
        // The inner block ends the object's life without a Commit, so its destructor has run
        // before the directory is examined.
        SA_AtomicFile file(dir.file("sol"));
        file.stream() << "half a solu";
    }
    EXPECT_EQ(dir.Read("sol"), "old");
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"sol"});
}

TEST(AtomicFileTest, NewFileGetsOrdinaryPermissions)
{
    e2e::TempDir dir;
    // The expected mode depends on the umask: 0666 without the bits of 022 is 0644. The umask
    // belongs to the whole process, so the old value is put back afterwards.
    const mode_t mask = umask(022);
    {
        SA_AtomicFile file(dir.file("new"));
        file.stream() << "x";
        ASSERT_TRUE(file.Commit());
    }
    umask(mask);
    struct stat info;
    ASSERT_EQ(stat(dir.file("new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(AtomicFileTest, MissingDirectoryCannotBeOpened)
{
    e2e::TempDir dir;
    SA_AtomicFile file(dir.file("no/such/dir/file"));
    EXPECT_FALSE(file.is_open());
    // Commit may be called on a file that never opened; it reports failure.
    EXPECT_FALSE(file.Commit());
}

TEST(AtomicFileTest, DeviceIsWrittenInPlace)
{
    // Renaming over /dev/null would replace the device; it is written directly.
    SA_AtomicFile file("/dev/null");
    ASSERT_TRUE(file.is_open());
    file.stream() << "discarded";
    EXPECT_TRUE(file.Commit());
    struct stat info;
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(AtomicFileTest, FailedWriteIsReportedAndTargetKept)
{
    // /dev/full takes the open but fails every write.
    SA_AtomicFile file("/dev/full");
    ASSERT_TRUE(file.is_open());
    // These 65536 characters are more than a stream buffer usually holds, so writing can fail here
    // already and not just at the final flush. Commit has to report either.
    file.stream() << std::string(1 << 16, 'x');
    EXPECT_FALSE(file.Commit());
}

}  // namespace
