/*
 * Checks how CardList finds cards and reads their serials. The serial comes from
 * Brindlemar/cfg.ini below a card root. Cards come from roots added directly, from extra folders,
 * and from the removable mounts that DetectCards reads. FakeSystem writes a mount table and a sys
 * tree into a temporary folder, and the list is pointed at them through a MountTableSource.
 * ChooseCard then picks a card for a job by serial and by whether the job writes.
 */
#include "card/card_list.h"

#include "card/card_choice.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// A card folder: its root (ending in '/') with Brindlemar/cfg.ini holding the given bytes.
std::string MakeCard(const TempDir& temp, const std::string& name, const std::string& config)
{
    // The TempDir path is joined as a string, and the root keeps its trailing '/', which is the
    // form the list reports as a drive.
    const std::string root = temp / name + "/";
    WriteFile(root + "Brindlemar/cfg.ini", config);
    return root;
}

// Keeps the list's own order so that tests can check the order in which detection lists cards.
std::vector<std::string> Drives(const CardList& cards)
{
    std::vector<std::string> drives;
    for (const CardInfo& card : cards.Cards()) {
        drives.push_back(card.drive);
    }
    return drives;
}

// configPath is overridden only by the last case, to show that the folder and file names match in
// any letter case.
struct SerialCase {
    const char* what;
    std::string config;
    std::string serial;
    std::string configPath = "Brindlemar/cfg.ini";
};

// Only a line starting with "SN=" counts. Its value is cut to twelve bytes, a CR before the LF is
// dropped, and with no such line the serial is empty.
TEST(CardListTest, SerialIsTwelveBytesAfterSnAtTheStartOfALine)
{
    const std::vector<SerialCase> cases = {
        {"cut at twelve", "SN=1234567890123456\r\n", "123456789012"},
        {"SN= later in a line does not count", "ID=7 SN=EARLY\r\nSN=ABCDEFGHIJKLMNOP\r\n",
         "ABCDEFGHIJKL"},
        {"shorter line, CR of CR LF dropped", "[SN]\r\nSN=AB123\r\nSW=V1\r\n", "AB123"},
        {"eleven characters then CR LF", "SN=12345678901\r\n", "12345678901"},
        {"last line without a line break", "X=1\nSN=98765", "98765"},
        {"blanks belong to the serial", "SN= A B \n", " A B "},
        {"prefix is case-sensitive", "sn=123456\nSn=654321\n", ""},
        {"no SN= line", "[CFG_INFO]\r\nlanguage=en\r\n", ""},
        {"empty file", "", ""},
        {"layout names in another letter case", "SN=UPPERCASE001\r\n", "UPPERCASE001",
         "BRINDLEMAR/CFG.INI"},
    };
    // Each case gets its own folder and a fresh list. AddCard returns 1 for a card, and the drive
    // is the root exactly as given.
    for (const SerialCase& c : cases) {
        TempDir temp;
        CardList cards;
        const std::string root = temp / "card/";
        WriteFile(root + c.configPath, c.config);
        ASSERT_EQ(cards.AddCard(root), 1) << c.what;
        ASSERT_EQ(cards.Count(), 1u) << c.what;
        EXPECT_EQ(cards.At(0).serial, c.serial) << c.what;
        EXPECT_EQ(cards.At(0).drive, root) << c.what;
    }
}

// A folder counts only when it holds Brindlemar/cfg.ini. Adding a root already listed still
// returns 1 but adds no second entry.
TEST(CardListTest, FolderWithoutConfigIsNoCardAndAListedDriveIsNotAddedTwice)
{
    TempDir temp;
    WriteFile(temp / "empty/Brindlemar/other.ini", "SN=1");
    CardList cards;
    EXPECT_EQ(cards.AddCard(temp / "empty/"), 0);
    EXPECT_EQ(cards.Count(), 0u);

    const std::string root = MakeCard(temp, "card", "SN=A\n");
    EXPECT_EQ(cards.AddCard(root), 1);
    EXPECT_EQ(cards.AddCard(root), 1);
    EXPECT_EQ(cards.Count(), 1u);
}

// Matching is on the whole serial and is case-sensitive. An empty serial finds the card whose
// config has no SN= line.
TEST(CardListTest, DriveForSerialMatchesExactlyAndFindsCardsWithoutSerial)
{
    TempDir temp;
    CardList cards;
    const std::string first = MakeCard(temp, "a", "SN=AbC123\n");
    const std::string second = MakeCard(temp, "b", "no serial here\n");
    cards.AddCard(first);
    cards.AddCard(second);
    EXPECT_EQ(cards.DriveForSerial("AbC123"), first);
    EXPECT_EQ(cards.DriveForSerial("ABC123"), "");
    EXPECT_EQ(cards.DriveForSerial("AbC12"), "");
    EXPECT_EQ(cards.DriveForSerial(""), second);
}

