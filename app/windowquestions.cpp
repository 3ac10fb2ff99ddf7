/*
 * Builds each question or notice on the stack, gives it the shared window flags and runs it
 * modally, so every call returns only after the user has answered.
 */
#include "app/windowquestions.h"

#include "widgets/ok.h"
#include "widgets/questionanswer.h"
#include "widgets/yesno.h"

#include <QCoreApplication>
#include <QIcon>

namespace {

// A title bar with no system buttons, and a fixed size.
constexpr Qt::WindowFlags QuestionFlags
    = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;

} // namespace

bool WindowQuestions::confirmOverwrite(QWidget *parent, const QString &fileName)
{
    YesNo dialog(parent);
    dialog.setWindowFlags(QuestionFlags);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
    dialog.setQuestion(
        QCoreApplication::translate("MainWindow", "File %1 exists, Do you wish to overwrite it?")
            .arg(fileName));
    dialog.setModal(true);
    dialog.exec();
    // Any other code gives false, whether No or no answer at all.
    return dialog.m_response == QuestionAnswer::Yes;
}

void WindowQuestions::tell(QWidget *parent, const QString &text)
{
    ok dialog(parent);
    dialog.setWindowFlags(QuestionFlags);
    dialog.setText(text);
    dialog.setModal(true);
    dialog.exec();
}
