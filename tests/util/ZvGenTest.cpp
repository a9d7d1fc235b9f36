/*
 * Tests the parts of ZvGen that need little or no window: path texts, folder creation, list
 * selection, the mouse pointer stack, byte arrays, errors and text files. Path examples go through
 * P, so one table serves platforms with either separator. Tests that touch widgets or the cursor
 * call App first, while the others run without Qt's application object. Files are made in
 * temporary folders.
 */
#include "util/ZvGen.h"
#include "util/ZvPlatform.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Example paths are written with "\" and turned into this platform's separator.
std::string P(std::string s) {
    // Works on its own copy of the text; where the separator is already a backslash, nothing
    // changes.
    for (char& c : s)
        if (c == '\\') c = zvplatform::kPathSeparator;
    return s;
}

QApplication& App() {
    // QApplication keeps references to argc and argv, so they must live as long as it does. The
    // static application is built on the first call and shared afterwards, since a process may
    // hold only one.
    static int argc = 1;
    static char name[] = "util_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

} // namespace

TEST(ZvGen, PathTexts) {
    struct Case {
        const char* op;
        std::string in, out;
    };
    // PathUnslash takes off one separator, not all. ParseExt and ParsePrefix split at the first
    // dot, so "a.b.c" has the extension "b.c"; no dot gives three spaces, but a dot at the end
    // gives an empty text. ParseFileName removes the folders before it looks for a dot, so those
    // in "my.rec" or ".local" do not cut the name short.
    const Case cases[] = {
        {"PathSlash", P("\\rec"), P("\\rec\\")},
        {"PathSlash", P("\\rec\\"), P("\\rec\\")},
        {"PathSlash", "", P("\\")},
        {"PathUnslash", P("\\rec\\\\"), P("\\rec\\")},
        {"PathUnslash", P("\\rec"), P("\\rec")},
        {"PathUnslash", "", ""},
        {"FirstSlash", "rec", P("\\rec")},
        {"FirstSlash", P("\\rec"), P("\\rec")},
        {"FirstSlash", "", P("\\")},
        {"ParseDir", P("\\rec\\take1.zvw"), P("\\rec")},
        {"ParseDir", P("\\take1.zvw"), ""},
        {"ParseDir", "take1.zvw", ""},
        {"ParseFile", P("\\rec\\take1.zvw"), "take1.zvw"},
        {"ParseFile", "take1.zvw", "take1.zvw"},
        {"ParseFile", P("\\rec\\"), ""},
        {"ParseExt", "take1", "   "},
        {"ParseExt", "take1.zvw", "zvw"},
        {"ParseExt", "take1.", ""},
        {"ParseExt", "a.b.c", "b.c"},
        {"ParsePrefix", "take1.old.zvw", "take1"},
        {"ParsePrefix", "take1", "take1"},
        {"ParsePrefix", "", ""},
        {"ParseFileName", P("\\rec\\take1.zvw"), "take1"},
        {"ParseFileName", P("\\rec\\take1"), "take1"},
        {"ParseFileName", "take1.zvw", "take1"},
        {"ParseFileName", P("\\rec\\"), ""},
        {"ParseFileName", P("\\my.rec\\take1.zvw"), "take1"},
        {"ParseFileName", P("\\home\\u\\.local\\share\\TaveloLite\\recordings\\take.1.zvw"), "take"},
    };
    for (const Case& c : cases) {
        const std::string op = c.op;
        // The last branch takes any other name, so a new operation needs its own branch here or
        // its rows would test ParseFileName.
        const std::string got = op == "PathSlash"       ? ZvGen::PathSlash(c.in)
                                : op == "PathUnslash"   ? ZvGen::PathUnslash(c.in)
                                : op == "FirstSlash"    ? ZvGen::FirstSlash(c.in)
                                : op == "ParseDir"      ? ZvGen::ParseDir(c.in)
                                : op == "ParseFile"     ? ZvGen::ParseFile(c.in)
                                : op == "ParseExt"      ? ZvGen::ParseExt(c.in)
                                : op == "ParsePrefix"   ? ZvGen::ParsePrefix(c.in)
                                                        : ZvGen::ParseFileName(c.in);
        EXPECT_EQ(got, c.out) << op << "(\"" << c.in << "\")";
    }
    // Both branches are compiled on every platform, as this is not a template; the constant
    // decides which one runs.
    if constexpr (zvplatform::kHasDrives) {
        EXPECT_EQ(ZvGen::FullPathSlash("D"), "D:\\");
        EXPECT_EQ(ZvGen::FullPathUnSlash("D"), "D:");
        EXPECT_EQ(ZvGen::FullPathUnSlash("D:\\"), "D:");
        EXPECT_EQ(ZvGen::ParseDir("C:take1.zvw"), "C");
        EXPECT_EQ(ZvGen::ParseFile("C:take1.zvw"), "take1.zvw");
    } else {
        // No drives: a one-letter folder is just a folder, and ":" is an ordinary character.
        EXPECT_EQ(ZvGen::FullPathSlash("D"), "D/");
        EXPECT_EQ(ZvGen::FullPathUnSlash("D/"), "D");
        EXPECT_EQ(ZvGen::ParseFile("C:take1.zvw"), "C:take1.zvw");
    }

    // ParsePath adds to the list without clearing it, hence "kept". "a,,b," has three commas and
    // so gives four parts, two of them empty; an empty text still gives one part.
    std::vector<std::string> parts{"kept"};
    ZvGen::ParsePath("a,,b,", ',', parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"kept", "a", "", "b", ""}));
    parts.clear();
    ZvGen::ParsePath("", ',', parts);
    EXPECT_EQ(parts, (std::vector<std::string>{""}));
    EXPECT_EQ(ZvGen::GetWindowsDir(), "");
}