TEST(CardListTest, DetectCardsListsCardsInDescendingOrderAndFollowsChanges)
{
    TempDir temp;
    const std::string sysfs = temp / "sys";
    WriteFile(temp / "mountinfo", ""); // no removable drives at all
    // The mount table is empty and the sys path does not exist, so only extra folders can yield
    // cards.
    CardList cards({temp / "mountinfo", sysfs});
    EXPECT_EQ(cards.DetectCards(), 0);
    EXPECT_EQ(cards.Count(), 0u);

    const std::string f = MakeCard(temp, "F", "SN=CARD-F\n");
    const std::string g = MakeCard(temp, "G", "SN=CARD-G\n");
    MakeCard(temp, "H", "SN=CARD-H\n");
    // Extra folders are given with and without a trailing '/'. H is removed before detection, so
    // only F and G are found, and they are listed in descending order with g before f.
    cards.AddExtraDrive(temp / "F");
    cards.AddExtraDrive(g);
    cards.AddExtraDrive(temp / "H/");
    fs::remove_all(temp / "H");
    EXPECT_EQ(cards.DetectCards(), 2);
    EXPECT_EQ(Drives(cards), (std::vector<std::string>{g, f}));

    // The card moves from F to H.
    fs::rename(temp / "F", temp / "H");
    EXPECT_EQ(cards.DetectCards(), 2);
    EXPECT_EQ(cards.DriveForSerial("CARD-F"), temp / "H/");
    EXPECT_EQ(Drives(cards), (std::vector<std::string>{temp / "H/", g}));
}

// The relative extra folder is resolved against the current folder at the time AddExtraDrive is
// called. The expected path is canonical because the temporary folder's path may itself pass
// through a link.
TEST(CardListTest, RelativeExtraFolderStaysPutWhenTheCurrentFolderChanges)
{
    TempDir temp;
    const std::string root = MakeCard(temp, "card", "SN=RELATIVE\n");
    const fs::path before = fs::current_path();
    fs::current_path(temp.Path());
    CardList cards({temp / "no-mountinfo", temp / "sys"});
    cards.AddExtraDrive("card");
    fs::current_path(before);
    EXPECT_EQ(cards.DetectCards(), 1);
    EXPECT_EQ(cards.DriveForSerial("RELATIVE"), fs::canonical(temp.Path()).string() + "/card/");
}

// A stand-in for the kernel's mount table and block-device tree, with cards on the mounts.
class FakeSystem {
public:
    // Holds a reference to the TempDir, so that folder must outlive the FakeSystem.
    explicit FakeSystem(const TempDir& temp) : temp_(temp) {}

    // Adds a block device at its place below sys/devices, with its dev/block link; for a
    // partition the removable flag goes to its disk, as the kernel keeps it.
    void AddBlockDevice(const std::string& device, const std::string& place, bool partition,
                        const std::string& removable)
    {
        // The device lives under sys/devices/<place>. A partition gets a partition file, the
        // removable flag goes into the disk's folder, and sys/dev/block/<major:minor> is a link to
        // the device folder.
        const fs::path path = temp_.Path() / "sys/devices" / place;
        fs::create_directories(path);
        if (partition) {
            test::WriteFile(path / "partition", "1\n");
        }
        test::WriteFile((partition ? path.parent_path() : path) / "removable", removable + "\n");
        fs::create_directories(temp_.Path() / "sys/dev/block");
        fs::create_directory_symlink(path, temp_.Path() / "sys/dev/block" / device);
    }

    // Adds a mount table line; the mount point is written with the table's octal escapes.
    void AddMount(const std::string& device, const std::string& mountPoint,
                  const std::string& options = "rw,nosuid,nodev", const std::string& root = "/")
    {
        // Spaces become \040 as the kernel writes them. Other characters are left as they are, so
        // the names with blanks used below exercise the reading side's unescaping.
        std::string escaped;
        for (char c : mountPoint) {
            escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
        }
        // Each line gets its own id, starting at 40, and a fixed parent id. The fields are: id,
        // parent, major:minor, root inside the file system, mount point, options, an optional
        // field, the "-" separator, file system type, source, and super options. The whole table
        // is rewritten on each call.
        mountInfo_ += std::to_string(40 + lines_++) + " 28 " + device + " " + root + " " + escaped +
                      " " + options + " shared:1 - vfat /dev/x " + options + "\n";
        test::WriteFile(temp_.Path() / "mountinfo", mountInfo_);
    }

