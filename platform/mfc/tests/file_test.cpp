// Files and file searches on the machine's folders.
#include <afx.h>

#include "user_mode_fixture.h"

namespace {

using File = UserModeTest;

TEST_F(File, OpenModesCreateTruncateAndRefuse) {
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open("C:\\Windows\\missing.dat", CFile::modeRead, &error));
    EXPECT_EQ(CFileException::fileNotFound, error.m_cause);
    EXPECT_EQ(CFile::hFileNull, file.m_hFile);
    EXPECT_FALSE(file.Open("C:\\NoSuchFolder\\x.dat", CFile::modeCreate | CFile::modeReadWrite, &error));
    EXPECT_EQ(CFileException::badPath, error.m_cause);

    ASSERT_TRUE(file.Open("C:\\Windows\\data.bin", CFile::modeCreate | CFile::modeReadWrite));
    EXPECT_TRUE(file.Write("abcdef", 6));
    EXPECT_EQ(6u, file.GetLength());
    EXPECT_STREQ("data.bin", file.GetFileName());
    EXPECT_STREQ("data", file.GetFileTitle());
    EXPECT_EQ(2u, file.Seek(-4, CFile::end));
    char buf[8] = {};
    EXPECT_EQ(4u, file.Read(buf, 8));
    EXPECT_STREQ("cdef", buf);
    file.Close();
    EXPECT_EQ("abcdef", ReadHost("C:\\WINDOWS\\DATA.BIN"));  // names match without case

    ASSERT_TRUE(file.Open("C:\\Windows\\Data.bin", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite));
    file.SeekToEnd();
    EXPECT_TRUE(file.Write("gh", 2));
    file.Close();
    EXPECT_EQ("abcdefgh", ReadHost("C:\\Windows\\data.bin"));

    ASSERT_TRUE(file.Open("C:\\Windows\\data.bin", CFile::modeRead));
    EXPECT_FALSE(file.Write("x", 1));  // opened for reading only
    file.Close();

    ASSERT_TRUE(file.Open("C:\\Windows\\data.bin", CFile::modeCreate | CFile::modeReadWrite));
    file.Close();
    EXPECT_EQ("", ReadHost("C:\\Windows\\data.bin"));

    EXPECT_TRUE(CFile::Rename("C:\\Windows\\data.bin", "C:\\Windows\\renamed.bin"));
    EXPECT_TRUE(CFile::Remove("C:\\Windows\\renamed.bin"));
    EXPECT_FALSE(CFile::Remove("C:\\Windows\\renamed.bin"));
}

TEST_F(File, FileFindWalksAFolderThePlatformsWay) {
    WriteHost("C:\\Windows\\Skin\\b.png", "12345");
    WriteHost("C:\\Windows\\Skin\\A.PNG", "1");
    WriteHost("C:\\Windows\\Skin\\mask.bmp", "");
    WriteHost("C:\\Windows\\Skin\\Common\\x.png", "");

    CFileFind finder;
    ASSERT_TRUE(finder.FindFile("C:\\Windows\\skin\\*.*"));
    std::vector<std::string> names, paths;
    BOOL more = TRUE;
    while (more) {
        more = finder.FindNextFile();
        names.push_back(std::string(finder.GetFileName()) + (finder.IsDots() ? "(dots)" : "") +
                        (finder.IsDirectory() ? "/" : ""));
        paths.push_back(finder.GetFilePath().GetString());
    }
    EXPECT_EQ((std::vector<std::string>{".(dots)/", "..(dots)/", "A.PNG", "b.png", "Common/", "mask.bmp"}), names);
    EXPECT_EQ("C:\\Windows\\skin\\b.png", paths[3]);

    ASSERT_TRUE(finder.FindFile("C:\\Windows\\Skin\\*.png"));
    finder.FindNextFile();
    EXPECT_STREQ("A", finder.GetFileTitle());
    EXPECT_FALSE(finder.FindNextFile());  // the last match: still readable
    EXPECT_STREQ("b.png", finder.GetFileName());
    EXPECT_EQ(5u, finder.GetLength());
    EXPECT_FALSE(finder.FindNextFile());

    EXPECT_TRUE(finder.FindFile("C:\\Windows\\Skin\\MASK.BMP"));
    EXPECT_FALSE(finder.FindFile("C:\\Windows\\Skin\\missing.bmp"));
    EXPECT_FALSE(finder.FindFile("C:\\Windows\\NoFolder\\*.*"));
}

}  // namespace
