#include "ui/dialogs/ZvPrompter.h"

#include "ui/presentation/ZvAppInfo.h"

#include <QMessageBox>

namespace {

class BoxPrompter : public ZvPrompter {
public:
    void Message(QWidget* parent, const QString& text) override {
        QMessageBox::information(parent, ApplicationTitle(), text, QMessageBox::Ok);
    }
    bool Ask(QWidget* parent, const QString& text) override {
        // No is the default: Enter alone never answers a question that would overwrite a file.
        return QMessageBox::question(parent, ApplicationTitle(), text,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    }
};

ZvPrompter* g_prompter = nullptr;

} // namespace

ZvPrompter& Prompter() {
    static BoxPrompter boxes;
    return g_prompter ? *g_prompter : boxes;
}

void SetPrompter(ZvPrompter* prompter) {
    g_prompter = prompter;
}

QString ApplicationTitle() {
    static const QString title = ZvAppInfo::Program().Title;
    return title;
}
