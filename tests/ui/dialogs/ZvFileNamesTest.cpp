#include "ui/dialogs/ZvFileNames.h"

#include <gtest/gtest.h>

TEST(ZvFileNames, TitlesAndFileNamesBothWays) {
    const std::pair<const char*, const char*> titles[] = {
        {"myFirstSong2", "my First Song2"},
        {"untitled3", "untitled3"},
        {"MyFirstSong", "My First Song"},
        {"take.1.zvw", "take"},
        {"a  b", "a b"},
        {"rock&roll", "rockroll"},
        {"", ""},
    };
    for (const auto& [name, title] : titles) EXPECT_EQ(TitleFromFileName(name), title) << name;

    const std::pair<const char*, const char*> names[] = {
        {"my first song", "MyFirstSong"}, {"Take 2 final", "TakeFinal"},   {"2024", ""},
        {"rock&roll", "Rockroll"},        {"  spaced  out ", "SpacedOut"},
    };
    for (const auto& [title, name] : names) EXPECT_EQ(FileNameFromTitle(title), name) << title;
}

TEST(ZvFileNames, OnlyPlainNamesAreAccepted) {
    for (const char* ok : {"take1", "take 1.pcm", "a.b.c", "x"})
        EXPECT_TRUE(IsPlainFileName(ok)) << ok;
    for (const char* bad : {"", ".hidden", "..", "a/b", "/abs", "a\tb", "a\nb", "a\x7f"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
    EXPECT_TRUE(IsPlainFileName(std::string(255, 'a')));
    EXPECT_FALSE(IsPlainFileName(std::string(256, 'a')));
}

TEST(ZvFileNames, NewOffersTheNextFreeUntitledNumber) {
    struct Case {
        std::vector<std::string> names;
        long long next;
    };
    const Case cases[] = {
        {{}, 1},
        {{"song.zvw", "untitled.zvw", "untitledx.zvw"}, 1},
        {{"untitled3.zvw", "untitled10.zvw", "untitled7.zvw"}, 11},
        {{"untitled0.zvw"}, 1},
        {{"untitled007.zvw"}, 8},
        // Not recordings named so, or not ours: other letter cases, extensions, signs.
        {{"Untitled5.zvw", "untitled6.ZVW", "untitled7.zvw.bak", "untitled-8.zvw", "untitled 9.zvw"},
         1},
        {{"untitled99999999999999999999.zvw", "untitled2.zvw"}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(NextUntitledNumber(c.names), c.next) << c.names.size();
}
