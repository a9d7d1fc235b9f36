/*
 * Checks reading and writing of ini-style settings through ZvGen's ReadProfile and WriteProfile.
 * Each test works in its own temporary folder, seeds a file with raw text or through WriteProfile,
 * then compares either the value read back or the file's exact bytes. The byte comparisons matter
 * because an edit has to leave unrelated lines, comments and spacing as they were.
 */
#include "support/TestSupport.h"
#include "util/ZvGen.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// Binary mode keeps each \n a single byte on Windows too. The temporary stream closes at the end
// of the statement, so the text is on file before the next call opens it.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The uneven blanks, the tab, the valueless key and the empty line between sections are all
// deliberate: the expected values and bytes below depend on them.
const std::string kFile = "; settings of a take\n"
                          "[Mixer]\n"
                          "Fader =   56   \n"
                          "pan=\t-3\n"
                          "Empty=\n"
                          "\n"
                          "[Take]\n"
                          "Title= My Song\n";

TEST(ZvProfileTest, ReadingFindsValuesWithoutTheirSurroundingBlanks) {
    testsupport::TempDir dir;
    const std::string file = dir.file("take.ini");
    Write(file, kFile);
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* expected;
    };
    // An empty key reads as missing and gives the default; in WriteProfile it removes a section
    // instead.
    const Case cases[] = {
        {"Mixer", "Fader", "x", "56"},
        {"mixer", "FADER", "x", "56"}, // names match whatever their case
        {"Mixer", "Pan", "x", "-3"},
        {"Mixer", "Empty", "x", ""},            // present but empty is not missing
        {"Mixer", "Title", "  none  ", "none"}, // in another section: the default, trimmed
        {"Take", "Title", "", "My Song"},
        {"Nowhere", "Fader", "d", "d"},
        {"Mixer", "", "d", "d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZvGen::ReadProfile(file, c.section, c.key, c.def), c.expected)
            << c.section << "/" << c.key;
    // A missing file acts like a missing key, trimmed default included.
    EXPECT_EQ(ZvGen::ReadProfile(dir.file("absent.ini"), "Mixer", "Fader", " gone"), "gone");
}

TEST(ZvProfileTest, LongValuesAreCutAtTheReadersLength) {
    testsupport::TempDir dir;
    const std::string file = dir.file("long.ini");
    const std::string value(300, 'v');
    ASSERT_TRUE(ZvGen::WriteProfile(file, "S", "K", value));
    EXPECT_EQ(ZvGen::ReadProfile(file, "S", "K", ""), value.substr(0, 249));
    // Exactly 249 characters must come back whole, which pins the limit from the other side.
    ASSERT_TRUE(ZvGen::WriteProfile(file, "S", "K", std::string(249, 'w')));
    EXPECT_EQ(ZvGen::ReadProfile(file, "S", "K", ""), std::string(249, 'w'));
}

TEST(ZvProfileTest, WritingReplacesAddsAndKeepsTheRest) {
    testsupport::TempDir dir;
    const std::string file = dir.file("take.ini");
    Write(file, kFile);
    ASSERT_TRUE(ZvGen::WriteProfile(file, "MIXER", "fader", "200"));
    ASSERT_TRUE(ZvGen::WriteProfile(file, "Mixer", "Mute", "yes"));
    ASSERT_TRUE(ZvGen::WriteProfile(file, "Marks", "First", "1000"));
    // The replaced line takes the caller's spelling and loses its blanks, while the header keeps
    // its own case. Mute lands after the section's last key, before the empty line; the new
    // section goes at the end.
    EXPECT_EQ(Read(file), "; settings of a take\n"
                          "[Mixer]\n"
                          "fader=200\n"
                          "pan=\t-3\n"
                          "Empty=\n"
                          "Mute=yes\n"
                          "\n"
                          "[Take]\n"
                          "Title= My Song\n"
                          "[Marks]\n"
                          "First=1000\n");
    EXPECT_EQ(ZvGen::ReadProfile(file, "Mixer", "Fader", ""), "200");
    EXPECT_EQ(ZvGen::ReadProfile(file, "Marks", "First", ""), "1000");

    const std::string fresh = dir.file("new.ini");
    ASSERT_TRUE(ZvGen::WriteProfile(fresh, "A", "b", "c"));
    EXPECT_EQ(Read(fresh), "[A]\nb=c\n");
}

TEST(ZvProfileTest, AnEmptyKeyNameRemovesTheWholeSection) {
    testsupport::TempDir dir;
    const std::string file = dir.file("take.ini");
    Write(file, kFile);
    ASSERT_TRUE(ZvGen::WriteProfile(file, "mixer", "", "ignored"));
    // The section's trailing empty line goes with it, but the comment above its header stays.
    EXPECT_EQ(Read(file), "; settings of a take\n[Take]\nTitle= My Song\n");
    EXPECT_EQ(ZvGen::ReadProfile(file, "Mixer", "Fader", "gone"), "gone");
    // A section that is not there: nothing to remove, nothing changed.
    ASSERT_TRUE(ZvGen::WriteProfile(file, "Nowhere", "", ""));
    EXPECT_EQ(Read(file), "; settings of a take\n[Take]\nTitle= My Song\n");
}

TEST(ZvProfileTest, AFileThatCannotBeWrittenIsReported) {
    testsupport::TempDir dir;
    EXPECT_FALSE(ZvGen::WriteProfile(dir.file("no/such/folder/take.ini"), "S", "K", "V"));
}

} // namespace
