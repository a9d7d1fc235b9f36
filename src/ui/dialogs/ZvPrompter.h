#pragma once

// Every message and question the windows put to the user goes through one prompter. The
// program uses message boxes; tests set a prompter that answers for the user, so no test ever
// waits on a modal box.

#include <QString>

class QWidget;

class ZvPrompter {
public:
    virtual ~ZvPrompter() = default;
    // A message with the single button OK and the application title as caption.
    virtual void Message(QWidget* parent, const QString& text) = 0;
    // A question with the buttons Yes and No and the application title as caption; true for Yes.
    virtual bool Ask(QWidget* parent, const QString& text) = 0;
};

// The prompter in use: message boxes unless another was set.
ZvPrompter& Prompter();
// Sets the prompter the windows use (not owned; it must outlive its use). nullptr brings back
// the message boxes.
void SetPrompter(ZvPrompter* prompter);

// The title every window and message carries.
QString ApplicationTitle();
