// Finding resource files through the layer's folders: the current folder,
// then the program and toolbox folders; names with folders in them; the
// report for a missing program resource file.
#include "tests/toolbox_core/resource_test_support.h"

namespace restest {
namespace resource_folders_test {

constexpr ResType kText = FourCharCode("TEXT");

class ResourceFolders : public ResourceTest {};

TEST_F(ResourceFolders, AFileOfTheToolboxFolderOpensFromAnyCurrentFolder) {
  char toolbox[kResPathSize];
  // The open is meant to fail. It still fills the buffer with the toolbox folder's path, which is
  // how the test learns where to look and write.
  ResourceStream* none = OpenAppResourceFile("No-such-file-71c.rsr", "rb", 2, toolbox, nullptr);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(LayerCurrentFolder(), folder_) << "the current folder comes back";
  // A real toolbox folder is used as it is; a stand-in one gets a test file.
  bool real = std::filesystem::exists(std::string(toolbox) + "WInit.rsr");
  // The process id keeps test runs that share the toolbox folder from using each other's file.
  std::string name = real ? "WInit.rsr" : "Toolbox-test-" + std::to_string(getpid()) + ".rsr";
  std::string path = std::string(toolbox) + name;
  if (!real) WriteFileBytes(path, BuildResourceFile({{"TEXT", 1, nullptr, "toolbox"}}));
  // WriteFileBytes reports no failure, so the file's existence tells whether the write worked.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "the toolbox folder is not writable";
  int16_t ref = OpenResFile(name.c_str());
  EXPECT_GT(ref, 0);
  if (!real) {
    EXPECT_EQ(HandleText(GetResource(kText, 1)), "toolbox");
  }
  // The recorded folder is the toolbox folder, not the current one, although the file was asked
  // for by its bare name.
  EXPECT_STREQ(FindOpenResourceFile(ref)->folderPath, toolbox);
  EXPECT_EQ(LayerCurrentFolder(), folder_);
  CloseResFile(ref);
  // This file lies outside the test's private folder, so TearDown would not remove it.
  if (!real) std::filesystem::remove(path);
}

TEST_F(ResourceFolders, ANameWithFoldersIsRewrittenInItsOwnFolder) {
  std::filesystem::create_directory(Path("sub"));
  WriteFileBytes(Path("sub/Inner.rsr"), BuildResourceFile({{"TEXT", 1, nullptr, "a"}}));
  // The first round uses a path relative to the current folder, the second a full path.
  for (std::string name : {std::string("sub/Inner.rsr"), Path("sub/Inner.rsr")}) {
    int16_t ref = OpenResFile(name.c_str());
    ASSERT_GT(ref, 0) << name;
    EXPECT_STREQ(FindOpenResourceFile(ref)->fileName, "Inner.rsr");
    EXPECT_EQ(FindOpenResourceFile(ref)->folderPath, Path("sub/"));
    // Opening made this file the current one, so the new resource goes into it.
    AddResource(NewHandleWith("b"), kText, 2, "");
    CloseResFile(ref);
    // Closing writes the addition back, so an error in saving to the file's own folder would show
    // here.
    EXPECT_EQ(ResError(), noErr) << name;
  }
  int16_t ref = OpenResFile("sub/Inner.rsr");
  // One resource from the start and one from each of the two rounds make three. Both rounds add id
  // 2, and the second does not replace the first.
  EXPECT_EQ(Count1Resources(kText), 3);
  CloseResFile(ref);
}

TEST_F(ResourceFolders, AMissingProgramResourceFileIsExplained) {
  WriteFileBytes(Path("notes.txt"), {'a', 'b', 'c'});
  std::filesystem::create_directory(Path("folder"));
  EXPECT_EQ(OpenResFile("Lirest.rsr"), -1);
  EXPECT_EQ(ResError(), resFNotFound);
  ASSERT_EQ(Alerts().size(), 1u);
  const std::string& text = Alerts()[0];
  // rfind with position 0 can match only at the start, so this is a "starts with" test.
  EXPECT_EQ(text.rfind("Unknown Lirest.rsr file in " + folder_ + " and ", 0), 0u) << text;
  EXPECT_NE(text.find("Mode rb Level -1\nList:\n"), std::string::npos) << text;
  // The size is that of the three bytes written above.
  EXPECT_NE(text.find("notes.txt (notes.txt) 3 oct.\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("folder ("), std::string::npos) << "folders are not listed";

  // The first report is dropped so that the second open is judged alone.
  Alerts().clear();
  EXPECT_EQ(OpenResFile("Other-missing.rsr"), -1);
  EXPECT_TRUE(Alerts().empty()) << "only the program's own files are explained";
}

}  // namespace resource_folders_test
}  // namespace restest
