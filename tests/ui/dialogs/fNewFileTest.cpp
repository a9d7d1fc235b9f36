#include "DialogTestSupport.h"

#include "startup/ZvSettings.h"
#include "ui/dialogs/ZDirList.h"
#include "ui/dialogs/fNewFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

using namespace dialogtest;
namespace fs = std::filesystem;

namespace {

class ChooserTest : public DialogTest {
protected:
    // A folder holding a valid recording, a corrupt one, TAKE.ZVW, take.1.zvw, a plain file
    // and a pipe named like a recording (which must neither be listed nor block the list).
    void SetUp() override {
        DialogTest::SetUp();
        MakeRecording(
            dir.file("song.zvw"),
            {.tracks = 2, .rate = 22050, .frames = 100, .author = "Ann", .protect = true});
        MakeRecording(dir.file("TAKE.ZVW"), {.tracks = 1, .rate = 11025});
        MakeRecording(dir.file("take.1.zvw"), {.tracks = 1, .rate = 11025});
        testsupport::WriteBytes(dir.file("broken.zvw"), std::vector<std::uint8_t>(2000, 0x41));
        testsupport::WriteBytes(dir.file("notes.txt"), {'h', 'i'});
        ASSERT_EQ(::mkfifo(dir.file("pipe.zvw").c_str(), 0600), 0);
        SaveSetting("Current", "Directory", dir.path().string());
    }

    struct Row {
        QString text;
        QStringList details;
    };
    static std::vector<Row> Rows(const fNewFile& d) {
        std::vector<Row> rows;
        for (int r = 0; r < d.Files()->rowCount(); ++r) {
            Row row{d.Files()->index(r, 0).data().toString(), {}};
            for (int c = 1; c < 6; ++c) row.details << d.Files()->index(r, c).data().toString();
            rows.push_back(row);
        }
        return rows;
    }
    static QStringList Names(const fNewFile& d) {
        QStringList names;
        for (const Row& r : Rows(d)) names << r.text;
        return names;
    }
    // Moves the pointer over the icon of the row (or over an empty place for -1).
    static QString TipOver(fNewFile& d, int row) {
        QListView* icons = d.IconView();
        const QPoint at =
            row < 0 ? QPoint(icons->viewport()->width() - 3, icons->viewport()->height() - 3)
                    : icons->visualRect(d.Files()->index(row, 0)).center();
        uitest::Move(*icons->viewport(), at);
        return d.ViewFilesToolTip();
    }
    static int RowOf(const fNewFile& d, const QString& text) {
        for (int r = 0; r < d.Files()->rowCount(); ++r)
            if (d.Files()->index(r, 0).data().toString() == text) return r;
        return -1;
    }

    TempDir dir;
};

const QStringList kNoDetails{" - ", " - ", " - ", " - ", " - "};

} // namespace

TEST_F(ChooserTest, ListsEachRecordingWithItsHeaderAndOtherFilesPlain) {
    fNewFile d;
    d.Prepare(fNewFile::Mode::Open);
    EXPECT_EQ(Names(d), (QStringList{"broken", "song", "take.1.zvw", "TAKE.ZVW"}))
        << "the pipe and notes.txt are not listed, the capital extension matches";
    const auto rows = Rows(d);
    ZvNullHost host;
    ZvWaveMultitrack engine(&host);
    const auto song = ReadRecordingDetails(engine, dir.file("song.zvw"));
    ASSERT_TRUE(song);
    EXPECT_EQ(rows[1].details,
              (QStringList{GeneralDateText(song->DateCreated), "2", "22050", "True", "Ann"}));
    EXPECT_EQ(rows[0].details, kNoDetails) << "a corrupt header";
    EXPECT_EQ(rows[2].details, kNoDetails) << "take.1.zvw: its text after the first dot is 1.zvw";
    EXPECT_EQ(rows[3].details, kNoDetails) << "TAKE.ZVW is a plain file";
    EXPECT_FALSE(GeneralDateText(song->DateCreated).contains(" - "));

    // Every file in mixdown mode; only the pipe stays out.
    fNewFile all;
    all.Prepare(fNewFile::Mode::Mixdown);
    EXPECT_EQ(Names(all), (QStringList{"broken", "notes.txt", "song", "take.1.zvw", "TAKE.ZVW"}));
    EXPECT_EQ(all.lFiles()->text(), "All files");
    EXPECT_TRUE(all.cAllFileTypes()->isChecked());
    EXPECT_EQ(all.tFilename()->text(), "default.pcm");
}

