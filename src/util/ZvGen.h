#pragma once

// The program's general utilities: path and file-name texts, list controls, byte arrays,
// the mouse pointer stack, and (in ZvGenForms.cpp) window placement, profiles and drawing.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class QColor;
class QComboBox;
class QListWidget;
class QPaintDevice;
class QPainter;
class QPixmap;
class QRect;
class QSize;
class QWidget;

// The program's own error condition, raised by RaiseError.
class ZvError : public std::runtime_error {
public:
    ZvError(std::int32_t number, std::string source, const std::string& description)
        : std::runtime_error(description), number_(number), source_(std::move(source)) {}
    std::int32_t Number() const { return number_; }
    const std::string& Source() const { return source_; }

private:
    std::int32_t number_;
    std::string source_;
};

class ZvGen {
public:
    // Path and file-name texts; the separator is the platform's (util/ZvPlatform.h).
    static std::string PathSlash(const std::string& PathName);
    static std::string PathUnslash(const std::string& PathName);
    static std::string FirstSlash(const std::string& PathName);
    static std::string FullPathSlash(const std::string& PathName);
    static std::string FullPathUnSlash(const std::string& PathName);
    static std::string ParseDir(const std::string& PathName);
    static std::string ParseFile(const std::string& PathName);
    static std::string ParseExt(const std::string& file_name);
    static std::string ParsePrefix(const std::string& file_name);
    // The file's bare name: the part after the last separator, cut at its first dot.
    static std::string ParseFileName(const std::string& PathName);
    static void ParsePath(const std::string& PathName, char Separator, std::vector<std::string>& C);

    // Makes every missing folder along NewDir, outermost first; reports nothing.
    static void CreateDirectory(const std::string& NewDir);
    // There is no Windows folder here: always empty.
    static std::string GetWindowsDir();

    // List controls (list boxes and combo boxes).
    static bool SelectItemInListBox(QComboBox* pControl, const std::string& pSearchString,
                                    int pDefaultItemNo);
    static bool SelectItemInListBox(QListWidget* pControl, const std::string& pSearchString,
                                    int pDefaultItemNo);
    static bool RemoveFromListbox(QComboBox* poList, const std::string& pItem);
    static bool RemoveFromListbox(QListWidget* poList, const std::string& pItem);

    // Byte arrays; element i of the documented 1-based arrays is index i-1 here.
    static void StringToByteArray(int pSize, const std::string& pChar, std::vector<std::uint8_t>& pBuffer);
    static void CopyByteArray(std::vector<std::uint8_t>& pBuffer1, const std::vector<std::uint8_t>& pBuffer2,
                              int pStart, int pSize);
    static void DuplicateByteArray(std::vector<std::uint8_t>& pBuffer1,
                                   const std::vector<std::uint8_t>& pBuffer2);

    static int GetColourDepth(const QPaintDevice* pHdc);
    [[noreturn]] static void RaiseError(std::int32_t pErrNo, const std::string& pModule,
                                        const std::string& pMessage);
    // Writes Text and a line end (CR LF) to a new or emptied file; throws std::system_error.
    static void SaveText(const std::string& PathName, const std::string& Text);

    // The application-wide mouse pointer, as shape numbers: 0 default, 1 arrow, 2 cross,
    // 3 I-beam, 11 hourglass, 13 arrow and hourglass.
    void SetMousePointerTo(int pNewMousePointer);
    void RestoreMousePointer();
    int MousePointer() const { return currentPointer_; }

    // Window placement (ZvGenForms.cpp). Places and sizes are pixels here, not twips.
    // Moves a top-level window to the middle of its screen, keeping its size; a window that
    // lives inside an MDI area is left where it is. Negative places are kept as they come.
    static void CentreForm(QWidget* frm);
    // The section is the form's object name (its class name when it has none). The keys are
    // "Left", "Top", "Width" and "Height": the store compares keys exactly, so reading and
    // writing spell them alike. A stored value that is not a whole number throws ZvError 13.
    void MoveFormFromSettings(QWidget* f) const;
    void SaveFormPositionToSettings(const QWidget* f) const;
    // Blank after trimming spaces means the program's executable name without extension.
    // The settings store holds this program's settings only, so the name is kept but does not
    // move the sections elsewhere.
    void setAppname(const std::string& name);
    const std::string& Appname() const { return appname_; }

    // Profile files (ZvProfile.cpp): a small INI reader and writer. Section and key names
    // match without regard to letter case. A value is read without the spaces at its ends and
    // at most 249 characters long; a missing file, section or key reads as Default (trimmed).
    static std::string ReadProfile(const std::string& File, const std::string& Section,
                                   const std::string& ParamName, const std::string& Default);
    // An empty ParamName removes the whole section. False when the file cannot be written.
    static bool WriteProfile(const std::string& File, const std::string& Section,
                             const std::string& ParamName, const std::string& Param);

    // Drawing (ZvGenDrawing.cpp), on a painter in pixels. Covers an output of outputSize with
    // copies of pTile from the top-left corner.
    static void Tile(const QPixmap& pTile, QPainter& pOutput, const QSize& outputSize);
    static void SetTextColour(const QColor& pColour, const std::vector<QWidget*>& pControls);

    // Bevels drawn on a container around a control; cnt is the control's place in the
    // container's coordinates. There are no scale modes here, so the pairs that differed only
    // in the scale they left behind draw alike.
    static void Control3D(QPainter& Frm, const QRect& cnt);
    static void ControlThreeD(QPainter& Frm, const QRect& cnt);
    static void ControlLight3D(QPainter& Frm, const QRect& cnt);
    static void ControlLightThreeD(QPainter& Frm, const QRect& cnt);
    static void Control3DRaise(QPainter& Frm, const QRect& cnt);
    static void ControlUnThreeD(QPainter& Frm, const QRect& cnt);
    static void ControlThreeDRaise(QPainter& Frm, const QRect& cnt);
    // Bevels drawn on a surface of the given inner size.
    static void ControlIn3D(QPainter& cnt, const QSize& size);
    static void FormThreeD(QPainter& Frm, const QSize& size);
    static void StatusBar3D(QPainter& cnt, const QSize& size);
    static void ToolBar3D(QPainter& cnt, const QSize& size);

    // Gradients in horizontal bands from the top. The colour arguments passed by reference
    // hold their final values afterwards. A res below 1 draws nothing and changes nothing.
    static void VertGradient(QPainter& Frm, const QSize& size, double& Red, double& Green,
                             double& Blue, double Depth, int res);
    static void RedGradient(QPainter& window, const QSize& size);
    static void BlueGradient(QPainter& frm, const QSize& size, int& red, int& green);

    // There is no system-information program here: shows kSystemInfoUnavailable through
    // showMessage, or in a message box with OK when none is given.
    static void ShowSystemInfo(QWidget* parent = nullptr,
                               const std::function<void(const std::string&)>& showMessage = {});
    static constexpr const char* kSystemInfoUnavailable =
        "System Information Is Unavailable At This Time";

private:
    void ApplyPointer(int shape);
    std::vector<int> pointerStack_;
    int currentPointer_ = 0;
    std::string appname_ = "TaveloLite";
};
