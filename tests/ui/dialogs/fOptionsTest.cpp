/*
 * Drives the options dialog through its controls and compares what it shows with what the settings
 * store holds. A typical test saves settings first, because the dialog reads them while it is
 * constructed, then changes a control and reads the store back with GetSetting. The buffer count,
 * block size and duration depend on each other and on the default sample rate, so several tests
 * follow one change through to another control or label. Expected numbers come from two sums:
 * buffers divided by seconds, and seconds times rate times 2 bytes over 1024.
 */
#include "DialogTestSupport.h"

#include "startup/ZvSettings.h"
#include "ui/dialogs/fOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace dialogtest;

namespace {

using OptionsTest = DialogTest;

// Keeps the order of the entries, so comparing the result with a list checks both content and
// sequence.
QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

// findText gives -1 for a missing entry, and the assertion then leaves only this helper, not the
// calling test. The helper has to return void for ASSERT_GE to compile.
void Choose(QComboBox* list, const QString& text) {
    const int at = list->findText(text);
    ASSERT_GE(at, 0) << text.toStdString();
    list->setCurrentIndex(at);
}

// Sends one key per character, so the box reports a change after each of them. Typing "17" passes
// through "1", which is itself a valid duration.
void Type(QLineEdit* box, const QString& text) {
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

} // namespace

TEST_F(OptionsTest, TheBlockSizeListOffersOnlyDivisors) {
    fOptions d;
    // The sizes are divisors of the buffer count, but none above 8 is expected: 16 and 32 divide
    // 32, and 14 divides itself, yet they are absent.
    const std::pair<const char*, QStringList> cases[] = {
        {"6", {"1", "2", "3", "6"}},
        {"32", {"1", "2", "4", "8"}},
        {"14", {"1", "2", "7"}},
    };
    for (const auto& [buffers, sizes] : cases) {
        Choose(d.cNoOfBuffers(), buffers);
        EXPECT_EQ(Items(d.cBlockSize()), sizes) << buffers;
        EXPECT_EQ(GetSetting("Performance", "NoOfBuffers", ""), buffers);
    }
    // The stored block size is selected again, and stored again.
    Choose(d.cBlockSize(), "2");
    // Changing the count from 14 to 6 rebuilds the list from 1, 2, 7 to 1, 2, 3, 6. The chosen 2
    // is in both, so it stays selected.
    Choose(d.cNoOfBuffers(), "6");
    EXPECT_EQ(d.cBlockSize()->currentText(), "2");
}

TEST_F(OptionsTest, AStoredBlockSizeThatDoesNotDivideIsLeftAlone) {
    SaveSetting("Performance", "BlockSize", "4");
    fOptions d;
    EXPECT_EQ(d.cBlockSize()->currentText(), "4");
    // 4 is not among 1, 2, 3, 6, so nothing is selected. The store must keep the 4 all the same:
    // an empty selection is not written back.
    Choose(d.cNoOfBuffers(), "6");
    EXPECT_EQ(d.cBlockSize()->currentIndex(), -1);
    EXPECT_EQ(GetSetting("Performance", "BlockSize", ""), "4");
    EXPECT_EQ(GetSetting("Performance", "NoOfBuffers", ""), "6");
}

TEST_F(OptionsTest, DurationsAreStoredOnlyWhenValidAndReadBackByThePasses) {
    fOptions d;
    d.show();
    EXPECT_EQ(d.tTimeSlice()->text(), "2");
    struct Case {
        const char* typed;
        const char* stored; // nullptr: nothing stored
    };
    // The accepted range includes both its ends, 0.1 and 16. A decimal comma is refused, and ".25"
    // is stored with its leading zero.
    const Case cases[] = {{"0.05", nullptr}, {"17", nullptr}, {"1,5", nullptr},
                          {"0.1", "0.1"},    {".25", "0.25"}, {"16", "16"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Without this, a value stored by the case before could pass for one stored by this case.
        // "(none)" then proves that nothing was written.
        DeleteSetting("Performance", "TimeSlice");
        d.tTimeSlice()->setText(c.typed); // at once: typing stores each valid text on the way

        EXPECT_EQ(GetSetting("Performance", "TimeSlice", "(none)"), c.stored ? c.stored : "(none)");
        if (c.stored) {
            EXPECT_EQ(ReadPassSettings().TimeSlice, std::stof(c.stored));
        }
    }
    EXPECT_EQ(d.lBuffersPerSec()->text(), "0.5") << "8 buffers over 16 s";
}

TEST_F(OptionsTest, TheDurationBoxNeverShowsWhatWasNotStored) {
    SaveSetting("Performance", "TimeSlice", "0.25");
    fOptions d;
    d.show();
    QApplication::setActiveWindow(&d); // focus moves only in the active window
    d.TabStrip1()->setCurrentIndex(2);
    // The box drops the leading zero that the store keeps.
    EXPECT_EQ(d.tTimeSlice()->text(), ".25");
    d.tTimeSlice()->setFocus();
    ASSERT_TRUE(d.tTimeSlice()->hasFocus());
    // None of the texts passed through on the way ("0", "0.", "0.0", "0.05") is a valid duration,
    // so the store still holds 0.25 for the box to return to.
    Type(d.tTimeSlice(), "0.05");
    EXPECT_EQ(d.tTimeSlice()->text(), "0.05");
    d.cNoOfBuffers()->setFocus(); // the box loses the focus
    EXPECT_EQ(d.tTimeSlice()->text(), ".25");
    d.tTimeSlice()->setFocus();
    Type(d.tTimeSlice(), "0.50");
    d.cNoOfBuffers()->setFocus();
    EXPECT_EQ(d.tTimeSlice()->text(), "0.50") << "a valid duration stays as typed";
    // The focus is still on the buffer list and the keys are sent straight to the box. Restoring
    // the text is therefore left to Done, not to a loss of focus.
    Type(d.tTimeSlice(), "abc");
    QTest::mouseClick(d.cDone(), Qt::LeftButton);
    EXPECT_EQ(d.tTimeSlice()->text(), ".5");
    EXPECT_EQ(GetSetting("Performance", "TimeSlice", ""), "0.5");
}

TEST_F(OptionsTest, DisplaysShowBuffersPerSecondAndTheMemoryUsed) {
    struct Case {
        const char* timeSlice;
        const char* buffers;
        const char* rate;
        const char* perSecond;
        const char* kbytes;
    };
    // Memory is seconds x rate x 2 / 1024, whatever the number of buffers: 16 x 44100 x 2 / 1024 =
    // 1378.1 shows as "1,378", and 3 x 32000 x 2 / 1024 = 187.5 rounds to 188. The rate of buffers
    // is 8 / 3 = 2.67 in the third case.
    const Case cases[] = {
        {"16", "8", "44100", "0.5", "1,378"},
        {"2", "8", "32000", "4.0", "125"},
        {"3", "8", "32000", "2.67", "188"},
        {"0.1", "32", "11025", "320.0", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeSlice);
        SaveSetting("Performance", "TimeSlice", c.timeSlice);
        SaveSetting("Performance", "NoOfBuffers", c.buffers);
        SaveSetting("Defaults", "SampleRate", c.rate);
        fOptions d;
        EXPECT_EQ(d.lBuffersPerSec()->text(), c.perSecond);
        EXPECT_EQ(d.lOverallBufferSize()->text(), c.kbytes);
    }
    // Choosing another default rate does not change the memory shown while the dialog is open.
    SaveSetting("Performance", "TimeSlice", "2");
    SaveSetting("Defaults", "SampleRate", "22050");
    fOptions d;
    Choose(d.cSampleRate(), "44100");
    // 2 x 22050 x 2 / 1024 = 86.1, the rate stored when the dialog opened. The newly chosen 44100
    // would give 172.
    EXPECT_EQ(d.lOverallBufferSize()->text(), "86");
    // A duration of zero gives an empty text in both functions, so no division by zero reaches the
    // labels.
    EXPECT_EQ(fOptions::OverallBufferSizeText(0.0f, 44100), "");
    EXPECT_EQ(fOptions::BuffersPerSecondText(8, 0.0f), "");
}

TEST_F(OptionsTest, EveryChangeIsStoredAtOnce) {
    SaveSetting("Defaults", "NoOfTracks", "2");
    SaveSetting("Defaults", "Author", "Stored");
    fOptions d;
    EXPECT_EQ(d.cNoOfTracks()->currentText(), "2");
    EXPECT_EQ(GetSetting("Defaults", "NoOfTracks", ""), "2");
    EXPECT_EQ(d.tAuthor()->text(), "U.N.Known") << "the author box is not filled from the store";
    EXPECT_EQ(GetSetting("Defaults", "Author", ""), "Stored");

    Choose(d.cRecordDelay(), "30");
    Choose(d.cNoOfTracks(), "3");
    Choose(d.cSampleRate(), "48000");
    // The blanks at both ends are trimmed before the name is stored.
    d.tAuthor()->setText("  Jo Player ");
    d.chWindowsFileBuffering()->setChecked(true);
    Choose(d.cBlockSize(), "4");
    EXPECT_EQ(GetSetting("General", "RecordDelay", ""), "30");
    EXPECT_EQ(GetSetting("Defaults", "NoOfTracks", ""), "3");
    EXPECT_EQ(GetSetting("Defaults", "SampleRate", ""), "48000");
    EXPECT_EQ(GetSetting("Defaults", "Author", ""), "Jo Player");
    EXPECT_EQ(GetSetting("Performance", "WindowsFileBuffering", ""), "True");
    EXPECT_EQ(GetSetting("Performance", "BlockSize", ""), "4");
}

TEST_F(OptionsTest, SetDefaultsOfEachPage) {
    // Each stored value differs from its default, so a setting that a button leaves out shows up
    // as unchanged.
    SaveSetting("General", "RecordDelay", "60");
    SaveSetting("Defaults", "NoOfTracks", "1");
    SaveSetting("Defaults", "SampleRate", "11025");
    SaveSetting("Defaults", "Author", "Kept");
    SaveSetting("Performance", "NoOfBuffers", "32");
    SaveSetting("Performance", "TimeSlice", "16");
    SaveSetting("Performance", "BlockSize", "8");
    SaveSwitchSetting("Performance", "WindowsFileBuffering", true);
    fOptions d;

    QTest::mouseClick(d.cSetDefaults(0), Qt::LeftButton);
    EXPECT_EQ(GetSetting("General", "RecordDelay", ""), "10");
    EXPECT_EQ(d.cRecordDelay()->currentText(), "10");

    // Only the controls of the current page are enabled, so the page is turned before its button
    // is clicked.
    d.TabStrip1()->setCurrentIndex(1);
    QTest::mouseClick(d.cSetDefaults(1), Qt::LeftButton);
    EXPECT_EQ(GetSetting("Defaults", "NoOfTracks", ""), "4");
    EXPECT_EQ(GetSetting("Defaults", "SampleRate", ""), "32000");
    EXPECT_EQ(GetSetting("Defaults", "Author", ""), "Kept");
    EXPECT_EQ(d.cNoOfTracks()->currentText(), "4");
    EXPECT_EQ(d.cSampleRate()->currentText(), "32000");

    d.TabStrip1()->setCurrentIndex(2);
    QTest::mouseClick(d.cSetDefaults(2), Qt::LeftButton);
    EXPECT_EQ(GetSetting("Performance", "NoOfBuffers", ""), "8");
    EXPECT_EQ(GetSetting("Performance", "TimeSlice", ""), "2");
    EXPECT_EQ(GetSetting("Performance", "BlockSize", ""), "2");
    EXPECT_EQ(GetSetting("Performance", "WindowsFileBuffering", ""), "False");
    EXPECT_EQ(d.tTimeSlice()->text(), "2");
    EXPECT_EQ(d.cNoOfBuffers()->currentText(), "8");
    EXPECT_EQ(d.cBlockSize()->currentText(), "2");
    EXPECT_EQ(Items(d.cBlockSize()), (QStringList{"1", "2", "4", "8"}));
    EXPECT_FALSE(d.chWindowsFileBuffering()->isChecked());
    EXPECT_EQ(d.lBuffersPerSec()->text(), "4.0");
    // 125 is 2 s at the 32000 that the second page's button has just stored. The 11025 stored when
    // the dialog opened would give 43.
    EXPECT_EQ(d.lOverallBufferSize()->text(), "125");
}

TEST_F(OptionsTest, CtrlTabTurnsThePagesForward) {
    fOptions d;
    d.show();
    QTabWidget* tabs = d.TabStrip1();
    EXPECT_EQ(tabs->currentIndex(), 0);
    d.tTimeSlice()->setFocus();
    for (int expected : {1, 2, 0}) {
        // The key goes to whichever widget has the focus, or to the dialog itself when none has
        // it, so the shortcut must work from either.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &d, Qt::Key_Tab,
                        Qt::ControlModifier);
        EXPECT_EQ(tabs->currentIndex(), expected);
        // Exactly one page is enabled at a time, which keeps the focus off the controls of the
        // hidden pages.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs->widget(i)->isEnabled(), i == expected);
    }
    QTest::keyClick(d.cRecordDelay(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs->currentIndex(), 0) << "Shift+Ctrl+Tab does nothing";
    EXPECT_EQ(d.windowTitle(), "TaveloLite - Options");
}
