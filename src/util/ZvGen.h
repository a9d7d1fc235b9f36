#pragma once

// The program's general utilities: path and file-name texts, list controls, byte arrays,
// the mouse pointer stack, and (in ZvGenForms.cpp) window placement, profiles and drawing.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class QComboBox;
class QListWidget;
class QPaintDevice;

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

private:
    void ApplyPointer(int shape);
    std::vector<int> pointerStack_;
    int currentPointer_ = 0;
};
