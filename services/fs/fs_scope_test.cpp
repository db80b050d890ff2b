/*
 * Tests lexicalForm on plain strings, then FsScope against a temporary folder holding exam and
 * other subfolders, with one path under exam admitted in SetUp. The cases build directory links
 * and then rename or remove folders, to show that a path is judged by its real folder plus its
 * name. Other spellings of the chosen file are allowed, while every other path is refused with a
 * message quoting its own text. The chosen path is also refused once its folder is replaced by a
 * link, but still allowed once the folder is gone.
 */
#include "services/fs/fs_scope.h"

#include <gtest/gtest.h>

#include "shell/testing/temporary_folder.h"

namespace vornik::services::fs {
namespace {

namespace stdfs = std::filesystem;
using shell::testing::TemporaryFolder;

TEST(LexicalForm, RefusesPathsThatCannotNameOneFile) {
  // "/", "/tmp/" and "/tmp/." end with no usable file name. "/tmp/a/../b.pdf" is refused although
  // it would normalise, since any ".." step is refused. The last string is built with length 13 so
  // that its NUL byte stays inside it.
  for (const auto& path :
       {std::string(""), std::string("/"), std::string("/tmp/"), std::string("/tmp/."),
        std::string("/tmp/.."), std::string("/tmp/a/../b.pdf"), std::string("../b.pdf"),
        std::string("/tmp/a.pdf\0/x", 13)}) {
    EXPECT_FALSE(lexicalForm(path)) << path;
  }
}

TEST(LexicalForm, NormalisesHarmlessSpellings) {
  const struct {
    std::string given;
    std::string expected;
  } cases[] = {
      {"/tmp/a.pdf", "/tmp/a.pdf"},
      {"/tmp//a.pdf", "/tmp/a.pdf"},
      {"/tmp/./x/./a.pdf", "/tmp/x/a.pdf"},
      {"/tmp/a b/डेमो.pdf", "/tmp/a b/डेमो.pdf"},
  };
  for (const auto& entry : cases) {
    const auto form = lexicalForm(entry.given);
    ASSERT_TRUE(form) << entry.given;
    EXPECT_EQ(form->string(), entry.expected);
  }
  // A relative path is made absolute against the current directory.
  const auto relative = lexicalForm("a.pdf");
  ASSERT_TRUE(relative);
  EXPECT_EQ(*relative, stdfs::current_path() / "a.pdf");
}

class FsScopeTest : public ::testing::Test {
 protected:
  // The exam folder exists when admit runs, so the chosen path is recorded in both its lexical and
  // its real form.
  void SetUp() override {
    stdfs::create_directories(folder / "exam");
    stdfs::create_directories(folder / "other");
    scope.admit(chosen().string());
  }
  stdfs::path chosen() const { return folder / "exam" / "001_Demo_Candidate.pdf"; }
  std::string refusal(const std::string& path) const { return "forbidden path: " + path; }

  TemporaryFolder folder;
  FsScope scope;
};

TEST_F(FsScopeTest, AllowsTheChosenPathPinnedToItsRealFolder) {
  const auto allowed = scope.check(chosen().string());
  ASSERT_TRUE(allowed) << allowed.error();
  EXPECT_EQ(allowed->requested, chosen().string());
  EXPECT_EQ(allowed->folder, folder / "exam");
  EXPECT_EQ(allowed->name, "001_Demo_Candidate.pdf");
}

TEST_F(FsScopeTest, AllowsOtherSpellingsOfTheSameFile) {
  // The alias link resolves to exam, so its real folder plus name matches the admitted entry.
  stdfs::create_directory_symlink(folder / "exam", folder / "alias");
  for (const auto& path : {(folder / "exam//001_Demo_Candidate.pdf").string(),
                           (folder / "./exam/./001_Demo_Candidate.pdf").string(),
                           (folder / "alias" / "001_Demo_Candidate.pdf").string()}) {
    EXPECT_TRUE(scope.check(path)) << path;
  }
}

TEST_F(FsScopeTest, RefusesEveryOtherPathWithItsOwnText) {
  stdfs::create_directories(folder / "exam" / "sub");
  stdfs::create_directory_symlink(folder / "other", folder / "exam" / "jump");
  const std::string exam = (folder / "exam").string();
  // Each message must repeat the path exactly as given, even when empty or holding a NUL. The two
  // ".." cases are refused lexically, before any link is followed. The exam folder itself has a
  // real form that was never admitted.
  const std::string cases[] = {
      (folder / "other" / "001_Demo_Candidate.pdf").string(),  // never admitted
      exam + "/sub/../001_Demo_Candidate.pdf",                 // ".." even onto the same file
      exam + "/jump/../001_Demo_Candidate.pdf",                // ".." through a link elsewhere
      exam + "/001_demo_candidate.pdf",                        // look-alikes
      exam + "/001_Demo_Candidate.pdf.",
      exam + "/001_Demo_Candidate.pdf ",
      exam + "/001_Demo_Candidate.pdf/",
      exam + "/001_Demo_Candidate.pdf" + std::string(1, '\0') + "x",
      exam,
      "",
  };
  for (const auto& path : cases) {
    const auto refused = scope.check(path);
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error(), refusal(path));
  }
}

TEST_F(FsScopeTest, RefusesTheChosenPathOnceALinkIsSwappedInForItsFolder) {
  // After the swap, the exam path resolves to other, whose real form was never admitted. The
  // lexical set is not consulted, because the folder still resolves.
  stdfs::rename(folder / "exam", folder / "exam-moved");
  stdfs::create_directory_symlink(folder / "other", folder / "exam");
  const auto refused = scope.check(chosen().string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), refusal(chosen().string()));
}

TEST_F(FsScopeTest, StillAllowsTheChosenPathWhenItsFolderIsGoneSoTheWriteCanSayWhy) {
  // With the folder gone, resolution fails and the check falls back to the lexical forms. else.pdf
  // was never chosen, so it is still refused.
  stdfs::remove_all(folder / "exam");
  const auto allowed = scope.check(chosen().string());
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->whole(), chosen());
  EXPECT_FALSE(scope.check((folder / "exam" / "else.pdf").string()));
}

}  // namespace
}  // namespace vornik::services::fs