TEST(ZvGen, CreateDirectoryMakesEveryMissingLevel) {
    testsupport::TempDir dir;
    const std::string a = dir.file("a");
    std::filesystem::create_directory(a);
    // Only the first folder exists, so two levels have to be made in one call.
    const std::string deep = P(a + "\\b\\c");
    ZvGen::CreateDirectory(deep);
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    ZvGen::CreateDirectory(deep + zvplatform::kPathSeparator); // all there, trailing separator: nothing to do
    EXPECT_TRUE(std::filesystem::is_directory(deep));

    // A relative path starts with its first folder.
    const auto cwd = std::filesystem::current_path();
    // The current folder belongs to the whole process. It is put back below, and the check between
    // uses EXPECT so that a failure cannot skip that step.
    std::filesystem::current_path(dir.path());
    ZvGen::CreateDirectory(P("x\\y"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "x" / "y"));
    std::filesystem::current_path(cwd);

    // A level that cannot be made (a file is in the way) fails quietly, deeper levels too.
    testsupport::WriteBytes(dir.file("file"), {1});
    ZvGen::CreateDirectory(P(dir.file("file") + "\\sub"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("file") + "/sub"));
}

TEST(ZvGen, ListControls) {
    App();
    QComboBox combo;
    combo.addItems({"11025", "22050", "Take", "Take"});
    combo.setCurrentIndex(0);
    // Attached after the first selection, so the count starts at zero and covers just the calls
    // under test.
    QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);

    EXPECT_TRUE(ZvGen::SelectItemInListBox(&combo, "22050", -1));
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(changed.count(), 1) << "selected as a user's choice would be";
    EXPECT_FALSE(ZvGen::SelectItemInListBox(&combo, "take", -1)) << "case matters";
    EXPECT_EQ(combo.currentIndex(), 1);
    // The result says whether the text was found, not whether the selection moved: the default
    // item 0 is selected and the answer is still false. A default of -1 or 17 leaves the selection
    // alone.
    EXPECT_FALSE(ZvGen::SelectItemInListBox(&combo, "none", 0));
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_FALSE(ZvGen::SelectItemInListBox(&combo, "none", 17)) << "a default that is no item";
    EXPECT_EQ(combo.currentIndex(), 0);

    // The first match goes, at index 2, and the second "Take" moves up into its place.
    EXPECT_TRUE(ZvGen::RemoveFromListbox(&combo, "Take"));
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(2), "Take") << "the later duplicate stays";
    EXPECT_FALSE(ZvGen::RemoveFromListbox(&combo, "missing"));

    QListWidget list;
    list.addItems({"a", "b", "b"});
    // The list widget follows the same rules as the combo box: first match selected, first match
    // removed.
    EXPECT_TRUE(ZvGen::SelectItemInListBox(&list, "b", -1));
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_TRUE(ZvGen::RemoveFromListbox(&list, "b"));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(1)->text(), "b");
}