TEST_F(ChooserTest, ToolTipsFollowThePointerInIconViewOnly) {
    fNewFile d;
    d.Prepare(fNewFile::Mode::Open);
    d.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(d.cFileDetails()->isChecked());
    ZvNullHost host;
    ZvWaveMultitrack engine(&host);
    const auto song = ReadRecordingDetails(engine, dir.file("song.zvw"));
    EXPECT_EQ(TipOver(d, RowOf(d, "song")), "Created: " + GeneralDateText(song->DateCreated) +
                                                ", 2 Tracks, 22050Hz, Protected, Author: Ann");
    EXPECT_EQ(TipOver(d, RowOf(d, "broken")), "Old version of, or corrupted, Zv Wave file");
    EXPECT_EQ(TipOver(d, RowOf(d, "TAKE.ZVW")), "Not a Zv Wave file");
    EXPECT_EQ(TipOver(d, -1), "File Display Window");

    // A recording that may be recorded on says so.
    MakeRecording(dir.file("open.zvw"), {.tracks = 4, .rate = 32000, .author = "Bo"});
    d.Dir1()->setPath(dir.path().c_str());
    d.cAllFileTypes()->setChecked(true); // refills the list
    d.cAllFileTypes()->setChecked(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(
        TipOver(d, RowOf(d, "open")).endsWith(", 4 Tracks, 32000Hz, Recordable, Author: Bo"));

    // With details shown the pointer changes no tool tip.
    d.cFileDetails()->setChecked(true);
    const QString before = d.ViewFilesToolTip();
    QTreeView* rows = d.DetailsView();
    uitest::Move(*rows->viewport(),
                 rows->visualRect(d.Files()->index(RowOf(d, "TAKE.ZVW"), 0)).center());
    EXPECT_EQ(d.ViewFilesToolTip(), before);
}

TEST_F(ChooserTest, FileNamesConfirmedInEachMode) {
    struct Case {
        const char* name;
        fNewFile::Mode mode;
        QString typed;
        std::string filename; // empty: the dialog stays open with a message
    };
    const Case cases[] = {
        {"new recording: the extension is replaced", fNewFile::Mode::New, "song.wav", "song.zvw"},
        {"mixdown: the name stays", fNewFile::Mode::Mixdown, "song.wav", "song.wav"},
        {"open: the extension is replaced", fNewFile::Mode::Open, "  song.wav  ", "song.zvw"},
        {"an empty box", fNewFile::Mode::New, "", ""},
        {"only an extension", fNewFile::Mode::New, ".zvw", ""},
        {"an empty mixdown name", fNewFile::Mode::Mixdown, "   ", ""},
    };
    fs::remove(dir.path() / "song.zvw"); // no question about an existing file here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        fNewFile d;
        d.Prepare(c.mode);
        d.show();
        d.tFilename()->clear();
        QTest::keyClicks(d.tFilename(), c.typed);
        QTest::mouseClick(d.cCreate(), Qt::LeftButton);
        if (c.filename.empty()) {
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(d.Cancel);
            EXPECT_EQ(d.Filename, "");
            ASSERT_EQ(prompter.messages.size(), 1u);
            EXPECT_EQ(prompter.messages[0], "Please enter a name for the file.");
        } else {
            EXPECT_FALSE(d.isVisible());
            EXPECT_FALSE(d.Cancel);
            EXPECT_EQ(d.Filename, c.filename);
            EXPECT_EQ(d.Dirname, dir.path().string());
            EXPECT_TRUE(prompter.messages.empty());
        }
        EXPECT_TRUE(prompter.questions.empty());
    }
}

