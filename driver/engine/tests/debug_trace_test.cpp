// The engine's debug lines as the kernel debugger receives them.
#include "debug_trace.h"

#include <gtest/gtest.h>

#include <string>

#include "km/control.h"

namespace {

TEST(DebugLines, APrintIsCutAt255CharactersAndAnswersItsLength) {
    km::debug::Clear();
    const std::string word(300, 'x');
    EXPECT_EQ(DebugPrint("%s=%d", "level", 7), 7u);
    EXPECT_EQ(DebugPrint("%s", word.c_str()), 255u);
    EXPECT_EQ(km::debug::Output(), "level=7" + word.substr(0, 255));
}

// The location is never set: a trace line starts with an empty name and line 0.
TEST(DebugLines, ATraceLosesItsTrailingNewlinesAndEndsInCrLf) {
    struct Case {
        const char *message;
        std::string printed;
    };
    for (const Case &c : {Case{"dwDoppler is %d.\n\n", ":0$\tdwDoppler is 65536.\r\n"},
                          Case{"frequency is 8000.", ":0$\tfrequency is 8000.\r\n"}, Case{"\n", ":0$\t\r\n"}}) {
        km::debug::Clear();
        EXPECT_EQ(DebugTrace(c.message, 65536), ULONG(c.printed.size())) << c.message;
        EXPECT_EQ(km::debug::Output(), c.printed);
    }
    // A long message is cut before it is framed, and the framed line again at 255.
    km::debug::Clear();
    const std::string word(300, 'y');
    EXPECT_EQ(DebugTrace("%s", word.c_str()), 255u);
    EXPECT_EQ(km::debug::Output(), ":0$\t" + word.substr(0, 251));
}

}  // namespace