    // Gives the table file and the sys root in the form CardList's constructor takes.
    platform::MountTableSource Source() const { return {temp_ / "mountinfo", temp_ / "sys"}; }

private:
    const TempDir& temp_;
    std::string mountInfo_;
    int lines_ = 0;
};

struct DriveCase {
    const char* what;
    const char* device;
    // For an empty place no sys entry is made, as for a file system that has no block device.
    const char* place; // below sys/devices; empty for a device without one
    bool partition;
    const char* removable;
    bool isRemovableDrive;
};

// Mounts of devices under a usb or mmc path count even when the removable flag is 0. A removable
// flag of 1 counts for a disk and for its partition. An internal ata disk with flag 0 does not
// count, and neither does a mount without a block device.
TEST(CardListTest, RemovableDrivesAreTheMountsOfRemovableUsbAndMmcDevices)
{
    const std::vector<DriveCase> cases = {
        {"usb stick", "8:17",
         "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1", true,
         "0", true},
        {"sd card in built-in reader", "179:1",
         "pci0000:00/0000:00:1c.0/0000:02:00.0/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0/mmcblk0p1",
         true, "0", true},
        {"removable disk without partitions", "8:32", "platform/host7/block/sdc", false, "1", true},
        {"partition of a removable disk", "8:49", "platform/host8/block/sdd/sdd1", true, "1", true},
        {"internal disk", "8:2",
         "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda2", true, "0", false},
        {"file system without a block device", "0:45", "", false, "0", false},
    };
    TempDir temp;
    FakeSystem system(temp);
    std::vector<std::string> expected;
    for (const DriveCase& c : cases) {
        if (*c.place != '\0') {
            system.AddBlockDevice(c.device, c.place, c.partition, c.removable);
        }
        // Each card folder has a blank in its name. The mount point is written without the root's
        // trailing '/', and detection is expected to report it with the '/' again.
        const std::string root = MakeCard(temp, std::string("media/") + c.what, "SN=x\n");
        system.AddMount(c.device, root.substr(0, root.size() - 1));
        if (c.isRemovableDrive) {
            expected.push_back(root);
        }
    }
    // The expected roots are sorted in descending order, the order that detection lists them in.
    std::sort(expected.rbegin(), expected.rend());

    CardList cards(system.Source());
    EXPECT_EQ(cards.DetectCards(), static_cast<int>(expected.size()));
    EXPECT_EQ(Drives(cards), expected);
}

// The "ro" mount option sets readOnly. "open" sorts above "locked", so the writable card comes
// first.
TEST(CardListTest, ReadOnlyMountIsListedFlaggedAndRefusedToJobsThatWrite)
{
    TempDir temp;
    FakeSystem system(temp);
    system.AddBlockDevice("8:17", "usb1/1-1/block/sdb/sdb1", true, "1");
    system.AddBlockDevice("8:33", "usb1/1-2/block/sdc/sdc1", true, "1");
    const std::string locked = MakeCard(temp, "locked", "SN=LOCKED\n");
    const std::string open = MakeCard(temp, "open", "SN=OPEN\n");
    system.AddMount("8:17", temp / "locked", "ro,relatime");
    system.AddMount("8:33", temp / "open");

    CardList cards(system.Source());
    ASSERT_EQ(cards.DetectCards(), 2);
    EXPECT_EQ(cards.At(0).drive, open);
    EXPECT_FALSE(cards.At(0).readOnly);
    EXPECT_EQ(cards.At(1).drive, locked);
    EXPECT_TRUE(cards.At(1).readOnly);

    // A job names its card by serial, exactly, or takes the first one.
    struct Case {
        const char* serial;
        bool forWriting;
        CardChoiceProblem problem;
        std::string drive; // of the card meant; empty: none
    };
    // An empty serial takes the first card. A named serial must match exactly. Asking to write on
    // a read-only card reports ReadOnly but still names that card. A wrong case or a prefix finds
    // no card.
    const Case cases[] = {
        {"", false, CardChoiceProblem::None, open},
        {"LOCKED", false, CardChoiceProblem::None, locked},
        {"LOCKED", true, CardChoiceProblem::ReadOnly, locked},
        {"OPEN", true, CardChoiceProblem::None, open},
        {"open", false, CardChoiceProblem::UnknownSerial, ""},
        {"OPE", false, CardChoiceProblem::UnknownSerial, ""},
    };
    for (const Case& c : cases) {
        const CardChoice choice = ChooseCard(cards, c.serial, c.forWriting);
        EXPECT_EQ(choice.problem, c.problem) << c.serial << " " << c.forWriting;
        EXPECT_EQ(choice.card ? choice.card->drive : std::string(), c.drive) << c.serial;
    }
    // A list that has never run detection holds no card, so the choice reports NoCard.
    EXPECT_EQ(ChooseCard(CardList(system.Source()), "", false).problem, CardChoiceProblem::NoCard);
}

