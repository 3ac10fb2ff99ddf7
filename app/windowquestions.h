#pragma once

#include <QString>

class QWidget;

// The window's short questions and notices, all dressed alike: a title bar without the system
// buttons, a fixed size and modal. They return once the user has answered.
namespace WindowQuestions {

// Asks whether the existing `fileName` may be overwritten; true only for "Yes".
bool confirmOverwrite(QWidget *parent, const QString &fileName);
// Shows `text` with a single OK button.
void tell(QWidget *parent, const QString &text);

} // namespace WindowQuestions
