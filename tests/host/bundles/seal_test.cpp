// Sealing and strict validation: a round trip, every kind of tampering, ad hoc and signed
// seals, and symbolic links that leave the bundle.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <span>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "bundle_fixture.h"
#include "host/platform/linux/bundles/requirement.h"
#include "host/platform/linux/bundles/seal.h"
#include "host/platform/linux/bundles/seal_keys.h"
#include "host/platform/linux/bundles/seal_writer.h"

namespace host::bundles {
namespace {

namespace fs = std::filesystem;
using testing::copyFile;
using testing::makeBundle;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

void addPermissions(const std::string& path, fs::perms bits) {
    fs::permissions(path, bits, fs::perm_options::add);
}

void removePermissions(const std::string& path, fs::perms bits) {
    fs::permissions(path, bits, fs::perm_options::remove);
}

void replaceText(const std::string& path, const std::string& from, const std::string& to) {
    std::string text = readFile(path);
    auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << path;
    text.replace(at, from.size(), to);
    writeFile(path, text);
}

class SealTest : public ::testing::Test {
protected:
    void SetUp() override { bundle = makeBundle(dir.path(), "Sample.app"); }
    std::string sealPath(const char* name) const {
        return bundle + "/Contents/_CodeSignature/" + name;
    }
    TempDir dir;
    std::string bundle;
};

TEST_F(SealTest, AdHocRoundTrip) {
    ASSERT_TRUE(sealBundle(bundle, nullptr).ok);
    SealCheck check = validateSeal(bundle);
    ASSERT_TRUE(check.valid()) << describe(check.fault) << " " << check.path;
    const Seal& seal = *check.seal;
    EXPECT_EQ(seal.directory.identifier, "com.example.Sample");
    EXPECT_EQ(seal.directory.mainExecutable, "Contents/MacOS/Sample");
    EXPECT_FALSE(seal.hasSignature);
    EXPECT_FALSE(seal.directory.teamIdentifier);
    EXPECT_EQ(seal.cdhash, sha256(readFile(sealPath("CodeDirectory"))));
    EXPECT_EQ(designatedRequirementText(seal), "cdhash H\"" + toHex(seal.cdhash) + "\"");
    EXPECT_EQ(seal.resources.files.size(), 4u); // Info.plist, executable, two resources
    EXPECT_TRUE(seal.resources.files.at("Contents/MacOS/Sample").executable);
    EXPECT_FALSE(seal.resources.files.at("Contents/Info.plist").executable);
    EXPECT_EQ(seal.resources.folders,
              (std::set<std::string>{"Contents", "Contents/MacOS", "Contents/Resources",
                                     "Contents/Resources/data"}));
    EXPECT_FALSE(fs::exists(sealPath("CodeSignature")));
}

TEST_F(SealTest, SignedSealCarriesTheKeysTeam) {
    PrivateKey key = generateSigningKey();
    ASSERT_TRUE(key);
    ASSERT_TRUE(sealBundle(bundle, &key).ok);
    SealCheck check = validateSeal(bundle);
    ASSERT_TRUE(check.valid()) << describe(check.fault);
    const std::string team = teamIdentifierForKey(*rawPublicKey(key));
    EXPECT_TRUE(check.seal->hasSignature);
    EXPECT_EQ(check.seal->directory.teamIdentifier, team);
    EXPECT_EQ(designatedRequirementText(*check.seal),
              "identifier \"com.example.Sample\" and certificate leaf[subject.OU] = \"" + team +
                  "\"");
}

TEST(TeamIdentifier, IsTenBase32CharactersOfTheKeysHash) {
    // SHA-256 of 32 zero bytes starts 66 68 7a ad f8 62 bd.
    std::vector<unsigned char> zeros(32, 0);
    EXPECT_EQ(teamIdentifierForKey(zeros), "MZUHVLPYMK");
    PrivateKey a = generateSigningKey();
    PrivateKey b = generateSigningKey();
    EXPECT_NE(teamIdentifierForKey(*rawPublicKey(a)), teamIdentifierForKey(*rawPublicKey(b)));
}

TEST(SigningKey, SavedAndLoadedAsPem) {
    TempDir dir;
    PrivateKey key = generateSigningKey();
    ASSERT_TRUE(saveSigningKey(key, dir.path() + "/key.pem"));
    EXPECT_EQ(fs::status(dir.path() + "/key.pem").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    PrivateKey loaded = loadSigningKey(dir.path() + "/key.pem");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(rawPublicKey(loaded), rawPublicKey(key));
    writeFile(dir.path() + "/junk.pem",
              "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    EXPECT_FALSE(loadSigningKey(dir.path() + "/junk.pem"));
    EXPECT_FALSE(loadSigningKey(dir.path() + "/missing.pem"));
}

struct Tamper {
    const char* name;
    bool signedSeal;
    std::function<void(const std::string& bundle)> apply;
    SealFault fault;
    const char* path; // expected path of the fault, "" when none
};

class TamperTest : public ::testing::TestWithParam<Tamper> {};

TEST_P(TamperTest, IsRejected) {
    const Tamper& tamper = GetParam();
    TempDir dir;
    const std::string bundle = makeBundle(dir.path(), "Sample.app");
    PrivateKey key = generateSigningKey();
    ASSERT_TRUE(sealBundle(bundle, tamper.signedSeal ? &key : nullptr).ok);
    ASSERT_TRUE(validateSeal(bundle).valid());
    tamper.apply(bundle);
    SealCheck check = validateSeal(bundle);
    EXPECT_EQ(check.fault, tamper.fault) << describe(check.fault) << " " << check.path;
    EXPECT_EQ(check.path, tamper.path);
}

const char* kStrings = "Contents/Resources/strings.txt";

INSTANTIATE_TEST_SUITE_P(
    Seal, TamperTest,
    ::testing::Values(
        Tamper{"ModifiedFile", false,
               [](const std::string& b) { writeFile(b + "/" + kStrings, "hellO\n"); },
               SealFault::ModifiedFile, kStrings},
        Tamper{"AddedFile", false,
               [](const std::string& b) { writeFile(b + "/Contents/Resources/new.txt", ""); },
               SealFault::UnlistedFile, "Contents/Resources/new.txt"},
        Tamper{"AddedFileInSealFolder", true,
               [](const std::string& b) { writeFile(b + "/Contents/_CodeSignature/extra", ""); },
               SealFault::UnlistedFile, "Contents/_CodeSignature/extra"},
        Tamper{"AddedSymlink", false,
               [](const std::string& b) {
                   fs::create_symlink("strings.txt", b + "/Contents/Resources/alias");
               },
               SealFault::UnlistedFile, "Contents/Resources/alias"},
        Tamper{"RemovedFile", true,
               [](const std::string& b) { fs::remove(b + "/Contents/Resources/data/blob.bin"); },
               SealFault::MissingFile, "Contents/Resources/data/blob.bin"},
        Tamper{"FileReplacedBySymlink", false,
               [](const std::string& b) {
                   fs::remove(b + "/" + kStrings);
                   fs::create_symlink("data/blob.bin", b + "/" + kStrings);
               },
               SealFault::ModifiedFile, kStrings},
        Tamper{"ChangedExecutable", true,
               [](const std::string& b) { copyFile("/bin/true", b + "/Contents/MacOS/Sample"); },
               SealFault::ModifiedFile, "Contents/MacOS/Sample"},
        Tamper{"ChangedInfoPlist", false,
               [](const std::string& b) {
                   replaceText(b + "/Contents/Info.plist", "com.example.Sample",
                               "com.example.Other");
               },
               SealFault::ModifiedFile, "Contents/Info.plist"},
        Tamper{"InfoPlistNamesAnotherExecutable", false,
               [](const std::string& b) {
                   replaceText(b + "/Contents/Info.plist", "<string>Sample<", "<string>Other<");
               },
               SealFault::ExecutableMismatch, "Contents/MacOS/Sample"},
        Tamper{"EditedCodeResources", false,
               [](const std::string& b) {
                   replaceText(b + "/Contents/_CodeSignature/CodeResources", "strings.txt",
                               "strings.TXT");
               },
               SealFault::ResourcesModified, ""},
        Tamper{"EditedCodeDirectory", true,
               [](const std::string& b) {
                   replaceText(b + "/Contents/_CodeSignature/CodeDirectory", "com.example.Sample",
                               "com.example.Other");
               },
               SealFault::BadSignature, ""},
        Tamper{"GarbledCodeDirectory", false,
               [](const std::string& b) {
                   replaceText(b + "/Contents/_CodeSignature/CodeDirectory", "<dict>", "<dick>");
               },
               SealFault::MalformedSeal, "Contents/_CodeSignature/CodeDirectory"},
        Tamper{"TeamClaimedWithoutKey", false,
               [](const std::string& b) {
                   replaceText(b + "/Contents/_CodeSignature/CodeDirectory", "<key>identifier",
                               "<key>teamIdentifier</key><string>ABCDEFGHIJ</string>"
                               "<key>identifier");
               },
               SealFault::TeamMismatch, ""},
        Tamper{
            "SignatureRemoved", true,
            [](const std::string& b) { fs::remove(b + "/Contents/_CodeSignature/CodeSignature"); },
            SealFault::TeamMismatch, ""},
        Tamper{"SignatureSwapped", true,
               [](const std::string& b) {
                   // The signature of another bundle's seal, made with another key.
                   TempDir other;
                   std::string twin = makeBundle(other.path(), "Sample.app");
                   PrivateKey key = generateSigningKey();
                   ASSERT_TRUE(sealBundle(twin, &key).ok);
                   copyFile(twin + "/Contents/_CodeSignature/CodeSignature",
                            b + "/Contents/_CodeSignature/CodeSignature");
               },
               SealFault::BadSignature, ""},
        Tamper{"SealRemoved", false,
               [](const std::string& b) { fs::remove_all(b + "/Contents/_CodeSignature"); },
               SealFault::NotSealed, ""},
        Tamper{"AddedFolder", false,
               [](const std::string& b) { fs::create_directory(b + "/Contents/Resources/empty"); },
               SealFault::UnlistedFile, "Contents/Resources/empty"},
        Tamper{"AddedFolderInSealFolder", true,
               [](const std::string& b) { fs::create_directory(b + "/Contents/_CodeSignature/d"); },
               SealFault::UnlistedFile, "Contents/_CodeSignature/d"},
        Tamper{"FolderReplacedByFile", false,
               [](const std::string& b) {
                   fs::remove_all(b + "/Contents/Resources/data");
                   writeFile(b + "/Contents/Resources/data", "");
               },
               SealFault::UnlistedFile, "Contents/Resources/data"},
        Tamper{"ExecutableBitAdded", false,
               [](const std::string& b) { addPermissions(b + "/" + kStrings, fs::perms::owner_exec); },
               SealFault::ExecutableChanged, kStrings},
        Tamper{"ExecutableBitAddedForOthers", false,
               [](const std::string& b) {
                   addPermissions(b + "/" + kStrings, fs::perms::others_exec);
               },
               SealFault::ExecutableChanged, kStrings},
        Tamper{"ExecutableBitRemoved", true,
               [](const std::string& b) {
                   removePermissions(b + "/Contents/MacOS/Sample", fs::perms::owner_exec |
                                                                       fs::perms::group_exec |
                                                                       fs::perms::others_exec);
               },
               SealFault::ExecutableChanged, "Contents/MacOS/Sample"},
        Tamper{"FifoAdded", false,
               [](const std::string& b) {
                   ASSERT_EQ(::mkfifo((b + "/Contents/Resources/pipe").c_str(), 0600), 0);
               },
               SealFault::UnreadableBundle, ""}),
    [](const ::testing::TestParamInfo<Tamper>& info) { return std::string(info.param.name); });

// What grants more than a seal can vouch for: refused when sealing, with the reason strict
// validation gives when it turns up after sealing, so the tool and the host always agree.
struct Unsealable {
    const char* name;
    std::function<void(const std::string& bundle)> apply;
    SealFault fault;
    const char* path;
};

class UnsealableTest : public ::testing::TestWithParam<Unsealable> {};

TEST_P(UnsealableTest, IsRefusedBySealingAndByValidationAlike) {
    const Unsealable& row = GetParam();
    TempDir dir;

    const std::string before = makeBundle(dir.path(), "Before.app");
    row.apply(before);
    SealOutcome refused = sealBundle(before, nullptr);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, std::string(describe(row.fault)) + ": " + row.path);
    EXPECT_EQ(validateSeal(before).fault, SealFault::NotSealed);

    const std::string after = makeBundle(dir.path(), "After.app");
    ASSERT_TRUE(sealBundle(after, nullptr).ok);
    row.apply(after);
    SealCheck check = validateSeal(after);
    EXPECT_EQ(check.fault, row.fault) << describe(check.fault) << " " << check.path;
    EXPECT_EQ(check.path, row.path);
}

INSTANTIATE_TEST_SUITE_P(
    Seal, UnsealableTest,
    ::testing::Values(
        Unsealable{"SetUidExecutable",
                   [](const std::string& b) {
                       addPermissions(b + "/Contents/MacOS/Sample", fs::perms::set_uid);
                   },
                   SealFault::PrivilegedFile, "Contents/MacOS/Sample"},
        Unsealable{
            "SetGidResource",
            [](const std::string& b) { addPermissions(b + "/" + kStrings, fs::perms::set_gid); },
            SealFault::PrivilegedFile, kStrings},
        Unsealable{"WorldWritableMacOS",
                   [](const std::string& b) {
                       addPermissions(b + "/Contents/MacOS", fs::perms::others_write);
                   },
                   SealFault::WritableByAnyone, "Contents/MacOS"},
        Unsealable{"WorldWritableBundle",
                   [](const std::string& b) { addPermissions(b, fs::perms::others_write); },
                   SealFault::WritableByAnyone, "."},
        Unsealable{"WorldWritableNestedFolder",
                   [](const std::string& b) {
                       addPermissions(b + "/Contents/Resources/data", fs::perms::others_write);
                   },
                   SealFault::WritableByAnyone, "Contents/Resources/data"},
        Unsealable{"WorldWritableFile",
                   [](const std::string& b) {
                       addPermissions(b + "/" + kStrings, fs::perms::others_write);
                   },
                   SealFault::WritableByAnyone, kStrings}),
    [](const ::testing::TestParamInfo<Unsealable>& info) { return std::string(info.param.name); });

// Grants CAP_NET_BIND_SERVICE (a revision 2 capability set); false where this process may
// not set file capabilities.
bool grantCapability(const std::string& path) {
    const std::uint32_t value[5] = {0x02000001u, 1u << 10, 0, 0, 0};
    return ::setxattr(path.c_str(), "security.capability", value, sizeof value, 0) == 0;
}

TEST_F(SealTest, FileCapabilitiesAreRefusedBySealingAndByValidation) {
    const std::string executable = bundle + "/Contents/MacOS/Sample";
    ASSERT_TRUE(sealBundle(bundle, nullptr).ok);
    if (!grantCapability(executable)) GTEST_SKIP() << "cannot set file capabilities here";
    SealCheck check = validateSeal(bundle);
    EXPECT_EQ(check.fault, SealFault::PrivilegedFile);
    EXPECT_EQ(check.path, "Contents/MacOS/Sample");

    SealOutcome refused = sealBundle(bundle, nullptr);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "file carries set-id bits or capabilities: Contents/MacOS/Sample");

    ASSERT_EQ(::removexattr(executable.c_str(), "security.capability"), 0);
    ASSERT_TRUE(sealBundle(bundle, nullptr).ok);
    EXPECT_TRUE(validateSeal(bundle).valid());
}

TEST_F(SealTest, EmptyFoldersAreSealedAndTheirLossBreaksTheSeal) {
    fs::create_directories(bundle + "/Contents/Resources/empty");
    ASSERT_TRUE(sealBundle(bundle, nullptr).ok);
    ASSERT_TRUE(validateSeal(bundle).valid());
    EXPECT_TRUE(validateSeal(bundle).seal->resources.folders.count("Contents/Resources/empty"));

    fs::remove(bundle + "/Contents/Resources/empty");
    SealCheck check = validateSeal(bundle);
    EXPECT_EQ(check.fault, SealFault::MissingFile);
    EXPECT_EQ(check.path, "Contents/Resources/empty");

    fs::create_symlink("data", bundle + "/Contents/Resources/empty");
    check = validateSeal(bundle);
    EXPECT_EQ(check.fault, SealFault::ModifiedFile);
    EXPECT_EQ(check.path, "Contents/Resources/empty");
}

TEST_F(SealTest, TheSealFolderItselfIsMadeOwnerWritableOnly) {
    // Even under a umask that would let anyone write it.
    const mode_t previous = ::umask(0);
    const bool sealed = sealBundle(bundle, nullptr).ok;
    ::umask(previous);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(fs::status(bundle + "/Contents/_CodeSignature").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                  fs::perms::others_read | fs::perms::others_exec);
    EXPECT_TRUE(validateSeal(bundle).valid());
}

TEST_F(SealTest, InfoPlistIsJudgedAsGiven) {
    ASSERT_TRUE(sealBundle(bundle, nullptr).ok);
    const std::string sealed = readFile(bundle + "/Contents/Info.plist");
    auto bytes = [](const std::string& text) {
        return std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    };
    EXPECT_TRUE(validateSeal(bundle, bytes(sealed)).valid());

    // Other bytes than the sealed ones fail, though the file on disk is untouched...
    std::string other = sealed;
    other.replace(other.find("com.example.Sample"), 18, "com.example.Other!");
    SealCheck check = validateSeal(bundle, bytes(other));
    EXPECT_EQ(check.fault, SealFault::ModifiedFile);
    EXPECT_EQ(check.path, "Contents/Info.plist");
    // ...and the sealed bytes pass though the file on disk has changed since.
    writeFile(bundle + "/Contents/Info.plist", other);
    EXPECT_TRUE(validateSeal(bundle, bytes(sealed)).valid());
    EXPECT_EQ(validateSeal(bundle).fault, SealFault::ModifiedFile);
}

TEST_F(SealTest, AdHocSealRewrittenByAnyoneChangesTheCdhash) {
    // An ad-hoc seal vouches for nothing but its own cdhash: re-sealing a modified bundle
    // gives a valid seal that no longer meets the earlier designated requirement.
    ASSERT_TRUE(sealBundle(bundle, nullptr).ok);
    Seal before = *validateSeal(bundle).seal;
    auto requirement = compileRequirementText(designatedRequirementText(before));
    ASSERT_TRUE(requirement);
    writeFile(bundle + "/Contents/Resources/strings.txt", "changed\n");
    ASSERT_TRUE(sealBundle(bundle, nullptr).ok);
    SealCheck after = validateSeal(bundle);
    ASSERT_TRUE(after.valid());
    EXPECT_NE(after.seal->cdhash, before.cdhash);
    EXPECT_FALSE(requirement->satisfiedBy(
        {after.seal->directory.identifier, std::nullopt, after.seal->cdhash}));
    EXPECT_TRUE(
        requirement->satisfiedBy({before.directory.identifier, std::nullopt, before.cdhash}));
}

TEST_F(SealTest, ResealingClearsForeignFilesFromTheSealFolder) {
    ASSERT_TRUE(sealBundle(bundle, nullptr).ok);
    writeFile(sealPath("stray"), "x");
    ASSERT_TRUE(sealBundle(bundle, nullptr).ok);
    EXPECT_TRUE(validateSeal(bundle).valid());
}

TEST_F(SealTest, SymlinksInsideTheBundleAreSealedByTarget) {
    fs::create_symlink("strings.txt", bundle + "/Contents/Resources/alias");
    fs::create_symlink("../Resources/data", bundle + "/Contents/MacOS/data");
    ASSERT_TRUE(sealBundle(bundle, nullptr).ok);
    SealCheck check = validateSeal(bundle);
    ASSERT_TRUE(check.valid()) << describe(check.fault) << " " << check.path;
    EXPECT_EQ(check.seal->resources.symlinks.at("Contents/Resources/alias"), "strings.txt");

    fs::remove(bundle + "/Contents/Resources/alias");
    fs::create_symlink("data/blob.bin", bundle + "/Contents/Resources/alias");
    check = validateSeal(bundle);
    EXPECT_EQ(check.fault, SealFault::ModifiedFile);
    EXPECT_EQ(check.path, "Contents/Resources/alias");
}

TEST_F(SealTest, SymlinksLeavingTheBundleAreRefused) {
    const std::string link = bundle + "/Contents/Resources/out";
    for (const char* target : {"/etc/passwd", "../../../outside", "../../.."}) {
        fs::remove(link);
        fs::create_symlink(target, link);
        SealOutcome outcome = sealBundle(bundle, nullptr);
        EXPECT_FALSE(outcome.ok) << target;
        EXPECT_NE(outcome.message.find("Contents/Resources/out"), std::string::npos);
    }
    // Lexically inside, physically outside: "here" is Contents itself, so here/../.. is
    // the bundle's parent.
    fs::remove(link);
    fs::create_symlink(".", bundle + "/Contents/here");
    fs::create_symlink("here/../..", bundle + "/Contents/escape");
    EXPECT_FALSE(sealBundle(bundle, nullptr).ok);
}

TEST_F(SealTest, SymlinkThatLeavesOnceTheBundleIsRenamed) {
    // Out through the parent and back in by the bundle's name: inside while the name holds.
    fs::create_symlink("../../../Sample.app/Contents/Resources/strings.txt",
                       bundle + "/Contents/Resources/roundabout");
    ASSERT_TRUE(sealBundle(bundle, nullptr).ok);
    ASSERT_TRUE(validateSeal(bundle).valid());
    const std::string moved = dir.path() + "/Renamed.app";
    fs::rename(bundle, moved);
    SealCheck check = validateSeal(moved);
    EXPECT_EQ(check.fault, SealFault::SymlinkLeavesBundle);
    EXPECT_EQ(check.path, "Contents/Resources/roundabout");
}

TEST_F(SealTest, SealingNeedsAnIdentifierAndAnExecutable) {
    replaceText(bundle + "/Contents/Info.plist", "<key>CFBundleIdentifier</key>",
                "<key>CFBundleIdentifierX</key>");
    EXPECT_FALSE(sealBundle(bundle, nullptr).ok);

    TempDir other;
    std::string noExecutable = makeBundle(other.path(), "B.app");
    fs::remove(noExecutable + "/Contents/MacOS/Sample");
    EXPECT_FALSE(sealBundle(noExecutable, nullptr).ok);
}

TEST_F(SealTest, ReadSealChecksOnlyTheSealsOwnFiles) {
    ASSERT_TRUE(sealBundle(bundle, nullptr).ok);
    writeFile(bundle + "/Contents/Resources/strings.txt", "changed\n");
    EXPECT_TRUE(readSeal(bundle).valid());
    EXPECT_EQ(validateSeal(bundle).fault, SealFault::ModifiedFile);
}

} // namespace
} // namespace host::bundles