TEST(ZvGen, MousePointerStack) {
    App();
    ZvGen gen;
    gen.SetMousePointerTo(11);
    EXPECT_EQ(gen.MousePointer(), 11);
    // Stops here if no cursor is set, because the next line dereferences it.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Setting the same pointer again still adds a level. After 11, 11, 2 the restores give 11, 11
    // and then 0, so each set needs its own restore.
    gen.SetMousePointerTo(11);
    gen.SetMousePointerTo(2);
    gen.RestoreMousePointer();
    EXPECT_EQ(gen.MousePointer(), 11);
    gen.RestoreMousePointer();
    gen.RestoreMousePointer();
    EXPECT_EQ(gen.MousePointer(), 0);
    // At the bottom of the stack Qt's override must be gone as well, or the application would keep
    // showing a forced cursor.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    gen.SetMousePointerTo(3);
    gen.RestoreMousePointer();
    gen.RestoreMousePointer(); // more restores than sets: the default pointer
    EXPECT_EQ(gen.MousePointer(), 0);
}

TEST(ZvGen, ByteArraysErrorsAndText) {
    std::vector<std::uint8_t> a{9, 9};
    // The first character fills the whole array and the rest of the text is ignored; the old two
    // bytes are replaced, not added to. An empty text has no first character and is refused.
    ZvGen::StringToByteArray(4, "xyz", a);
    EXPECT_EQ(a, (std::vector<std::uint8_t>{'x', 'x', 'x', 'x'}));
    EXPECT_THROW(ZvGen::StringToByteArray(4, "", a), std::invalid_argument);

    const std::vector<std::uint8_t> src{1, 2, 3, 4, 5};
    std::vector<std::uint8_t> dst;
    // The start counts from 1 and the last argument is a length, so 2 and 3 pick src[1] to src[3].
    // Starting at 4, three bytes would need a sixth element, which throws instead of copying a
    // shorter piece.
    ZvGen::CopyByteArray(dst, src, 2, 3);
    EXPECT_EQ(dst, (std::vector<std::uint8_t>{2, 3, 4}));
    EXPECT_THROW(ZvGen::CopyByteArray(dst, src, 4, 3), std::out_of_range);
    ZvGen::DuplicateByteArray(dst, src);
    EXPECT_EQ(dst, src);

    try {
        ZvGen::RaiseError(5, "Module", "went wrong");
        FAIL() << "RaiseError returned";
    } catch (const ZvError& e) {
        // The caller's number is added to a fixed base: 5 arrives as -2147221499, so handlers must
        // compare with the sum.
        EXPECT_EQ(e.Number(), -2147221504 + 5);
        EXPECT_EQ(e.Source(), "Module");
        EXPECT_STREQ(e.what(), "went wrong");
    }

    testsupport::TempDir dir;
    // Fifty old bytes make a missing truncation visible: only the new text and its line end may
    // remain, with "\r\n" on every platform.
    testsupport::WriteBytes(dir.file("t.txt"), std::vector<std::uint8_t>(50, 'z'));
    ZvGen::SaveText(dir.file("t.txt"), "hi");
    EXPECT_EQ(testsupport::ReadBytes(dir.file("t.txt")), (std::vector<std::uint8_t>{'h', 'i', '\r', '\n'}));
    EXPECT_THROW(ZvGen::SaveText(dir.file("no/such/dir/t.txt"), "x"), std::system_error);
}