TEST_F(ChooserTest, NamesThatAreNotPlainAreRefusedAlsoWhenPasted) {
    for (const QString& pasted :
         {QString("a/b"), QString("../up"), QString("a\tb"), QString("a\nb")}) {
        SCOPED_TRACE(pasted.toStdString());
        for (auto mode : {fNewFile::Mode::New, fNewFile::Mode::Mixdown}) {
            prompter.messages.clear();
            fNewFile d;
            d.Prepare(mode);
            d.show();
            d.tFilename()->setText(pasted); // what a paste from the menu does
            QTest::mouseClick(d.cCreate(), Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(d.Cancel);
            ASSERT_EQ(prompter.messages.size(), 1u);
        }
    }
    EXPECT_FALSE(fs::exists(dir.path() / "a"));

    // A title of digits only makes no name.
    fNewFile d;
    d.Prepare(fNewFile::Mode::New);
    d.show();
    QTest::keyClicks(d.tTitle(), "2024");
    EXPECT_EQ(d.tFilename()->text(), "");
    prompter.messages.clear();
    QTest::mouseClick(d.cCreate(), Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(prompter.messages, std::vector<QString>{"Please enter a name for the file."});
}

TEST_F(ChooserTest, TheBoxesTakeOnlyTheirKeys) {
    fNewFile d;
    d.Prepare(fNewFile::Mode::New);
    d.show();
    d.tFilename()->clear();
    QTest::keyClicks(d.tTitle(), "My-Song, No.2!");
    EXPECT_EQ(d.tTitle()->text(), "MySong No2");
    d.tTitle()->clear();
    d.tFilename()->clear();
    QTest::keyClicks(d.tFilename(), "a/b\\c:d.e f");
    EXPECT_EQ(d.tFilename()->text(), "abcd.e f");
    QTest::keyClick(d.tFilename(), Qt::Key_Backspace);
    EXPECT_EQ(d.tFilename()->text(), "abcd.e ");
}

TEST_F(ChooserTest, TitleAndFileNameFollowWhicheverWasTypedFirst) {
    fNewFile d;
    d.Prepare(fNewFile::Mode::New);
    d.show();
    QTest::keyClicks(d.tTitle(), "my first song");
    EXPECT_EQ(d.tFilename()->text(), "MyFirstSong");
    // The title was typed first: typing a file name leaves it alone.
    d.tFilename()->clear();
    QTest::keyClicks(d.tFilename(), "other");
    EXPECT_EQ(d.tTitle()->text(), "my first song");
    // Editing the title again replaces what was typed as the file name.
    QTest::keyClicks(d.tTitle(), " 2 final");
    EXPECT_EQ(d.tFilename()->text(), "MyFirstSongFinal");
    // Once the title is cleared the file name leads.
    d.tTitle()->clear();
    d.tFilename()->clear();
    QTest::keyClicks(d.tFilename(), "myFirstSong2");
    EXPECT_EQ(d.tTitle()->text(), "my First Song2");

    QTest::mouseClick(d.cCreate(), Qt::LeftButton);
    EXPECT_FALSE(d.Cancel);
    EXPECT_EQ(d.Filename, "myFirstSong2.zvw");
    EXPECT_EQ(d.Title, "my First Song2");
}

TEST_F(ChooserTest, ChoosingFromTheListFillsTheNameBox) {
    fNewFile d;
    d.Prepare(fNewFile::Mode::Open);
    d.show();
    QCoreApplication::processEvents();
    QListView* icons = d.IconView();
    for (const char* text : {"song", "take.1.zvw"}) {
        QTest::mouseClick(icons->viewport(), Qt::LeftButton, {},
                          icons->visualRect(d.Files()->index(RowOf(d, text), 0)).center());
        EXPECT_EQ(d.tFilename()->text(), text);
    }
}

TEST_F(ChooserTest, OverwritingAsksInNewModeAndRefusesProtectedRecordings) {
    testsupport::WriteBytes(dir.file("plain.zvw"), {1, 2, 3});
    struct Case {
        const char* typed;
        std::deque<bool> answers;
        bool accepted;
        const char* question; // or nullptr
        bool refused;         // a message instead of a question
    };
    const Case cases[] = {
        {"plain", {false}, false, "File plain.zvw already exists - overwrite?", false},
        {"plain", {true}, true, "File plain.zvw already exists - overwrite?", false},
        {"song", {true}, false, nullptr, true}, // a protected recording
        {"pipe", {true}, false, nullptr, true}, // not a regular file
        {"fresh", {}, true, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompter.messages.clear();
        prompter.questions.clear();
        prompter.answers = c.answers;
        fNewFile d;
        d.Prepare(fNewFile::Mode::New);
        d.show();
        d.tFilename()->setText(c.typed);
        QTest::mouseClick(d.cCreate(), Qt::LeftButton);
        EXPECT_EQ(!d.Cancel, c.accepted);
        EXPECT_EQ(d.isVisible(), !c.accepted);
        if (c.question)
            EXPECT_EQ(prompter.questions, std::vector<QString>{c.question});
        else
            EXPECT_TRUE(prompter.questions.empty());
        EXPECT_EQ(prompter.messages.size(), c.refused ? 1u : 0u);
    }
    // Opening names an existing file without a question.
    fNewFile open;
    open.Prepare(fNewFile::Mode::Open);
    open.tFilename()->setText("plain");
    prompter.questions.clear();
    QTest::mouseClick(open.cCreate(), Qt::LeftButton);
    EXPECT_FALSE(open.Cancel);
    EXPECT_TRUE(prompter.questions.empty());
}

TEST_F(ChooserTest, AMixdownNeverTargetsTheOpenRecordingAnotherRecordingOrANonFile) {
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink(dir.path() / "take.1.zvw", dir.path() / "alias.pcm");
    struct Case {
        const char* typed;
        bool refused;
    };
    const Case cases[] = {
        {"alias.pcm", true},  // the open recording under another name
        {"take.1.zvw", true}, // the open recording itself
        {"song.zvw", true},   // another recording
        {"folder", true},     {"pipe.zvw", true},
        {"notes.txt", false}, // another file: the question
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompter.messages.clear();
        prompter.questions.clear();
        prompter.answers = {true};
        fNewFile d;
        d.setOpenRecording(dir.file("take.1.zvw"));
        d.Prepare(fNewFile::Mode::Mixdown);
        d.show();
        d.tFilename()->setText(c.typed);
        QTest::mouseClick(d.cCreate(), Qt::LeftButton);
        EXPECT_EQ(d.Cancel, c.refused);
        EXPECT_EQ(prompter.messages.size(), c.refused ? 1u : 0u);
        if (!c.refused) {
            EXPECT_EQ(prompter.questions,
                      std::vector<QString>{"File notes.txt already exists - overwrite?"});
        }
    }
    EXPECT_EQ(fs::file_size(dir.path() / "take.1.zvw"), 1354u) << "nothing touched the recording";
}

TEST_F(ChooserTest, CancellingByButtonEnterOrTheFrame) {
    {
        fNewFile d;
        d.Prepare(fNewFile::Mode::New);
        d.show();
        QTest::mouseClick(d.cCancel(), Qt::LeftButton);
        EXPECT_TRUE(d.Cancel);
        EXPECT_FALSE(d.isVisible());
    }
    {
        fNewFile d;
        d.Prepare(fNewFile::Mode::New);
        d.show();
        d.tFilename()->setFocus();
        QTest::keyClick(d.tFilename(), Qt::Key_Return); // Enter presses Cancel, the default
        EXPECT_TRUE(d.Cancel);
        EXPECT_FALSE(d.isVisible());
    }
    {
        fNewFile d;
        d.Prepare(fNewFile::Mode::Open);
        d.show();
        d.tFilename()->setText("song");
        d.close();
        EXPECT_TRUE(d.Cancel) << "closing by the frame is a cancel";
        EXPECT_FALSE(d.isVisible());
    }
}

TEST_F(ChooserTest, ModesSetCaptionsAndControls) {
    struct Case {
        fNewFile::Mode mode;
        const char* caption;
        const char* button;
        bool creating;
    };
    const Case cases[] = {
        {fNewFile::Mode::New, "TaveloLite - Create a new zvwave file and open it", "Create", true},
        {fNewFile::Mode::Open, "TaveloLite- Find an existing zvwave file and open it", "Open",
         false},
        {fNewFile::Mode::Mixdown, "TaveloLite- Create a new mixdown file and write to it",
         "Create Mixdown", false},
        {fNewFile::Mode::Browse, "TaveloLite- Browse for existing Zv Wave files", "Browse", false},
    };
    for (const Case& c : cases) {
        fNewFile d;
        d.Prepare(c.mode);
        EXPECT_EQ(d.windowTitle(), c.caption);
        EXPECT_EQ(d.cCreate()->text(), c.button);
        EXPECT_EQ(d.tTitle()->isVisibleTo(&d), c.creating);
        EXPECT_EQ(d.fNoOfTracks()->isVisibleTo(&d), c.creating);
        EXPECT_EQ(d.fSampleRate()->isVisibleTo(&d), c.creating);
        EXPECT_TRUE(d.cCancel()->isDefault());
    }
}

TEST_F(ChooserTest, StoredDefaultsSelectOnlyWhatTheListsHold) {
    struct Case {
        const char* tracks;
        const char* rate;
        int wantTracks, wantRate;
    };
    const Case cases[] = {
        {"8", "48000", 4, 44100}, // not in the lists: the selection stays
        {"2", "22050", 2, 22050},
        {nullptr, nullptr, 4, 44100}, // nothing stored
    };
    for (const Case& c : cases) {
        ClearSettings();
        SaveSetting("Current", "Directory", dir.path().string());
        if (c.tracks) SaveSetting("Defaults", "NoOfTracks", c.tracks);
        if (c.rate) SaveSetting("Defaults", "SampleRate", c.rate);
        fNewFile d;
        d.Prepare(fNewFile::Mode::New);
        EXPECT_EQ(d.cNoOfTracks()->currentText().toInt(), c.wantTracks);
        EXPECT_EQ(d.cSampleRate()->currentText().toInt(), c.wantRate);
        EXPECT_EQ(d.NoOfTracks, c.wantTracks);
        EXPECT_EQ(d.SampleRate, c.wantRate);
        if (c.tracks) {
            EXPECT_EQ(GetSetting("Defaults", "NoOfTracks", ""), c.tracks)
                << "nothing is written back";
        }
    }
    // A selection made in code sets the result as a user's does.
    fNewFile d;
    d.cNoOfTracks()->setCurrentIndex(0);
    d.cSampleRate()->setCurrentIndex(1);
    EXPECT_EQ(d.NoOfTracks, 1);
    EXPECT_EQ(d.SampleRate, 22050);
}

TEST_F(ChooserTest, FolderAndDetailsAreRememberedAndFollowed) {
    fs::create_directory(dir.path() / "sub");
    MakeRecording((dir.path() / "sub" / "inner.zvw").string(), {});
    SaveSwitchSetting("Current", "FileDetails", true);
    fNewFile d;
    d.Prepare(fNewFile::Mode::Open);
    EXPECT_TRUE(d.cFileDetails()->isChecked());
    EXPECT_EQ(d.ViewFiles()->currentWidget(), d.DetailsView());

    // Opening a folder in the directory list lists its files and is remembered.
    d.Dir1()->setPath(QString::fromStdString((dir.path() / "sub").string()));
    EXPECT_EQ(Names(d), QStringList{"inner"});
    EXPECT_EQ(GetSetting("Current", "Directory", ""), (dir.path() / "sub").string());

    d.cFileDetails()->setChecked(false);
    EXPECT_EQ(GetSetting("Current", "FileDetails", ""), "False");
    EXPECT_EQ(d.ViewFiles()->currentWidget(), d.IconView());

    // A saved folder that is gone leaves the lists where they were.
    SaveSetting("Current", "Directory", (dir.path() / "gone").string());
    fNewFile again;
    const QString before = again.Dir1()->Path();
    again.Prepare(fNewFile::Mode::Open);
    EXPECT_EQ(again.Dir1()->Path(), before);

    // The root keeps its separator.
    again.Dir1()->setPath("/");
    again.tFilename()->setText("x");
    QTest::mouseClick(again.cCreate(), Qt::LeftButton);
    EXPECT_EQ(again.Dirname, "/");
}

TEST_F(ChooserTest, ColumnHeadersSortTheList) {
    MakeRecording(dir.file("alpha.zvw"), {.tracks = 4, .rate = 11025, .author = "Zed"});
    fNewFile d;
    d.Prepare(fNewFile::Mode::Open);
    EXPECT_EQ(Names(d), (QStringList{"alpha", "broken", "song", "take.1.zvw", "TAKE.ZVW"}));
    QHeaderView* header = d.DetailsView()->header();
    emit header->sectionClicked(fNewFile::ColRate);
    EXPECT_EQ(d.SortKey(), fNewFile::ColRate);
    EXPECT_EQ(Names(d).mid(3), (QStringList{"alpha", "song"})) << "no details first, then by rate";
    emit header->sectionClicked(fNewFile::ColRate);
    EXPECT_EQ(Names(d).mid(0, 2), (QStringList{"song", "alpha"})) << "a second click reverses";
    emit header->sectionClicked(fNewFile::ColAuthor);
    EXPECT_EQ(Names(d).back(), "alpha");
}

TEST_F(ChooserTest, TheDirectoryListGrowsUnderThePointer) {
    fNewFile d;
    d.Prepare(fNewFile::Mode::Open);
    d.show();
    QCoreApplication::processEvents();
    uitest::Move(*d.Dir1()->viewport(), {5, 5});
    EXPECT_EQ(d.Dir1()->height(), 156);
    EXPECT_EQ(d.lFiles()->y(), 220);
    EXPECT_EQ(d.ViewFiles()->geometry(), QRect(14, 236, 383, 135));
    uitest::Move(*d.tFilename(), {5, 5});
    EXPECT_EQ(d.Dir1()->height(), 81);
    EXPECT_EQ(d.lFiles()->y(), 142);
    EXPECT_EQ(d.ViewFiles()->geometry(), QRect(14, 160, 383, 211));
}

TEST_F(ChooserTest, ANameIsCountedWithItsExtension) {
    struct Case {
        fNewFile::Mode mode;
        std::size_t letters;
        bool accepted;
    };
    const Case cases[] = {
        {fNewFile::Mode::New, 251, true}, // 251 + ".zvw" = 255 bytes
        {fNewFile::Mode::New, 252, false},
        {fNewFile::Mode::Mixdown, 255, true},
        {fNewFile::Mode::Mixdown, 256, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        prompter.messages.clear();
        fNewFile d;
        d.Prepare(c.mode);
        d.show();
        d.tFilename()->setText(QString(static_cast<qsizetype>(c.letters), QLatin1Char('a')));
        QTest::mouseClick(d.cCreate(), Qt::LeftButton);
        EXPECT_EQ(!d.Cancel, c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(prompter.messages.empty());
        } else {
            ASSERT_EQ(prompter.messages.size(), 1u);
            EXPECT_TRUE(prompter.messages[0].contains("is too long for a file name"));
        }
    }
}

// What was chosen from the list is the file on disk: its name in its own letter case, and its
// own bytes when they are not UTF-8.
TEST_F(ChooserTest, AFileChosenFromTheListIsTheFileOnDisk) {
    const std::string latin1 = "caf\xe9";
    MakeRecording(dir.file(latin1 + ".zvw"), {.tracks = 3, .rate = 32000, .author = "Eve"});
    testsupport::WriteBytes(dir.file("x\xff.txt"), {1});
    struct Case {
        fNewFile::Mode mode;
        QString clicked; // the row's text
        std::string filename;
    };
    const QString replaced = QString::fromUtf8(latin1.data(), 4);
    const Case cases[] = {
        {fNewFile::Mode::Open, "TAKE.ZVW", "TAKE.ZVW"},
        {fNewFile::Mode::Open, "take.1.zvw", "take.1.zvw"},
        {fNewFile::Mode::Open, "song", "song.zvw"},
        {fNewFile::Mode::Open, replaced, latin1 + ".zvw"},
        {fNewFile::Mode::Mixdown, QString::fromUtf8("x\xff.txt", 6), "x\xff.txt"},
        {fNewFile::Mode::Mixdown, "notes.txt", "notes.txt"},
        // A new recording is always named ".zvw"; a mixdown never takes a recording's row.
        {fNewFile::Mode::New, "TAKE.ZVW", "TAKE.zvw"},
        {fNewFile::Mode::Mixdown, "song", "song"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filename);
        prompter.answers = {true};
        fNewFile d;
        d.Prepare(c.mode);
        d.show();
        QCoreApplication::processEvents();
        if (c.mode != fNewFile::Mode::Mixdown) d.cAllFileTypes()->setChecked(true);
        const int row = RowOf(d, c.clicked);
        ASSERT_GE(row, 0) << c.clicked.toStdString() << " is listed";
        QListView* icons = d.IconView();
        QTest::mouseClick(icons->viewport(), Qt::LeftButton, {},
                          icons->visualRect(d.Files()->index(row, 0)).center());
        EXPECT_EQ(d.tFilename()->text(), c.clicked);
        QTest::mouseClick(d.cCreate(), Qt::LeftButton);
        EXPECT_FALSE(d.Cancel);
        EXPECT_EQ(d.Filename, c.filename);
        EXPECT_EQ(d.Dirname, dir.path().string());
    }
    // The recording named in Latin-1 is listed with its details, read by its real name.
    fNewFile d;
    d.Prepare(fNewFile::Mode::Open);
    const auto rows = Rows(d);
    const auto at = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.text == replaced; });
    ASSERT_NE(at, rows.end());
    EXPECT_EQ(at->details.mid(1), (QStringList{"3", "32000", "False", "Eve"}));
}

TEST_F(ChooserTest, ADateThatIsNotANumberSortsAsTheOldest) {
    fs::remove(dir.path() / "broken.zvw");
    const double dates[] = {46000.25, std::nan(""), 45000.5, 47000.0};
    const char* names[] = {"b.zvw", "nan.zvw", "a.zvw", "c.zvw"};
    for (int i = 0; i < 4; ++i) {
        MakeRecording(dir.file(names[i]), {.tracks = 1, .rate = 11025});
        auto bytes = testsupport::ReadBytes(dir.file(names[i]));
        std::memcpy(bytes.data() + 56, &dates[i], 8); // little-endian hosts only, as the format
        testsupport::WriteBytes(dir.file(names[i]), bytes);
    }
    fNewFile d;
    d.Prepare(fNewFile::Mode::Open);
    emit d.DetailsView()->header()->sectionClicked(fNewFile::ColDate);
    const QStringList order = Names(d);
    EXPECT_EQ(order.indexOf("nan"), 0) << order.join(",").toStdString();
    EXPECT_LT(order.indexOf("a"), order.indexOf("b"));
    EXPECT_LT(order.indexOf("b"), order.indexOf("c"));
    EXPECT_EQ(Rows(d)[0].details[0], " - ");
    EXPECT_EQ(DateSortValue(std::nan("")), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(GeneralDateText(std::numeric_limits<double>::infinity()), " - ");
}

TEST_F(ChooserTest, TheIconViewGivesEveryNameAWholeCell) {
    fs::remove(dir.path() / "broken.zvw");
    MakeRecording(dir.file("a.zvw"), {});
    MakeRecording(dir.file("AVeryLongRecordingNameOfAFirstTake.zvw"), {});
    fNewFile d;
    d.Prepare(fNewFile::Mode::Open);
    d.show();
    QCoreApplication::processEvents();
    QListView* icons = d.IconView();
    const QRect shortOne = icons->visualRect(d.Files()->index(RowOf(d, "a"), 0));
    const QRect longOne = icons->visualRect(
        d.Files()->index(RowOf(d, "AVeryLongRecordingNameOfAFirstTake"), 0));
    EXPECT_GE(longOne.width(), 88) << "not the width the first, short name needs";
    EXPECT_GE(longOne.height(), 60) << "room for the name on more lines";
    EXPECT_EQ(shortOne.size(), longOne.size());
}

TEST_F(ChooserTest, EditingKeysWorkAndWhatTheyBringIsCheckedAtConfirm) {
    fNewFile d;
    d.Prepare(fNewFile::Mode::New);
    d.show();
    d.tFilename()->clear();
    QTest::keyClicks(d.tFilename(), "song");
    QTest::keyClick(d.tFilename(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(d.tFilename()->selectedText(), "song");
    QTest::keyClick(d.tFilename(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(d.tFilename(), Qt::Key_End);
    QTest::keyClick(d.tFilename(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(d.tFilename()->text(), "songsong");
    QTest::keyClick(d.tFilename(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(d.tFilename()->text(), "song");

    // A title pasted with a line break in it is refused when confirmed.
    QApplication::clipboard()->setText("Take\nTwo");
    d.tTitle()->setFocus();
    QTest::keyClick(d.tTitle(), Qt::Key_V, Qt::ControlModifier);
    prompter.messages.clear();
    QTest::mouseClick(d.cCreate(), Qt::LeftButton);
    EXPECT_TRUE(d.Cancel);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].startsWith("The title must not contain control characters"));
}

TEST_F(ChooserTest, NewOffersUntitledWithTheNextFreeNumber) {
    {
        fNewFile d;
        d.Prepare(fNewFile::Mode::New);
        EXPECT_EQ(d.tFilename()->text(), "untitled1.zvw");
        EXPECT_EQ(d.tTitle()->text(), "") << "the title is the user's to give";
    }
    MakeRecording(dir.file("untitled4.zvw"), {});
    fs::create_directory(dir.path() / "other");
    fNewFile d;
    d.Prepare(fNewFile::Mode::New);
    EXPECT_EQ(d.tFilename()->text(), "untitled5.zvw");
    // Another folder: another number, while the box holds what was offered.
    d.Dir1()->setPath(QString::fromStdString((dir.path() / "other").string()));
    EXPECT_EQ(d.tFilename()->text(), "untitled1.zvw");
    QTest::mouseClick(d.cCreate(), Qt::LeftButton);
    EXPECT_FALSE(d.Cancel);
    EXPECT_EQ(d.Filename, "untitled1.zvw");
    // A name the user typed stays.
    fNewFile typed;
    typed.Prepare(fNewFile::Mode::New);
    typed.tFilename()->setText("mine");
    typed.Dir1()->setPath(QString::fromStdString(dir.path().string()));
    EXPECT_EQ(typed.tFilename()->text(), "mine");
}

// A folder of many recordings shows its names at once and reads the headers after, between
// window events, with a busy cursor meanwhile.
TEST_F(ChooserTest, HeadersAreReadAfterTheListIsShown) {
    for (int i = 0; i < 200; ++i)
        MakeRecording(dir.file("take" + std::to_string(i) + ".zvw"), {.tracks = 2, .rate = 22050});
    fNewFile d;
    d.setDetailSlices(0, 1);
    d.Prepare(fNewFile::Mode::Open);
    EXPECT_EQ(d.Files()->rowCount(), 204);
    EXPECT_TRUE(d.DetailsPending());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    const int row = RowOf(d, "take150");
    EXPECT_EQ(Rows(d)[static_cast<std::size_t>(row)].details[1], "");
    for (int spins = 0; d.DetailsPending() && spins < 10000; ++spins)
        QCoreApplication::processEvents();
    EXPECT_FALSE(d.DetailsPending());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Rows(d)[static_cast<std::size_t>(RowOf(d, "take150"))].details.mid(1, 2),
              (QStringList{"2", "22050"}));
    EXPECT_EQ(Rows(d)[static_cast<std::size_t>(RowOf(d, "broken"))].details, kNoDetails);

    // Put away half read, the chooser leaves no busy cursor.
    fNewFile early;
    early.setDetailSlices(0, 1);
    early.Prepare(fNewFile::Mode::Open);
    early.show();
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    early.cCancel()->click();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
