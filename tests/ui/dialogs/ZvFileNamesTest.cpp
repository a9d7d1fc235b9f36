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
