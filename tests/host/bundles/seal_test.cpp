// Sealing and strict validation: a round trip, every kind of tampering, ad hoc and signed
// seals, and symbolic links that leave the bundle.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
        Tamper{"FifoAdded", false,
               [](const std::string& b) {
                   ASSERT_EQ(::mkfifo((b + "/Contents/Resources/pipe").c_str(), 0600), 0);
               },
               SealFault::UnreadableBundle, ""}),
    [](const ::testing::TestParamInfo<Tamper>& info) { return std::string(info.param.name); });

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