// The device is mounted three times. The mount of its Brindlemar subfolder is skipped, and of the
// two whole mounts only the first in the table is listed, although "second" holds a card too.
TEST(CardListTest, DeviceMountedTwiceCountsOnceAndBindMountsOfSubfoldersNot)
{
    TempDir temp;
    FakeSystem system(temp);
    system.AddBlockDevice("8:17", "usb1/1-1/block/sdb/sdb1", true, "0");
    const std::string first = MakeCard(temp, "first", "SN=SAME\n");
    MakeCard(temp, "second", "SN=SAME\n");
    MakeCard(temp, "bound", "SN=SAME\n");
    system.AddMount("8:17", temp / "bound", "rw", "/Brindlemar");
    system.AddMount("8:17", temp / "first");
    system.AddMount("8:17", temp / "second");

    CardList cards(system.Source());
    EXPECT_EQ(cards.DetectCards(), 1);
    EXPECT_EQ(Drives(cards), std::vector<std::string>{first});
}

// The card watcher compares these lists: a mount on an extra folder must come and go in them
// as a removable drive does, whether the folder was named directly or through a link.
TEST(CardListTest, WatchedMountPointsAreRemovableDrivesAndExtraFoldersThatAreMounted)
{
    // The lister returns removable mounts plus the extra folders that have a mount on them, each
    // under the name it was added with. Here that makes the order the stick, then mounted, then
    // link.
    TempDir temp;
    FakeSystem system(temp);
    system.AddBlockDevice("8:17", "usb1/1-1/block/sdb/sdb1", true, "1");
    system.AddMount("8:17", temp / "media/stick");
    fs::create_directories(temp / "mounted");
    fs::create_directories(temp / "plain");
    fs::create_directories(temp / "target");
    fs::create_directory_symlink(temp / "target", temp / "link");
    CardList cards(system.Source());
    for (const char* extra : {"mounted", "plain", "link"}) {
        cards.AddExtraDrive(temp / extra);
    }
    // The same lister is called again after the table changes, so it reads the table afresh on
    // each call.
    const CardList::MountPointLister lister = cards.CardMountPointLister();
    EXPECT_EQ(lister(), std::vector<std::string>{temp / "media/stick/"});

    system.AddMount("0:45", temp / "mounted");
    // The mount is on target, but it is reported as link/ because the extra folder was named
    // through the link.
    system.AddMount("0:46", temp / "target");
    EXPECT_EQ(lister(),
              (std::vector<std::string>{temp / "media/stick/", temp / "mounted/", temp / "link/"}));
}

TEST(CardListTest, ExtraFolderOnReadOnlyFileSystemIsFlagged)
{
    // A read-only bind mount needs root privileges and the mount tool, so the test is skipped
    // without them.
    if (geteuid() != 0 || !test::HaveProgram("mount")) {
        GTEST_SKIP() << "mounting a read-only file system needs root and mount(8)";
    }
    TempDir temp;
    const std::string root = MakeCard(temp, "card", "SN=RO\n");
    // The card is bind-mounted onto itself with ro.
    ASSERT_EQ(test::RunCommand({"mount", "--bind", "-o", "ro", root, root}).exitCode, 0);
    // Older mount(8) ignores ro on the first bind; remounting applies it.
    test::RunCommand({"mount", "-o", "remount,bind,ro", root});
    // With no mount table present, only the extra folder is found, so readOnly here must come from
    // the file system itself.
    CardList cards({temp / "no-mountinfo", temp / "sys"});
    cards.AddExtraDrive(root);
    const int count = cards.DetectCards();
    // The results are taken before umount so that the mount is always removed before the checks
    // run.
    const bool readOnly = count == 1 && cards.At(0).readOnly;
    test::RunCommand({"umount", root});
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(readOnly);
}

} // namespace
} // namespace korvex
